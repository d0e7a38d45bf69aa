#include "core/media/mediaprobe.h"

#include "core/media/dlnaprofile.h"
#include "core/media/medialog.h"
#include "core/media/mediatypes.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

namespace {

int interruptAfterDeadline(void *opaque)
{
    return static_cast<QElapsedTimer *>(opaque)->hasExpired(MediaProbe::probeTimeoutMs) ? 1 : 0;
}

void fileStamp(const QString &path, qint64 *size, qint64 *mtimeMs)
{
    const QFileInfo info(path);
    *size = info.size();
    *mtimeMs = info.lastModified().toMSecsSinceEpoch();
}

} // namespace

MediaProbe::MediaProbe(const QString &cacheFile, QObject *parent)
    : QObject(parent), m_cache(cacheFile), m_pool(new QThreadPool(this)),
      m_saveTimer(new QTimer(this))
{
    // One worker: probes read disks, and two at once only make both slower.
    m_pool->setMaxThreadCount(1);
    m_saveTimer->setSingleShot(true);
    m_saveTimer->setInterval(2000);
    connect(m_saveTimer, &QTimer::timeout, this, [this]() { m_cache.save(); });
}

MediaProbe::~MediaProbe()
{
    m_pool->clear();
    m_pool->waitForDone();
    m_cache.save();
}

bool MediaProbe::lookup(const QString &path, MediaInfo *info)
{
    qint64 size = 0;
    qint64 mtime = 0;
    fileStamp(path, &size, &mtime);
    return m_cache.find(path, size, mtime, info);
}

bool MediaProbe::lookup(const QString &path, qint64 size, qint64 mtimeMs, MediaInfo *info)
{
    return m_cache.find(path, size, mtimeMs, info);
}

void MediaProbe::request(const QString &path)
{
    MediaInfo known;
    if (lookup(path, &known)) {
        QMetaObject::invokeMethod(
            this, [this, path, known]() { emit probed(path, known); }, Qt::QueuedConnection);
        return;
    }
    if (m_pending.contains(path))
        return;
    if (m_pending.size() >= maxPending) {
        qCWarning(lcMedia, "probe queue full, %s not probed", qPrintable(path));
        QMetaObject::invokeMethod(
            this, [this, path]() { emit probed(path, MediaInfo()); }, Qt::QueuedConnection);
        return;
    }
    m_pending.insert(path);
    QPointer<MediaProbe> self(this);
    m_pool->start(QRunnable::create([self, path]() {
        qint64 size = 0;
        qint64 mtime = 0;
        fileStamp(path, &size, &mtime);
        const MediaInfo info = probeFile(path);
        // The destructor waits for this runnable, so self is still alive here.
        QMetaObject::invokeMethod(
            self.data(),
            [self, path, size, mtime, info]() {
                if (self)
                    self->finish(path, size, mtime, info);
            },
            Qt::QueuedConnection);
    }));
}

void MediaProbe::finish(const QString &path, qint64 size, qint64 mtimeMs, const MediaInfo &info)
{
    m_pending.remove(path);
    m_cache.insert(path, size, mtimeMs, info);
    m_saveTimer->start();
    emit probed(path, info);
}

MediaInfo MediaProbe::probeFile(const QString &path)
{
    MediaInfo m;
    m.mimeType = MediaTypes::mimeType(path);
    if (!QFileInfo(path).isFile())
        return m;

    QElapsedTimer clock;
    clock.start();
    AVFormatContext *ctx = avformat_alloc_context();
    if (!ctx)
        return m;
    ctx->interrupt_callback.callback = interruptAfterDeadline;
    ctx->interrupt_callback.opaque = &clock;
    AVDictionary *options = nullptr;
    // Enough to find the streams of any ordinary file, not a scan of a huge one.
    av_dict_set(&options, "probesize", "5000000", 0);
    av_dict_set(&options, "analyzeduration", "5000000", 0);
    const QByteArray file = QFile::encodeName(path);
    int err = avformat_open_input(&ctx, file.constData(), nullptr, &options);
    av_dict_free(&options);
    if (err < 0) {
        qCDebug(lcMedia, "libavformat cannot open %s", qPrintable(path));
        return m; // avformat_open_input frees ctx on failure
    }
    err = avformat_find_stream_info(ctx, nullptr);
    if (err >= 0) {
        m.valid = true;
        m.container = QString::fromLatin1(ctx->iformat->name).left(64);
        if (ctx->duration != AV_NOPTS_VALUE && ctx->duration > 0)
            m.durationMs = ctx->duration / (AV_TIME_BASE / 1000);
        m.bitrate = ctx->bit_rate;
        for (unsigned i = 0; i < ctx->nb_streams; ++i) {
            const AVCodecParameters *p = ctx->streams[i]->codecpar;
            const QString codec = QString::fromLatin1(avcodec_get_name(p->codec_id)).left(32);
            if (p->codec_type == AVMEDIA_TYPE_VIDEO && m.videoCodec.isEmpty() &&
                !(ctx->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
                m.videoCodec = codec;
                m.width = p->width;
                m.height = p->height;
            } else if (p->codec_type == AVMEDIA_TYPE_AUDIO && m.audioCodec.isEmpty()) {
                m.audioCodec = codec;
                m.audioChannels = p->ch_layout.nb_channels;
                m.sampleRate = p->sample_rate;
                if (m.bitrate <= 0)
                    m.bitrate = p->bit_rate;
            }
        }
        // A picture's "duration" is one frame's: pictures have none.
        if (MediaTypes::kind(path) == MediaTypes::Picture)
            m.durationMs = -1;
        m.dlnaProfile = DlnaProfile::guess(m, path);
    }
    avformat_close_input(&ctx);
    return m;
}
