/*
 * Receives one mirroring connection's MPEG-TS stream on a thread of its own, demuxes and decodes
 * it with FFmpeg, and logs each decoded picture and the audio as JSON events. start() logs the
 * connection and launches run(). run() drives decodeLoop() until the stream ends, the sink closes
 * it or a preempt arrives, then may drain the socket, logs mirror-closed and queues finished() to
 * the object's thread. close() and preempt() set atomic flags and shut the socket down, which ends
 * a recv blocked on the worker thread. A configured sink fault (stall, close or preempt) fires
 * once enough pictures have been decoded, and pictures can also be dumped to a PPM file or emitted
 * as images.
 */
#include "mirrorconnection.h"

#include "blockcode.h"
#include "eventlog.h"

#include <QFile>
#include <QJsonObject>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <cstring>
#include <map>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

namespace {
// How long a connection that told its sender to go waits for the sender to close.
constexpr int DrainTimeoutMs = 3000;
// Minimum gap between two PPM dumps. At 60 pictures a second, only about every twelfth picture is
// written.
constexpr int DumpIntervalUs = 200000;

// Monotonic microseconds. Picture events and the drain deadline use this instead of wall time, so
// clock changes don't skew them.
qint64 monotonicUs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}
} // namespace

MirrorConnection::MirrorConnection(int fd, int id, const QString &peer,
                                   const MirrorBehaviour &behaviour, QObject *parent)
    : QObject(parent), m_fd(fd), m_id(id), m_peer(peer), m_behaviour(behaviour)
{
}

// close() shuts the socket down first, so a recv blocked on the worker thread, or a stall() wait,
// returns and the join can finish. The descriptor itself is closed only after the thread has
// stopped using it. m_sws may still be null if no picture was converted, which sws_freeContext
// accepts.
MirrorConnection::~MirrorConnection()
{
    close();
    if (m_thread.joinable())
        m_thread.join();
    ::close(m_fd);
    sws_freeContext(m_sws);
}

void MirrorConnection::start()
{
    EventLog::write(QStringLiteral("mirror-connected"), {{"connection", m_id}, {"peer", m_peer}});
    // The thread captures this, so the object must outlive it; the destructor's join keeps that
    // true.
    m_thread = std::thread([this] { run(); });
}

void MirrorConnection::preempt()
{
    // The exchange makes preempt idempotent: only the first call logs and hands off, whether it
    // comes from outside or from the preempt fault in decodeLoop.
    if (m_preempted.exchange(true))
        return;
    EventLog::write(QStringLiteral("mirror-preempted"), {{"connection", m_id}});
    handOff("preempted\n");
}

void MirrorConnection::close()
{
    // Shutting down both directions makes a blocked recv in readPacket or drainUntilSenderCloses
    // return, and notify_all releases stall(). The loops then stop at their next check of
    // m_closing.
    m_closing = true;
    ::shutdown(m_fd, SHUT_RDWR);
    m_wake.notify_all();
}

// Says the line (if any) and sends our end of the stream: the sender closes in answer.
void MirrorConnection::handOff(const char *line)
{
    // The line is best effort. MSG_NOSIGNAL keeps a peer that has already gone from raising
    // SIGPIPE, and a failed send is ignored. Only the write side is shut, so the reading side
    // stays open for the drain.
    if (line != nullptr) {
        [[maybe_unused]] const auto n = ::send(m_fd, line, strlen(line), MSG_NOSIGNAL);
    }
    ::shutdown(m_fd, SHUT_WR);
}

// FFmpeg's read callback. It returns the byte count recv gave and retries on EINTR. It reports end
// of file on a closed peer, on any other error, or once close or preempt was requested, which
// makes av_read_frame fail and ends decodeLoop.
int MirrorConnection::readPacket(void *opaque, uint8_t *buffer, int size)
{
    auto *self = static_cast<MirrorConnection *>(opaque);
    if (self->m_closing || self->m_preempted)
        return AVERROR_EOF;
    for (;;) {
        const ssize_t n = ::recv(self->m_fd, buffer, size_t(size), 0);
        if (n > 0) {
            self->m_bytes += n;
            return int(n);
        }
        if (n < 0 && errno == EINTR)
            continue;
        return AVERROR_EOF;
    }
}

