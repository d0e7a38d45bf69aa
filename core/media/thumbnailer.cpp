/*
 * Opens a media file with libavformat, decodes one frame of its best video stream with libavcodec,
 * and encodes it scaled down as a JPEG. make() bounds the whole job by timeoutMs, through an
 * interrupt callback and checks in its loops. It refuses pictures above maxSourcePixels, and takes
 * the frame at a tenth of a video's length or the first frame of a still. encodeJpeg() scales that
 * frame with libswscale and encodes it with the MJPEG encoder, and the unique_ptr closers free
 * every libav object on each early return.
 */
#include "core/media/thumbnailer.h"

#include "core/media/mediafileprobe.h"

#include "core/media/mediatypes.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPair>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <memory>

namespace {

// libavformat calls this during blocking reads and gives up when it returns nonzero, so a stalled
// open or read ends once timeoutMs has passed since make() started.
int interruptAfterDeadline(void *opaque)
{
    return static_cast<QElapsedTimer *>(opaque)->hasExpired(Thumbnailer::timeoutMs) ? 1 : 0;
}

// The libav free functions take a pointer to the pointer; these adapt them for use with
// unique_ptr.
struct FormatCloser
{
    void operator()(AVFormatContext *f) const { avformat_close_input(&f); }
};
struct CodecCloser
{
    void operator()(AVCodecContext *c) const { avcodec_free_context(&c); }
};
struct FrameCloser
{
    void operator()(AVFrame *f) const { av_frame_free(&f); }
};
struct PacketCloser
{
    void operator()(AVPacket *p) const { av_packet_free(&p); }
};

QByteArray encodeJpeg(const AVFrame *src, int side)
{
    if (src->width <= 0 || src->height <= 0)
        return QByteArray();
    // The long side becomes side and the short side follows the aspect ratio, computed in 64 bits
    // so it cannot overflow. For example, 1920x1080 at side 320 gives 320x180. 1000x337 gives a
    // height of 107, rounded down to 106 because 4:2:0 chroma needs even sizes.
    int w = side;
    int h = side;
    if (src->width >= src->height)
        h = qMax(2, int(qint64(side) * src->height / src->width));
    else
        w = qMax(2, int(qint64(side) * src->width / src->height));
    w &= ~1;
    h &= ~1;
    std::unique_ptr<AVFrame, FrameCloser> dst(av_frame_alloc());
    // Full-range 4:2:0, as JPEG has it (the YUVJ formats are deprecated).
    dst->format = AV_PIX_FMT_YUV420P;
    dst->color_range = AVCOL_RANGE_JPEG;
    dst->width = w;
    dst->height = h;
    if (av_frame_get_buffer(dst.get(), 0) < 0)
        return QByteArray();
    // A decoder's YUVJ picture goes in as its plain format with full range.
    AVPixelFormat in = AVPixelFormat(src->format);
    bool srcFull = src->color_range == AVCOL_RANGE_JPEG;
    const QPair<AVPixelFormat, AVPixelFormat> plain[] = {{AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUV420P},
                                                         {AV_PIX_FMT_YUVJ422P, AV_PIX_FMT_YUV422P},
                                                         {AV_PIX_FMT_YUVJ444P, AV_PIX_FMT_YUV444P},
                                                         {AV_PIX_FMT_YUVJ440P, AV_PIX_FMT_YUV440P}};
    for (const auto &p : plain) {
        if (in == p.first) {
            in = p.second;
            srcFull = true;
        }
    }
    SwsContext *sws = sws_getContext(src->width, src->height, in, w, h, AV_PIX_FMT_YUV420P,
                                     SWS_AREA, nullptr, nullptr, nullptr);
    if (!sws)
        return QByteArray();
    // The same matrix is used in and out; only the range changes, from the source's range to full.
    // The source is limited range unless it is flagged or mapped full. A brightness of 0 with
    // contrast and saturation of 1<<16 (1.0 in 16.16 fixed point) leaves the picture otherwise as
    // it is.
    const int *coefficients = sws_getCoefficients(SWS_CS_DEFAULT);
    sws_setColorspaceDetails(sws, coefficients, srcFull ? 1 : 0, coefficients, 1, 0, 1 << 16,
                             1 << 16);
    sws_scale(sws, src->data, src->linesize, 0, src->height, dst->data, dst->linesize);
    sws_freeContext(sws);

    const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    if (!codec)
        return QByteArray();
    std::unique_ptr<AVCodecContext, CodecCloser> enc(avcodec_alloc_context3(codec));
    enc->width = w;
    enc->height = h;
    enc->pix_fmt = AV_PIX_FMT_YUV420P;
    enc->color_range = AVCOL_RANGE_JPEG;
    enc->time_base = AVRational{1, 25};
    // A fixed quantizer of 4 instead of a bit rate. The frame carries the same value as its
    // quality, which is what the encoder reads in this mode.
    enc->flags |= AV_CODEC_FLAG_QSCALE;
    enc->global_quality = FF_QP2LAMBDA * 4;
    if (avcodec_open2(enc.get(), codec, nullptr) < 0)
        return QByteArray();
    dst->quality = enc->global_quality;
    dst->pts = 0;
    std::unique_ptr<AVPacket, PacketCloser> pkt(av_packet_alloc());
    // Sending nullptr after the frame drains the encoder, so its one packet can be received at
    // once.
    if (avcodec_send_frame(enc.get(), dst.get()) < 0 || avcodec_send_frame(enc.get(), nullptr) < 0)
        return QByteArray();
    if (avcodec_receive_packet(enc.get(), pkt.get()) < 0)
        return QByteArray();
    return QByteArray(reinterpret_cast<const char *>(pkt->data), pkt->size);
}

} // namespace

