// Fuzzes the ISO 9660 reader over patched copies of a small image. Besides not
// crashing: listings stop at their cap and count no fewer entries than they
// give, and no lookup or listing reads more of the image than its bounds allow
// (a path table of 1 MiB, a folder of 4 MiB, the descriptor set).
#include "core/disc/iso9660parser.h"
#include "fuzz/discimage/countinginput.h"
#include "fuzz/discimage/imagepatch.h"
#include "tests/fixtures/isoimagebuilder.h"

#include <QLoggingCategory>

namespace {
constexpr qint64 MaxBytesPerOperation = 8 * 1024 * 1024;

QByteArray baseImage()
{
    QLoggingCategory::setFilterRules("lumavane.disc.debug=false");
    IsoImageBuilder builder;
    builder.addDir("/BDMV");
    builder.addDir("/BDMV/STREAM");
    builder.addDir("/BDMV/STREAM/SSIF");
    builder.addFile("/BDMV/STREAM/00000.M2TS;1", 5000, 1);
    builder.addDir("/VIDEO_TS");
    builder.addFile("/VIDEO_TS/VTS_01_1.VOB;1", 3000, 2);
    // Enough entries for the folder to span several sectors.
    for (int i = 0; i < 100; ++i)
        builder.addFile(QString::asprintf("/VIDEO_TS/F%02d.IFO;1", i), 10, 3);
    return builder.build().toByteArray();
}

void checkWork(CountingInput &input)
{
    if (input.bytesRead > MaxBytesPerOperation)
        __builtin_trap();
    input.bytesRead = 0;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QByteArray base = baseImage();
    CountingInput input(patchImage(base, data, size));
    Iso9660Parser parser(&input);
    parser.discType();
    input.bytesRead = 0;
    qint64 total = 0;
    const QList<IsoEntry> entries = parser.listDirectory("/VIDEO_TS", &total);
    checkWork(input);
    if (entries.size() > Iso9660Parser::MaxListedEntries || total < entries.size())
        __builtin_trap();
    // Every lookup reads the tables again: a few of them per run keep it fast.
    for (int i : {1, 2, entries.size() - 1}) {
        if (i > 0 && i < entries.size()) {
            parser.fileInfo("/VIDEO_TS/" + entries.at(i).name);
            checkWork(input);
        }
    }
    parser.fileInfo("/BDMV/STREAM/00000.M2TS");
    checkWork(input);
    bool joliet = false;
    parser.findDirectorySector("/BDMV/STREAM/SSIF", joliet);
    checkWork(input);
    return 0;
}
