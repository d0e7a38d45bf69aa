// Fuzzes the UDF reader over patched copies of a UDF 2.50 image. Besides not
// crashing: a file's length never passes what its extents cover, listings stop
// at their cap, a located run lies within the file, and no single lookup or
// listing reads more of the image than its budget allows.
#include "core/disc/udfparser.h"
#include "fuzz/discimage/countinginput.h"
#include "fuzz/discimage/imagepatch.h"
#include "tests/fixtures/udfimagebuilder.h"

#include <QLoggingCategory>

namespace {
// Mount, a path of 32 parts, 8 MiB of folders, 10,000 entries of a listing
// and their allocation extents, with room to spare.
constexpr qint64 MaxBytesPerOperation = 64 * 1024 * 1024;

QByteArray baseImage()
{
    QLoggingCategory::setFilterRules("lumavane.disc.debug=false");
    return UdfImageBuilder().build().toByteArray();
}

void checkWork(CountingInput &input)
{
    if (input.bytesRead > MaxBytesPerOperation)
        __builtin_trap();
    input.bytesRead = 0;
}

void checkEntry(const UdfEntry &entry)
{
    if (entry.isEmpty() || entry.isDirectory())
        return;
    quint64 cover = entry.embedded ? quint64(entry.embeddedData.size()) : 0;
    for (const UdfExtent &extent : entry.extents)
        cover += extent.length;
    if (entry.size > cover || qint64(entry.size) < 0)
        __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QByteArray base = baseImage();
    CountingInput input(patchImage(base, data, size));
    isUdfIso(input);
    UdfParser parser(&input);
    input.bytesRead = 0;
    for (const QString dir : {"", "/BDMV", "/BDMV/STREAM", "/BDMV/STREAM/SSIF", "/BDMV/CLIPINF"}) {
        qint64 total = 0;
        const QList<UdfEntry> entries = parser.listDirectory(dir, &total);
        checkWork(input);
        if (entries.size() > UdfParser::MaxListedEntries || total < entries.size())
            __builtin_trap();
        int files = 0;
        for (const UdfEntry &entry : entries) {
            checkEntry(entry);
            // Every read mounts the volume again: a few files per folder keep a run fast.
            if (entry.isDirectory() || ++files > 3)
                continue;
            const QString path = dir + "/" + entry.name;
            const QByteArray got = parser.readFileData(path, 1000, 1 << 20);
            checkWork(input);
            if (quint64(got.size()) > (entry.size > 1000 ? entry.size - 1000 : 0))
                __builtin_trap();
            qint64 position = 0;
            qint64 run = 0;
            if (parser.locate(path, 0, 1 << 20, &position, &run) &&
                (run <= 0 || quint64(run) > entry.size || position < 0))
                __builtin_trap();
            checkWork(input);
        }
    }
    checkEntry(parser.fileInfo("/BDMV/STREAM/00001.m2ts"));
    checkWork(input);
    parser.readFileData("/BDMV/STREAM/00001.m2ts", 0, 1 << 20);
    parser.readFileData("/BDMV/STREAM/00001.m2ts", 9000, 100);
    checkWork(input);
    // A path deeper than any disc: refused or walked within the budget.
    parser.fileInfo(QString("/BDMV").repeated(40) + "/index.bdmv");
    checkWork(input);
    return 0;
}
