/*
 * Probes a media file with libavformat in the calling thread. probe stamps the file (a plain file,
 * or one inside a disc image read through a custom AVIOContext over a DiscReader) and opens it
 * with the demuxer its suffix names, falling back to full probing. describe then copies the
 * container, the duration, the first video and audio stream details and a DLNA profile into
 * MediaInfo. One QElapsedTimer, checked by libavformat's interrupt callback, bounds the open, the
 * retry and the stream analysis together. The result stays invalid, with only its MIME type set,
 * when the file cannot be found, opened or analysed.
 */
#include "core/media/mediafileprobe.h"

#include "core/disc/discreader.h"
#include "core/disc/dvdtitlereader.h"
#include "core/media/dlnaprofile.h"
#include "core/media/medialog.h"
#include "core/media/mediatypes.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <memory>

extern "C" {
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/dict.h>
}

namespace {

int interruptAfterDeadline(void *opaque)
{
    // Returning 1 makes libavformat abort the blocking call in progress once timeoutMs has passed
    // since probe started the clock.
    return static_cast<QElapsedTimer *>(opaque)->hasExpired(MediaFileProbe::timeoutMs) ? 1 : 0;
}

// A file inside a disc image as libavformat's input.
constexpr int imageBlock = 64 * 1024;

// Shared by readImage and seekImage through the AVIOContext opaque pointer: position is the read
// offset within inner and size its length; it lives on probe's stack, so it outlives the
// AVIOContext.
struct ImageInput
{
    DiscReader *reader = nullptr;
    QString inner;
    qint64 size = 0;
    qint64 position = 0;
};

int readImage(void *opaque, uint8_t *into, int length)
{
    auto *in = static_cast<ImageInput *>(opaque);
    const qint64 got =
        in->reader->read(in->inner, in->position, length, reinterpret_cast<char *>(into));
    // A negative count from the reader is an I/O error, and zero is the end of the inner file,
    // which libavformat expects as AVERROR_EOF rather than 0.
    if (got < 0)
        return AVERROR(EIO);
    if (got == 0)
        return AVERROR_EOF;
    in->position += got;
    return int(got);
}

int64_t seekImage(void *opaque, int64_t offset, int whence)
{
    auto *in = static_cast<ImageInput *>(opaque);
    // AVSEEK_FORCE is only a hint and is masked off; AVSEEK_SIZE asks for the length without
    // moving.
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
        return in->size;
    case SEEK_SET:
        break;
    case SEEK_CUR:
        offset += in->position;
        break;
    case SEEK_END:
        offset += in->size;
        break;
    default:
        return AVERROR(EINVAL);
    }
    // Seeking exactly to the end is allowed; e.g. SEEK_CUR -10 at position 4 gives -6 and is
    // refused.
    if (offset < 0 || offset > in->size)
        return AVERROR(EINVAL);
    in->position = offset;
    return offset;
}

// Opens the file (or pb, when given) with the demuxer format, or probing when null.
int openInput(AVFormatContext **ctx, const QByteArray &file, AVIOContext *pb,
              const AVInputFormat *format, QElapsedTimer *clock)
{
    *ctx = avformat_alloc_context();
    if (!*ctx)
        return AVERROR(ENOMEM);
    (*ctx)->interrupt_callback.callback = interruptAfterDeadline;
    (*ctx)->interrupt_callback.opaque = clock;
    // With AVFMT_FLAG_CUSTOM_IO, avformat_close_input leaves pb open, so probe can rewind it for a
    // second open and frees it itself.
    if (pb) {
        (*ctx)->pb = pb;
        (*ctx)->flags |= AVFMT_FLAG_CUSTOM_IO;
    }
    AVDictionary *options = nullptr;
    // Enough to find the streams of any ordinary file, not a scan of a huge one.
    av_dict_set(&options, "probesize", "5000000", 0);
    av_dict_set(&options, "analyzeduration", "5000000", 0);
    // With custom I/O the name is not opened, so an empty one is passed.
    const int err = avformat_open_input(ctx, pb ? "" : file.constData(), format, &options);
    av_dict_free(&options);
    return err; // avformat_open_input frees the context on failure
}

} // namespace

const AVInputFormat *MediaFileProbe::demuxerFor(const QString &path)
{
    static const struct
    {
        const char *suffix;
        const char *format;
    } names[] = {
        {"mp4", "mov"},      {"m4v", "mov"},       {"mov", "mov"},       {"m4a", "mov"},
        {"mkv", "matroska"}, {"webm", "matroska"}, {"ts", "mpegts"},     {"m2ts", "mpegts"},
        {"mts", "mpegts"},   {"avi", "avi"},       {"wmv", "asf"},       {"wma", "asf"},
        {"mpg", "mpeg"},     {"mpeg", "mpeg"},     {"vob", "mpeg"},      {"rmvb", "rm"},
        {"mp3", "mp3"},      {"flac", "flac"},     {"aac", "aac"},       {"ogg", "ogg"},
        {"opus", "ogg"},     {"wav", "wav"},       {"jpg", "jpeg_pipe"}, {"jpeg", "jpeg_pipe"},
        {"png", "png_pipe"}, {"gif", "gif"},       {"bmp", "bmp_pipe"}};
    // The match is exact on MediaTypes::suffix; av_find_input_format returns null when this
    // libavformat lacks that demuxer, and probe then goes straight to full probing.
    const QString suffix = MediaTypes::suffix(path);
    for (const auto &n : names) {
        if (suffix == QLatin1String(n.suffix))
            return av_find_input_format(n.format);
    }
    return nullptr;
}