// After decoding, a connection that told its sender to go (preempted, or the close or preempt
// fault) keeps reading and discarding for up to 3 s, so the sender can finish and close its side
// first.
void MirrorConnection::run()
{
    decodeLoop();
    if (m_preempted || m_behaviour.fault == QLatin1String("close") ||
        m_behaviour.fault == QLatin1String("preempt"))
        drainUntilSenderCloses();
    // A preempt replaces whatever reason decoding left, such as "stalled" or "closed by the sink".
    if (m_preempted)
        m_reason = QStringLiteral("preempted");
    EventLog::write(QStringLiteral("mirror-closed"), {{"connection", m_id},
                                                      {"pictures", m_pictures},
                                                      {"audio_samples", m_audioSamples},
                                                      {"bytes", m_bytes},
                                                      {"reason", m_reason}});
    // finished is delivered through the object's own event loop, not emitted on this worker
    // thread, so receivers run on the thread the connection belongs to. A receiver that deletes it
    // then blocks in the join only until this function returns.
    QMetaObject::invokeMethod(
        this, [this] { emit finished(this); }, Qt::QueuedConnection);
}

// Reads until the peer closes, an error occurs, m_closing is set or the deadline passes. The time
// left is recomputed each round: with 1200 ms of the 3000 already spent, poll waits at most 1800
// ms.
void MirrorConnection::drainUntilSenderCloses()
{
    char buffer[65536];
    const qint64 deadline = monotonicUs() + qint64(DrainTimeoutMs) * 1000;
    while (!m_closing) {
        // Integer division gives 0 when less than a millisecond is left, which ends the drain
        // instead of polling with a zero timeout.
        const qint64 left = (deadline - monotonicUs()) / 1000;
        pollfd p{m_fd, POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, int(left)) <= 0)
            break;
        if (::recv(m_fd, buffer, sizeof buffer, 0) <= 0)
            break;
    }
}

// Blocks the decoding thread, reading nothing more, until close() sets m_closing and notifies.
// Meanwhile the sender's data backs up in the socket.
void MirrorConnection::stall()
{
    EventLog::write(QStringLiteral("mirror-stalled"), {{"connection", m_id}});
    m_reason = QStringLiteral("stalled");
    std::unique_lock<std::mutex> lock(m_lock);
    m_wake.wait(lock, [this] { return m_closing.load(); });
}

