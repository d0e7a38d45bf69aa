#pragma once

#include "core/base/picturelimits.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <functional>

class QIODevice;
class QObject;

// Decodes pictures that peers send (store icons, TV screenshots) within
// limits: the size in the file's header is checked before anything is
// decoded, and a picture larger than the place it is shown in is decoded to
// that size (formats that can, such as JPEG, never hold the large one). Safe
// to run on any thread; the pages run it on worker threads, so that even an
// allowed large picture never holds up the GUI thread.
namespace PictureReader {

// The formats taken: those the TVs and stores send.
bool isAccepted(const QByteArray &format);

// The picture in device, or a null image (why says what was wrong). With a
// valid target, a larger picture comes scaled to exactly target.
QImage read(QIODevice *device, const PictureLimits &limits, const QSize &target = QSize(),
            QString *why = nullptr);
QImage read(const QByteArray &bytes, const PictureLimits &limits, const QSize &target = QSize(),
            QString *why = nullptr);
QImage read(const QString &path, const PictureLimits &limits, const QSize &target = QSize(),
            QString *why = nullptr);

// Runs work (one of the reads above, say) on a worker thread and hands its
// picture to done on receiver's thread; nothing is handed over once receiver
// is gone.
using Work = std::function<QImage(QString *why)>;
using Done = std::function<void(const QImage &image, const QString &why)>;
void later(QObject *receiver, Work work, Done done);

} // namespace PictureReader
