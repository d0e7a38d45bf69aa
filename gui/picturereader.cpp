#include "gui/picturereader.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImageReader>
#include <QPointer>
#include <QThreadPool>

namespace PictureReader {

namespace {
QImage fail(QString *why, const QString &text)
{
    if (why)
        *why = text;
    return QImage();
}

// The logical screen of a GIF file at device's position (invalid for other
// files). Its decoder paints every frame onto a canvas of that size, which
// the header gives apart from the frame's own: a 1x1 frame on a screen of
// 16000x16000 decodes to a gigabyte.
QSize gifScreen(QIODevice *device)
{
    const QByteArray head = device->peek(10);
    if (head.size() < 10 || !head.startsWith("GIF8"))
        return QSize();
    const auto le16 = [&head](int at) {
        return int(uchar(head.at(at))) | int(uchar(head.at(at + 1))) << 8;
    };
    return QSize(le16(6), le16(8));
}
} // namespace

bool isAccepted(const QByteArray &format)
{
    static const QByteArray accepted[] = {"png", "jpeg", "jpg", "gif", "bmp", "webp"};
    for (const QByteArray &f : accepted) {
        if (format == f)
            return true;
    }
    return false;
}

QImage read(QIODevice *device, const PictureLimits &limits, const QSize &target, QString *why)
{
    const QSize screen = gifScreen(device);
    QImageReader reader(device);
    if (!isAccepted(reader.format()))
        return fail(why, QStringLiteral("not a picture of an accepted format"));
    // Read from the header; nothing is decoded yet.
    const QSize size = screen.isValid() ? reader.size().expandedTo(screen) : reader.size();
    if (!limits.allows(size))
        return fail(
            why,
            QStringLiteral("%1x%2 pixels, over the limit").arg(size.width()).arg(size.height()));
    if (target.isValid() && (size.width() > target.width() || size.height() > target.height()))
        reader.setScaledSize(target);
    QImage image;
    if (!reader.read(&image))
        return fail(why, reader.errorString());
    // A file whose pixels disagree with its header is no picture of ours.
    if (!limits.allows(image.size()))
        return fail(why, QStringLiteral("decoded larger than its header said"));
    return image;
}

QImage read(const QByteArray &bytes, const PictureLimits &limits, const QSize &target, QString *why)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return read(&buffer, limits, target, why);
}

QImage read(const QString &path, const PictureLimits &limits, const QSize &target, QString *why)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(why, file.errorString());
    return read(&file, limits, target, why);
}

void later(QObject *receiver, Work work, Done done)
{
    QPointer<QObject> alive(receiver);
    QThreadPool::globalInstance()->start([alive, work = std::move(work), done = std::move(done)] {
        QString why;
        const QImage image = work(&why);
        // Back on the application's thread, where receiver lives; alive is
        // only looked at there.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [alive, done, image, why] {
                if (alive)
                    done(image, why);
            },
            Qt::QueuedConnection);
    });
}

} // namespace PictureReader