// Builds a custom-I/O MPEG-TS demuxer over readPacket, opens a decoder for each video or audio
// stream the first time it appears, and feeds packets until the stream ends or the connection is
// closed or preempted. Every FFmpeg object is freed at the end, whichever way the loop was left.
void MirrorConnection::decodeLoop()
{
    constexpr int BufferSize = 65536;
    auto *buffer = static_cast<unsigned char *>(av_malloc(BufferSize));
    AVIOContext *io =
        avio_alloc_context(buffer, BufferSize, 0, this, &readPacket, nullptr, nullptr);
    AVFormatContext *fmt = avformat_alloc_context();
    fmt->pb = io;
    // No parsers and no stream probing: every PES goes to its decoder the moment it is complete.
    fmt->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_NOPARSE;
    fmt->probesize = 32768;
    std::map<int, AVCodecContext *> decoders;
    // Sound frames may share a PES (the muxer joins small ones): a parser splits them again.
    std::map<int, AVCodecParserContext *> parsers;
    AVPacket *part = av_packet_alloc();
    AVPacket *packet = av_packet_alloc();
    // A video PES without a length that outgrows the demuxer's buffer (200 KiB) comes in parts,
    // the first one full, the others without a time stamp: a picture that big is joined again
    // before it is decoded (its end is only known when the next PES begins anyway).
    constexpr int DemuxerPart = 200 * 1024 - 188;
    AVPacket *held = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();

    // With the format forced to mpegts, no probing picks the container. A failed open frees fmt,
    // so it is cleared here, the loop is skipped and the reason stays.
    if (avformat_open_input(&fmt, nullptr, av_find_input_format("mpegts"), nullptr) < 0) {
        m_reason = QStringLiteral("not MPEG-TS");
        fmt = nullptr; // freed by the failed open
    }
    bool faulted = false;
    while (fmt != nullptr && !m_closing && !m_preempted && av_read_frame(fmt, packet) >= 0) {
        // Marks when this packet's data was read; pictures decoded from it report this as read_us.
        // It is reset once the packet has been handled.
        m_readUs = monotonicUs();
        AVStream *stream = fmt->streams[packet->stream_index];
        auto found = decoders.find(packet->stream_index);
        // Each stream index gets a map entry the first time it appears. The entry is null when the
        // stream is neither video nor audio, has no decoder, or fails to open, so such streams are
        // not retried and their packets are dropped.
        if (found == decoders.end()) {
            AVCodecContext *c = nullptr;
            const AVCodec *codec = avcodec_find_decoder(stream->codecpar->codec_id);
            const auto type = stream->codecpar->codec_type;
            if (codec != nullptr && (type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO)) {
                c = avcodec_alloc_context3(codec);
                avcodec_parameters_to_context(c, stream->codecpar);
                c->flags |= AV_CODEC_FLAG_LOW_DELAY;
                // Slice threads only: frame threads would hold pictures back.
                c->thread_type = FF_THREAD_SLICE;
                c->thread_count = 2;
                if (avcodec_open2(c, codec, nullptr) < 0)
                    avcodec_free_context(&c);
            }
            found = decoders.emplace(packet->stream_index, c).first;
        }
        AVCodecContext *c = found->second;
        // Sends one packet and drains every frame it yields. A rejected packet is skipped and does
        // not end the connection.
        auto decode = [&](AVPacket *p) {
            if (avcodec_send_packet(c, p) != 0)
                return;
            while (avcodec_receive_frame(c, frame) == 0) {
                if (c->codec_type == AVMEDIA_TYPE_VIDEO)
                    onVideoFrame(frame);
                else
                    onAudioFrame(frame);
                av_frame_unref(frame);
            }
        };
        // Audio goes through one parser per stream, created lazily. When no parser exists for the
        // codec, the whole packet is decoded instead.
        if (c != nullptr && c->codec_type == AVMEDIA_TYPE_AUDIO) {
            AVCodecParserContext *&parser = parsers[packet->stream_index];
            if (parser == nullptr)
                parser = av_parser_init(c->codec_id);
            const uint8_t *data = packet->data;
            int left = packet->size;
            // Each av_parser_parse2 call consumes some bytes and may output one whole frame, so a
            // PES holding three joined frames can yield up to three decode calls.
            while (parser != nullptr && left > 0) {
                uint8_t *out = nullptr;
                int outSize = 0;
                const int used = av_parser_parse2(parser, c, &out, &outSize, data, left,
                                                  AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
                if (used < 0)
                    break;
                data += used;
                left -= used;
                if (outSize > 0) {
                    // part only borrows the parser's buffer, so it is never unreferenced here; it
                    // is only freed at the end.
                    part->data = out;
                    part->size = outSize;
                    decode(part);
                }
            }
            if (parser == nullptr)
                decode(packet);
        } else if (c != nullptr) {
            // A timestamp-less packet while one is held is a continuation, and it is appended. A
            // piece shorter than a full part is the last one, so the joined picture is decoded. If
            // growing fails, the piece is skipped but the held data still goes on.
            if (held->size > 0 && packet->pts == AV_NOPTS_VALUE) {
                const int at = held->size;
                if (av_grow_packet(held, packet->size) == 0)
                    memcpy(held->data + at, packet->data, size_t(packet->size));
                if (packet->size < DemuxerPart) {
                    decode(held);
                    av_packet_unref(held);
                }
            } else {
                // Otherwise a new PES begins. Anything still held is complete and is decoded first
                // to keep the order, and a new full-size piece is held instead of decoded.
                if (held->size > 0) {
                    decode(held);
                    av_packet_unref(held);
                }
                if (packet->size >= DemuxerPart)
                    av_packet_ref(held, packet);
                else
                    decode(packet);
            }
        }
        av_packet_unref(packet);
        m_readUs = 0;
        // The fault fires only once, after the packet that brings the picture count to
        // mirror-after. With after at 0, it fires after the first packet, before any picture.
        if (!faulted && !m_behaviour.fault.isEmpty() && m_pictures >= m_behaviour.after) {
            faulted = true;
            if (m_behaviour.fault == QLatin1String("stall")) {
                stall();
            } else if (m_behaviour.fault == QLatin1String("close")) {
                EventLog::write(QStringLiteral("mirror-closing"), {{"connection", m_id}});
                m_reason = QStringLiteral("closed by the sink");
                handOff(nullptr);
                break;
            } else if (m_behaviour.fault == QLatin1String("preempt")) {
                // preempt() sets m_preempted, so the loop condition ends decoding on the next
                // round.
                preempt();
            }
        }
    }
    // This also runs when the open failed: the maps are empty then, and avformat_close_input
    // accepts a null context.
    for (auto &p : parsers)
        av_parser_close(p.second);
    for (auto &d : decoders)
        avcodec_free_context(&d.second);
    av_packet_free(&part);
    av_packet_free(&held);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avformat_close_input(&fmt);
    // FFmpeg may have replaced the AVIO buffer while reading, so the context's current buffer is
    // freed, not the one allocated above.
    if (io != nullptr) {
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
}

// Counts the picture and logs its size and index. For YUV 4:2:0, the luma plane is searched for a
// block-code marker at the top left, with cells of 16, about 13.33 and about 10.67 pixels tried in
// turn.
void MirrorConnection::onVideoFrame(const AVFrame *frame)
{
    ++m_pictures;
    QJsonObject event{{"connection", m_id},
                      {"width", frame->width},
                      {"height", frame->height},
                      {"frame", m_pictures}};
    if (frame->format == AV_PIX_FMT_YUV420P || frame->format == AV_PIX_FMT_YUVJ420P) {
        // A sender that scaled its pictures down (5/6, 2/3) scaled the code with them.
        long marker = -1;
        for (const double cell : {16.0, 16.0 * 5 / 6, 16.0 * 2 / 3}) {
            marker = blockcode_read_cell(frame->data[0], frame->linesize[0], frame->width,
                                         frame->height, 0, 0, cell);
            if (marker >= 0)
                break;
        }
        if (marker >= 0)
            event.insert(QStringLiteral("marker"), qint64(marker));
    }
    const qint64 now = monotonicUs();
    event.insert(QStringLiteral("mono_us"), now);
    // When the last piece of the picture's data had been read: the rest is decoding.
    if (m_readUs != 0)
        event.insert(QStringLiteral("read_us"), m_readUs);
    // A dump is due only when a path is set and at least 200 ms have passed since the last one.
    // The picture is converted at most once, and only when a dump or the window needs it.
    const bool dumpNow = !m_behaviour.dumpPath.isEmpty() && now - m_lastDumpUs >= DumpIntervalUs;
    if (dumpNow || m_behaviour.wantImages) {
        const QImage picture = toImage(frame);
        if (dumpNow) {
            m_lastDumpUs = now;
            dump(picture);
            event.insert(QStringLiteral("dumped"), true);
        }
        if (m_behaviour.wantImages)
            emit image(picture);
    }
    EventLog::write(QStringLiteral("picture"), event);
}

// Logs the rate and channel count once, on the first frame, then counts samples. Only planar float
// frames are written, interleaved: stereo with 1024 samples gives 8192 bytes ordered L0 R0 L1 R1.
void MirrorConnection::onAudioFrame(const AVFrame *frame)
{
    const int channels = frame->ch_layout.nb_channels;
    if (m_audioSamples == 0) {
        EventLog::write(
            QStringLiteral("mirror-audio"),
            {{"connection", m_id}, {"rate", frame->sample_rate}, {"channels", channels}});
    }
    m_audioSamples += frame->nb_samples;
    if (m_behaviour.audioPath.isEmpty() || frame->format != AV_SAMPLE_FMT_FLTP)
        return;
    QByteArray interleaved(frame->nb_samples * channels * int(sizeof(float)), Qt::Uninitialized);
    auto *out = reinterpret_cast<float *>(interleaved.data());
    for (int i = 0; i < frame->nb_samples; ++i) {
        for (int ch = 0; ch < channels; ++ch)
            *out++ = reinterpret_cast<const float *>(frame->extended_data[ch])[i];
    }
    // The file is opened in append mode for each frame. When it can't be opened, that frame's
    // sound is dropped, and nothing stays open between frames.
    QFile file(m_behaviour.audioPath);
    if (file.open(QIODevice::Append))
        file.write(interleaved);
}

// Converts any decoded format to BGRA at the same size, reusing m_sws while the geometry and
// format stay the same. The result is copied so the QImage owns its pixels after the padded frame
// is freed.
QImage MirrorConnection::toImage(const AVFrame *frame)
{
    m_sws = sws_getCachedContext(m_sws, frame->width, frame->height, AVPixelFormat(frame->format),
                                 frame->width, frame->height, AV_PIX_FMT_BGRA, SWS_BILINEAR,
                                 nullptr, nullptr, nullptr);
    if (m_sws == nullptr)
        return QImage();
    // libswscale's vector code writes whole blocks: past the end of a line whose width is not
    // a multiple of the block (a sender that scaled to 5/6 sends 1066 or 1600 wide pictures),
    // and so past the end of a QImage's buffer. It writes into an aligned, padded buffer here.
    AVFrame *converted = av_frame_alloc();
    if (converted == nullptr)
        return QImage();
    converted->format = AV_PIX_FMT_BGRA;
    converted->width = frame->width;
    converted->height = frame->height;
    QImage picture;
    // Alignment to 64 pads each line, so the stride handed to QImage can exceed the width times 4.
    // For example, a 1066-wide picture needs 4264 bytes per line and gets 4288.
    if (av_frame_get_buffer(converted, 64) == 0) {
        sws_scale(m_sws, frame->data, frame->linesize, 0, frame->height, converted->data,
                  converted->linesize);
        picture = QImage(converted->data[0], frame->width, frame->height, converted->linesize[0],
                         QImage::Format_RGB32)
                      .copy();
    }
    av_frame_free(&converted);
    return picture;
}

// PPM, written beside and renamed over the file, so a reader never sees half a picture.
void MirrorConnection::dump(const QImage &picture)
{
    // Writes a binary PPM header, then one RGB row per image line taken from the 32-bit pixels. On
    // a null picture or a temporary file that can't be opened, nothing is written and the previous
    // dump stays.
    const QString temporary = m_behaviour.dumpPath + QStringLiteral(".part");
    QFile file(temporary);
    if (picture.isNull() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    file.write(
        QStringLiteral("P6\n%1 %2\n255\n").arg(picture.width()).arg(picture.height()).toLatin1());
    QByteArray row(picture.width() * 3, Qt::Uninitialized);
    for (int y = 0; y < picture.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(picture.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            row[3 * x] = char(qRed(line[x]));
            row[3 * x + 1] = char(qGreen(line[x]));
            row[3 * x + 2] = char(qBlue(line[x]));
        }
        file.write(row);
    }
    // The file is closed before the rename, so the renamed file already holds every byte.
    file.close();
    ::rename(QFile::encodeName(temporary).constData(),
             QFile::encodeName(m_behaviour.dumpPath).constData());
}