MediaInfo MediaFileProbe::probe(const QString &path)
{
    qint64 size = 0;
    qint64 mtime = 0;
    return probe(path, &size, &mtime);
}

MediaInfo MediaFileProbe::probe(const QString &path, qint64 *size, qint64 *mtimeMs)
{
    MediaInfo m;
    m.mimeType = MediaTypes::mimeType(path);
    *size = -1;
    *mtimeMs = 0;
    const QFileInfo plain(path);
    std::unique_ptr<DiscReader> reader;
    ImageInput input;
    if (plain.isFile()) {
        *size = plain.size();
        *mtimeMs = plain.lastModified().toMSecsSinceEpoch();
    } else {
        // A file inside a disc image ("<image>/VIDEO_TS/VTS_01.VOB" being a
        // whole DVD title): read through the image's reader, stamped with the
        // file's size and the image's time.
        QString image;
        // An inner path is required; the image path alone is not probed.
        if (!DiscReader::splitImagePath(path, &image, &input.inner) || input.inner.isEmpty())
            return m;
        const QFileInfo imageInfo(image);
        if (!imageInfo.isFile())
            return m;
        // reader may be null; a default DiscEntry is then checked instead.
        reader = DvdTitleReader::wrap(DiscReader::open(image));
        const DiscEntry entry = reader ? reader->entryInfo(input.inner) : DiscEntry();
        if (!entry.found || entry.isDirectory)
            return m;
        input.reader = reader.get();
        input.size = entry.size;
        *size = entry.size;
        *mtimeMs = imageInfo.lastModified().toMSecsSinceEpoch();
    }

    QElapsedTimer clock;
    clock.start();
    AVIOContext *pb = nullptr;
    if (reader) {
        // The buffer comes from av_malloc because libavformat may replace it; it is freed later
        // through pb->buffer, not through this pointer.
        auto *buffer = static_cast<unsigned char *>(av_malloc(imageBlock));
        pb = buffer
                 ? avio_alloc_context(buffer, imageBlock, 0, &input, readImage, nullptr, seekImage)
                 : nullptr;
        // If avio_alloc_context fails, the buffer is still this code's to free; av_free of null
        // does nothing.
        if (!pb) {
            av_free(buffer);
            return m;
        }
    }
    const QByteArray file = QFile::encodeName(path);
    AVFormatContext *ctx = nullptr;
    // The demuxer the suffix names first, so that not every demuxer's probe
    // runs (and pages in its code and its libraries'); a file that is not
    // what its name says is probed as usual.
    const AVInputFormat *named = demuxerFor(path);
    int err = openInput(&ctx, file, pb, named, &clock);
    // A second try happens only when a named demuxer failed and time remains; the custom stream is
    // rewound because the first attempt read from it.
    if (err < 0 && named && !clock.hasExpired(timeoutMs)) {
        if (pb)
            avio_seek(pb, 0, SEEK_SET);
        err = openInput(&ctx, file, pb, nullptr, &clock);
    }
    if (err < 0) {
        qCDebug(lcMedia, "libavformat cannot open %s", qPrintable(path));
    } else {
        // A failure here leaves m invalid but still closes the input.
        if (avformat_find_stream_info(ctx, nullptr) >= 0)
            describe(ctx, path, &m);
        avformat_close_input(&ctx);
    }
    // avformat_close_input left pb open because of the custom I/O flag.
    if (pb) {
        av_freep(&pb->buffer);
        avio_context_free(&pb);
    }
    return m;
}

void MediaFileProbe::describe(const AVFormatContext *ctx, const QString &path, MediaInfo *out)
{
    MediaInfo &m = *out;
    m.valid = true;
    // Names are cut to 64 and 32 characters, the same limits fromJson applies.
    m.container = QString::fromLatin1(ctx->iformat->name).left(64);
    if (ctx->duration != AV_NOPTS_VALUE && ctx->duration > 0)
        m.durationMs = ctx->duration / (AV_TIME_BASE / 1000);
    m.bitrate = ctx->bit_rate;
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        const AVCodecParameters *p = ctx->streams[i]->codecpar;
        const QString codec = QString::fromLatin1(avcodec_get_name(p->codec_id)).left(32);
        // Only the first video stream that is not an attached picture (cover art) and the first
        // audio stream are described.
        if (p->codec_type == AVMEDIA_TYPE_VIDEO && m.videoCodec.isEmpty() &&
            !(ctx->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            m.videoCodec = codec;
            m.width = p->width;
            m.height = p->height;
        } else if (p->codec_type == AVMEDIA_TYPE_AUDIO && m.audioCodec.isEmpty()) {
            m.audioCodec = codec;
            m.audioChannels = p->ch_layout.nb_channels;
            m.sampleRate = p->sample_rate;
            // The audio stream's bit rate stands in when the container reports none.
            if (m.bitrate <= 0)
                m.bitrate = p->bit_rate;
        }
    }
    // A picture's "duration" is one frame's: pictures have none.
    if (MediaTypes::kind(path) == MediaTypes::Picture)
        m.durationMs = -1;
    // Runs last, once every field it reads, durationMs included, is final.
    m.dlnaProfile = DlnaProfile::guess(m, path);
}
