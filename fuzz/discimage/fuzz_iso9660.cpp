// Fuzzes the ISO 9660 reader over patched copies of a small image.
#include "core/disc/iso9660parser.h"
#include "core/disc/memoryblockinput.h"
#include "fuzz/discimage/imagepatch.h"
#include "tests/fixtures/isoimagebuilder.h"

#include <QLoggingCategory>

static QByteArray baseImage()
{
    QLoggingCategory::setFilterRules("lumavane.disc.debug=false");
    IsoImageBuilder builder;
    builder.addDir("/BDMV");
    builder.addDir("/BDMV/STREAM");
    builder.addDir("/BDMV/STREAM/SSIF");
    builder.addFile("/BDMV/STREAM/00000.M2TS;1", 5000, 1);
    builder.addDir("/VIDEO_TS");
    builder.addFile("/VIDEO_TS/VTS_01_1.VOB;1", 3000, 2);
    for (int i = 0; i < 40; ++i)
        builder.addFile(QString::asprintf("/VIDEO_TS/F%02d.IFO;1", i), 10, 3);
    return builder.build().toByteArray();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QByteArray base = baseImage();
    MemoryBlockInput input(patchImage(base, data, size));
    Iso9660Parser parser(&input);
    parser.discType();
    for (const IsoEntry &entry : parser.listDirectory("/VIDEO_TS"))
        parser.fileInfo("/VIDEO_TS/" + entry.name);
    parser.fileInfo("/BDMV/STREAM/00000.M2TS");
    bool joliet = false;
    parser.findDirectorySector("/BDMV/STREAM/SSIF", joliet);
    return 0;
}
