/*
 * Picks the UDF or the ISO 9660 reader for an image file, and finds where a path leaves the host
 * file system and enters an image.
 */
#include "core/disc/discreader.h"

#include "core/disc/isodiscreader.h"
#include "core/disc/udfdiscreader.h"

std::unique_ptr<DiscReader> DiscReader::open(const QString &imagePath)
{
    // When this check succeeds but the UDF reader cannot open the image, the result is null; the
    // ISO 9660 reader is not tried.
    if (isUdfIso(imagePath)) {
        auto udf = std::make_unique<UdfDiscReader>(imagePath);
        if (udf->open())
            return udf;
        return nullptr;
    }
    auto iso = std::make_unique<IsoDiscReader>(imagePath);
    if (iso->open())
        return iso;
    return nullptr;
}

bool DiscReader::isImageName(const QString &name)
{
    return name.endsWith(QLatin1String(".iso"), Qt::CaseInsensitive);
}

bool DiscReader::splitImagePath(const QString &path, QString *imagePath, QString *inner)
{
    int from = 0;
    while (true) {
        // Example: "/m/a.iso.txt/x.iso/y" first matches inside "a.iso.txt", where "." follows, so
        // the search moves on and gives "/m/a.iso.txt/x.iso" and "/y".
        const int at = path.indexOf(QLatin1String(".iso"), from, Qt::CaseInsensitive);
        if (at < 0)
            return false;
        const int end = at + 4;
        // ".iso" must end a segment that has a name before it.
        if (at > 0 && path.at(at - 1) != QLatin1Char('/') &&
            (end == path.size() || path.at(end) == QLatin1Char('/'))) {
            *imagePath = path.left(end);
            *inner = path.mid(end);
            return true;
        }
        // The search resumes one character past the rejected match, so a segment like "/.iso"
        // (nothing before the dot) never counts as an image.
        from = at + 1;
    }
}