QByteArray Thumbnailer::make(const QString &path, int side)
{
    QElapsedTimer clock;
    clock.start();
    const QByteArray file = QFile::encodeName(path);
    // The demuxer the suffix names, then (a file that is not what its name
    // says) probing: MediaFileProbe::demuxerFor().
    const AVInputFormat *named = MediaFileProbe::demuxerFor(path);
    AVFormatContext *raw = nullptr;
    // With no named demuxer, the first pass already probes, and if it fails the job ends.
    for (const AVInputFormat *format : {named, static_cast<const AVInputFormat *>(nullptr)}) {
        raw = avformat_alloc_context();
        if (!raw)
            return QByteArray();
        raw->interrupt_callback.callback = interruptAfterDeadline;
        raw->interrupt_callback.opaque = &clock;
        if (avformat_open_input(&raw, file.constData(), format, nullptr) >= 0)
            break;
        raw = nullptr; // avformat_open_input freed the context
        if (!named || clock.hasExpired(timeoutMs))
            return QByteArray();
    }
    if (!raw)
        return QByteArray();
    std::unique_ptr<AVFormatContext, FormatCloser> fmt(raw);
    if (avformat_find_stream_info(fmt.get(), nullptr) < 0)
        return QByteArray();
    const AVCodec *decoder = nullptr;
    const int index = av_find_best_stream(fmt.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (index < 0 || !decoder)
        return QByteArray();
    AVStream *stream = fmt->streams[index];
    const AVCodecParameters *par = stream->codecpar;
    // The size is known before anything is decoded: a picture that claims
    // more pixels than any camera takes is not decoded at all.
    if (par->width <= 0 || par->height <= 0 || qint64(par->width) * par->height > maxSourcePixels)
        return QByteArray();
    std::unique_ptr<AVCodecContext, CodecCloser> dec(avcodec_alloc_context3(decoder));
    if (avcodec_parameters_to_context(dec.get(), par) < 0)
        return QByteArray();
    dec->thread_count = 1;
    if (avcodec_open2(dec.get(), decoder, nullptr) < 0)
        return QByteArray();

    // A video from a tenth of its length; pictures, covers and videos whose
    // seek finds nothing from the start.
    const bool still = (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) ||
                       MediaTypes::kind(path) == MediaTypes::Picture || fmt->duration <= 0 ||
                       fmt->duration == AV_NOPTS_VALUE;
    std::unique_ptr<AVPacket, PacketCloser> pkt(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameCloser> frame(av_frame_alloc());
    std::unique_ptr<AVFrame, FrameCloser> last(av_frame_alloc());
    bool haveLast = false;
    // Attempt 0 seeks to a tenth of the length, and attempt 1 reads from the start. Stills begin
    // at attempt 1 and read from wherever the open left off.
    for (int attempt = still ? 1 : 0; attempt < 2; ++attempt) {
        int64_t target = AV_NOPTS_VALUE;
        if (attempt == 0) {
            // The position is worked out in AV_TIME_BASE units (microseconds), then converted to
            // the stream's time base. A 600 s video starting at 0 gives 60,000,000, and with a
            // 1/90000 time base the target becomes 5,400,000.
            const int64_t at =
                (fmt->start_time != AV_NOPTS_VALUE ? fmt->start_time : 0) + fmt->duration / 10;
            target = av_rescale_q(at, AV_TIME_BASE_Q, stream->time_base);
            if (av_seek_frame(fmt.get(), index, target, AVSEEK_FLAG_BACKWARD) < 0)
                target = AV_NOPTS_VALUE;
        } else if (!still) {
            av_seek_frame(fmt.get(), -1, 0, AVSEEK_FLAG_BACKWARD);
        }
        avcodec_flush_buffers(dec.get());
        // Bounded: at most this many packets are read looking for the frame.
        for (int packets = 0; packets < 2000 && !clock.hasExpired(timeoutMs); ++packets) {
            const int r = av_read_frame(fmt.get(), pkt.get());
            // At end of file, a null packet drains the frames still held in the decoder.
            const bool flushing = r < 0;
            if (!flushing && pkt->stream_index != index) {
                av_packet_unref(pkt.get());
                continue;
            }
            avcodec_send_packet(dec.get(), flushing ? nullptr : pkt.get());
            av_packet_unref(pkt.get());
            while (avcodec_receive_frame(dec.get(), frame.get()) == 0) {
                // Checked again for each frame, since a stream can change its size after its
                // parameters were read.
                if (frame->width <= 0 || frame->height <= 0 ||
                    qint64(frame->width) * frame->height > maxSourcePixels)
                    return QByteArray();
                const int64_t pts = frame->best_effort_timestamp;
                if (target == AV_NOPTS_VALUE || pts == AV_NOPTS_VALUE || pts >= target)
                    return encodeJpeg(frame.get(), side);
                // Frames before the target are kept only as the latest one, the fallback if the
                // stream ends or the 2000-packet limit is reached first.
                av_frame_unref(last.get());
                av_frame_move_ref(last.get(), frame.get());
                haveLast = true;
            }
            if (flushing)
                break;
        }
        // Any frame before the target is enough; the start is tried only when the seek produced no
        // frame at all.
        if (haveLast)
            break;
    }
    // The video ended before the target: the last frame it had.
    return haveLast ? encodeJpeg(last.get(), side) : QByteArray();
}
