/* The H.264 encoder behind vidmill: FFmpeg's hardware encoders where a device can be opened,
   otherwise libx264, all set up for real-time streaming. */
#include "vidmill.h"
#include "vidmill_internal.h"

#include <liblog.h>

#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/hwcontext.h>
#include <libavutil/opt.h>

#include <glob.h>
#include <string.h>

/* Hardware encoders in the order they are tried. */
struct hardware_candidate
{
    /* FFmpeg encoder name, looked up before its device is opened. */
    const char *encoder;
    /* Device type passed to av_hwdevice_ctx_create. */
    enum AVHWDeviceType device;
    /* The encoder takes hardware surfaces only; NV12 frames are uploaded. */
    int needsUpload;
    /* Profile used unless main profile is asked for. */
    const char *profile;
    /* Low-latency options of this encoder, name/value pairs ending with NULL. */
    const char *options[7];
};

/* Tried in this order; the first whose device opens and whose encoder opens is used. */
static const struct hardware_candidate hardware_candidates[] = {
    {"h264_vaapi", AV_HWDEVICE_TYPE_VAAPI, 1, "constrained_baseline", {NULL}},
    {"h264_nvenc",
     AV_HWDEVICE_TYPE_CUDA,
     0,
     "baseline",
     {"tune", "ull", "zerolatency", "1", "delay", "0", NULL}},
    {"h264_qsv",
     AV_HWDEVICE_TYPE_QSV,
     0,
     "baseline",
     {"async_depth", "1", "look_ahead", "0", NULL}},
};

#define HARDWARE_COUNT (sizeof hardware_candidates / sizeof hardware_candidates[0])

/* x264 presets from the fastest up, chosen by the caller's effort, else by the
   quality-versus-speed value (0 to 100). */
static const char *software_preset(int effort, int qualityVsSpeed)
{
    /* An effort from 0 to 2 picks its preset directly; any other effort falls back to the
       quality-versus-speed thresholds below. */
    static const char *const byEffort[] = {"ultrafast", "superfast", "veryfast"};
    if (effort >= 0 && effort < 3) {
        return byEffort[effort];
    }
    if (qualityVsSpeed <= 33) {
        return "ultrafast";
    }
    if (qualityVsSpeed <= 66) {
        return "superfast";
    }
    return "veryfast";
}

static int render_node_exists(void)
{
    glob_t g;
    /* VAAPI needs a DRM render node; glob returns nonzero when nothing matches, and found is then
       0. */
    int found = glob("/dev/dri/renderD*", 0, NULL, &g) == 0 && g.gl_pathc > 0;
    globfree(&g);
    return found;
}

/* Settings every encoder shares: size, rate control and the real-time stream shape. */
static void apply_common(AVCodecContext *c, const struct vidmill_settings *s)
{
    /* The codec context gets the visible size, while the VAAPI frame pool and the input buffer use
       the aligned size. */
    c->width = s->visibleWidth;
    c->height = s->visibleHeight;
    /* A time base of one frame lets nextPts count frames directly. */
    c->time_base = (AVRational){1, s->frameRate};
    c->framerate = (AVRational){s->frameRate, 1};
    c->sample_aspect_ratio = (AVRational){1, 1};
    c->field_order = AV_FIELD_PROGRESSIVE;
    c->bit_rate = s->bitRate;
    c->rc_max_rate = s->bitRate;
    /* Capping the rate at the bit rate with a buffer of one second's bits keeps output close to
       the asked rate. */
    c->rc_buffer_size = s->bitRate;
    c->gop_size = s->gopSize;
    c->max_b_frames = 0;
    c->refs = 1;
    c->flags |= AV_CODEC_FLAG_LOW_DELAY;
    /* 0 lets FFmpeg choose the thread count. */
    c->thread_count = 0;
}

/* Opens codec with opts and logs every option that the encoder took or refused; refused options
   are not fatal. */
static int open_with_options(AVCodecContext *c, const AVCodec *codec, AVDictionary **opts)
{
    AVDictionary *asked = NULL;
    /* avcodec_open2 removes every option it consumed from opts, so a copy of the full set is
       needed to tell taken options from refused ones afterwards. */
    av_dict_copy(&asked, *opts, 0);
    int ret = avcodec_open2(c, codec, opts);
    if (ret == 0) {
        const AVDictionaryEntry *e = NULL;
        while ((e = av_dict_get(asked, "", e, AV_DICT_IGNORE_SUFFIX)) != NULL) {
            /* Still present after opening means the encoder did not use it. */
            if (av_dict_get(*opts, e->key, NULL, 0) != NULL) {
                vidmill_log(LIBLOG_WARNING, "[0x%08x] Set %s = %s failed", vidmill_thread_tag(),
                            e->key, e->value);
            } else {
                vidmill_log(LIBLOG_INFO, "[0x%08x] Set %s = %s successfully", vidmill_thread_tag(),
                            e->key, e->value);
            }
        }
    }
    av_dict_free(&asked);
    /* opts is freed whether opening succeeded or not; the caller's dictionary is always consumed. */
    av_dict_free(opts);
    return ret;
}

static int open_hardware(struct vidmill_encoder *enc, const struct hardware_candidate *hw,
                         AVBufferRef *device, const struct vidmill_settings *s)
{
    const AVCodec *codec = avcodec_find_encoder_by_name(hw->encoder);
    AVCodecContext *c = avcodec_alloc_context3(codec);
    if (c == NULL) {
        return AVERROR(ENOMEM);
    }
    apply_common(c, s);
    /* The context takes its own reference; the caller keeps and releases its own. */
    c->hw_device_ctx = av_buffer_ref(device);
    int ret = 0;
    if (hw->needsUpload) {
        /* VAAPI frames live on the device: a pool of surfaces at the aligned size, filled from
           NV12 by upload in vidmill_encoder_encode. */
        AVBufferRef *frames = av_hwframe_ctx_alloc(device);
        if (frames == NULL) {
            ret = AVERROR(ENOMEM);
        } else {
            AVHWFramesContext *fc = (AVHWFramesContext *)frames->data;
            fc->format = AV_PIX_FMT_VAAPI;
            fc->sw_format = AV_PIX_FMT_NV12;
            fc->width = s->width;
            fc->height = s->height;
            fc->initial_pool_size = 4;
            ret = av_hwframe_ctx_init(frames);
            if (ret == 0) {
                c->hw_frames_ctx = av_buffer_ref(frames);
                c->pix_fmt = AV_PIX_FMT_VAAPI;
            }
            /* Only the local reference is dropped; the context holds its own when init succeeded. */
            av_buffer_unref(&frames);
        }
    } else {
        c->pix_fmt = AV_PIX_FMT_NV12;
    }
    if (ret == 0) {
        AVDictionary *opts = NULL;
        /* Main profile overrides the candidate's own profile name. */
        av_dict_set(&opts, "profile", s->profile == VIDMILL_PROFILE_MAIN ? "main" : hw->profile, 0);
        /* Options are taken two at a time up to the NULL after the last value. */
        for (int i = 0; hw->options[i] != NULL; i += 2) {
            av_dict_set(&opts, hw->options[i], hw->options[i + 1], 0);
        }
        ret = open_with_options(c, codec, &opts);
    }
    if (ret < 0) {
        vidmill_log(LIBLOG_WARNING, "[0x%08x] ActivateObject failed. %08x", vidmill_thread_tag(),
                    (unsigned)ret);
        avcodec_free_context(&c);
        return ret;
    }
    /* A non-NULL upload frame is what later tells vidmill_encoder_encode to copy input onto a
       hardware surface. */
    if (hw->needsUpload) {
        enc->upload = av_frame_alloc();
        if (enc->upload == NULL) {
            avcodec_free_context(&c);
            return AVERROR(ENOMEM);
        }
    }
    enc->codec = c;
    /* The encoder keeps its own device reference, because try_hardware releases every reference it
       created. */
    enc->device = av_buffer_ref(device);
    enc->hardware = 1;
    return 0;
}

/* The hardware pass: every compiled-in hardware encoder whose device opens counts as found;
   they are opened in order until one works. */
static int try_hardware(struct vidmill_encoder *enc, const struct vidmill_settings *s)
{
    /* Indexed like hardware_candidates; entries stay NULL for encoders that are absent or whose
       device failed. */
    AVBufferRef *devices[HARDWARE_COUNT] = {NULL};
    int found = 0;
    for (size_t i = 0; i < HARDWARE_COUNT; i++) {
        const struct hardware_candidate *hw = &hardware_candidates[i];
        if (avcodec_find_encoder_by_name(hw->encoder) == NULL) {
            continue;
        }
        if (hw->device == AV_HWDEVICE_TYPE_VAAPI && !render_node_exists()) {
            continue;
        }
        if (av_hwdevice_ctx_create(&devices[i], hw->device, NULL, NULL, 0) == 0) {
            found++;
        }
    }
    if (found == 0) {
        vidmill_log(LIBLOG_INFO, "[0x%08x] Found no devices.", vidmill_thread_tag());
        return -1;
    }
    vidmill_log(LIBLOG_INFO, "[0x%08x] Found %d devices: %s", vidmill_thread_tag(), found,
                "Hardware Encoder");
    int ret = -1;
    for (size_t i = 0; i < HARDWARE_COUNT; i++) {
        /* Once one has opened, ret is 0 and the remaining devices are only released. */
        if (devices[i] != NULL && ret < 0) {
            ret = open_hardware(enc, &hardware_candidates[i], devices[i], s);
            if (ret == 0) {
                vidmill_log(LIBLOG_INFO, "[0x%08x] Using %s", vidmill_thread_tag(),
                            hardware_candidates[i].encoder);
            }
        }
        /* Released for every candidate, including the one in use, which open_hardware referenced
           separately. */
        av_buffer_unref(&devices[i]);
    }
    /* When every open fails, this is the error of the last candidate tried. */
    return ret;
}

static int try_software(struct vidmill_encoder *enc, const struct vidmill_settings *s)
{
    const AVCodec *codec = avcodec_find_encoder_by_name("libx264");
    if (codec == NULL) {
        vidmill_log(LIBLOG_ERROR, "[0x%08x] Found no devices.", vidmill_thread_tag());
        return -1;
    }
    vidmill_log(LIBLOG_INFO, "[0x%08x] Found %d devices: %s", vidmill_thread_tag(), 1,
                "Software Encoder");
    AVCodecContext *c = avcodec_alloc_context3(codec);
    if (c == NULL) {
        return AVERROR(ENOMEM);
    }
    apply_common(c, s);
    /* libx264 takes the NV12 buffer in system memory as it is. */
    c->pix_fmt = AV_PIX_FMT_NV12;
    /* Global headers put SPS and PPS in extradata for mfavc_configure_frame; repeat-headers keeps
       them in front of every key frame as well, so a receiver can join at any key frame. */
    c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary *opts = NULL;
    av_dict_set(&opts, "preset", software_preset(s->effort, s->qualityVsSpeed), 0);
    av_dict_set(&opts, "tune", "zerolatency", 0);
    /* The fast presets turn CABAC off, which main profile is for: it is turned on again. */
    int main = s->profile == VIDMILL_PROFILE_MAIN;
    av_dict_set(&opts, "profile", main ? "main" : "baseline", 0);
    av_dict_set(&opts, "x264-params", main ? "repeat-headers=1:cabac=1" : "repeat-headers=1", 0);
    int ret = open_with_options(c, codec, &opts);
    if (ret < 0) {
        vidmill_log(LIBLOG_ERROR, "[0x%08x] ActivateObject failed. %08x", vidmill_thread_tag(),
                    (unsigned)ret);
        avcodec_free_context(&c);
        return ret;
    }
    /* Rate control follows the caller's bit rate; the quality level that goes with it is only
       reported. */
    vidmill_log(LIBLOG_INFO, "[0x%08x] Quality level %d", vidmill_thread_tag(), s->qualityLevel);
    enc->codec = c;
    enc->hardware = 0;
    /* The header is kept only if it fits; otherwise headerLength stays 0 from the memset in
       vidmill_encoder_open. */
    if (c->extradata_size > 0 && (size_t)c->extradata_size <= sizeof enc->header) {
        memcpy(enc->header, c->extradata, (size_t)c->extradata_size);
        enc->headerLength = c->extradata_size;
    }
    return 0;
}

size_t vidmill_encoder_input_size(const struct vidmill_encoder *enc)
{
    /* NV12 is a full luma plane plus an interleaved chroma plane of half its size: 1376 x 768
       gives 1,056,768 + 528,384 = 1,585,152 bytes. */
    return (size_t)enc->codedWidth * (size_t)enc->codedHeight * 3 / 2;
}

/* Points enc->input at a new contiguous NV12 buffer. */
static int new_input_buffer(struct vidmill_encoder *enc)
{
    AVFrame *f = enc->input;
    /* The old buffer may still be referenced by the encoder; dropping the frame's reference leaves
       it to the encoder. */
    av_buffer_unref(&f->buf[0]);
    /* FFmpeg input buffers need the extra padding bytes past the data. */
    f->buf[0] = av_buffer_alloc(vidmill_encoder_input_size(enc) + AV_INPUT_BUFFER_PADDING_SIZE);
    if (f->buf[0] == NULL) {
        return AVERROR(ENOMEM);
    }
    f->data[0] = f->buf[0]->data;
    /* Chroma follows luma in the same buffer; both strides are the coded width, since NV12 chroma
       pairs U and V bytes over half the width. */
    f->data[1] = f->buf[0]->data + (size_t)enc->codedWidth * (size_t)enc->codedHeight;
    f->linesize[0] = enc->codedWidth;
    f->linesize[1] = enc->codedWidth;
    return 0;
}

int vidmill_encoder_open(struct vidmill_encoder *enc, int choice,
                         const struct vidmill_settings *settings)
{
    /* Zeroing makes every pointer NULL, so vidmill_encoder_close can run on a partly opened
       encoder. */
    memset(enc, 0, sizeof *enc);
    int ret = -1;
    /* Choice 0 tries hardware first, 1 goes straight to software, and any other value leaves ret
       at -1, so opening fails. */
    if (choice == 0) {
        ret = try_hardware(enc, settings);
    }
    if (ret < 0 && (choice == 0 || choice == 1)) {
        ret = try_software(enc, settings);
    }
    if (ret < 0) {
        return ret;
    }
    enc->input = av_frame_alloc();
    enc->packet = av_packet_alloc();
    if (enc->input == NULL || enc->packet == NULL) {
        /* close does not free the input frame, so it is freed here separately. */
        vidmill_encoder_close(enc);
        vidmill_encoder_free_input(enc);
        return AVERROR(ENOMEM);
    }
    enc->input->format = AV_PIX_FMT_NV12;
    /* The buffer is laid out at the coded (aligned) size, while the frame reports the visible size
       the context was set to. */
    enc->codedWidth = settings->width;
    enc->codedHeight = settings->height;
    enc->input->width = settings->visibleWidth;
    enc->input->height = settings->visibleHeight;
    ret = new_input_buffer(enc);
    if (ret < 0) {
        vidmill_encoder_close(enc);
        vidmill_encoder_free_input(enc);
    }
    return ret;
}

uint8_t *vidmill_encoder_input_buffer(struct vidmill_encoder *enc)
{
    /* After avcodec_send_frame the encoder may still hold a reference to this buffer; a fresh one
       keeps the next image from overwriting a picture still being encoded. */
    if (!av_buffer_is_writable(enc->input->buf[0]) && new_input_buffer(enc) < 0) {
        return NULL;
    }
    return enc->input->data[0];
}

/* Takes one packet from the encoder into out: its length, 0 for none, negative on failure. */
static int receive(struct vidmill_encoder *enc, uint8_t *out, size_t outSize)
{
    int ret = avcodec_receive_packet(enc->codec, enc->packet);
    /* No packet yet is not an error: the caller sees 0 bytes. */
    if (ret == AVERROR(EAGAIN)) {
        return 0;
    }
    if (ret < 0) {
        vidmill_log(LIBLOG_ERROR, "[0x%08x] ProcessOutput failed. %08x", vidmill_thread_tag(),
                    (unsigned)ret);
        return ret;
    }
    int size = enc->packet->size;
    /* A packet too large for out is dropped with ENOSPC; it is unreferenced either way. */
    if ((size_t)size > outSize) {
        vidmill_log(LIBLOG_ERROR, "[0x%08x] Output of %d bytes does not fit the buffer",
                    vidmill_thread_tag(), size);
        size = AVERROR(ENOSPC);
    } else {
        memcpy(out, enc->packet->data, (size_t)size);
    }
    /* Unreferencing lets the same packet be reused on the next receive. */
    av_packet_unref(enc->packet);
    return size;
}

int vidmill_encoder_encode(struct vidmill_encoder *enc, uint8_t *out, size_t outSize)
{
    AVFrame *frame = enc->input;
    /* pts counts frames from 0, matching the time base of one frame. */
    frame->pts = enc->nextPts++;
    frame->pict_type = enc->keyFrameWanted ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    frame->key_frame = enc->keyFrameWanted;
    enc->keyFrameWanted = 0;
    if (enc->upload != NULL) {
        /* The previous surface goes back to the pool before a new one is taken. */
        av_frame_unref(enc->upload);
        int ret = av_hwframe_get_buffer(enc->codec->hw_frames_ctx, enc->upload, 0);
        if (ret == 0) {
            ret = av_hwframe_transfer_data(enc->upload, frame, 0);
        }
        if (ret < 0) {
            vidmill_log(LIBLOG_ERROR, "[0x%08x] Upload to the encoder failed. %08x",
                        vidmill_thread_tag(), (unsigned)ret);
            return ret;
        }
        /* The uploaded surface carries the frame's timing and key-frame request, since transfer
           copies only the pixels. */
        enc->upload->pts = frame->pts;
        enc->upload->pict_type = frame->pict_type;
        enc->upload->key_frame = frame->key_frame;
        frame = enc->upload;
    }

    int got = 0;
    int ret = avcodec_send_frame(enc->codec, frame);
    /* On EAGAIN one packet is taken first, then the same frame is sent again. */
    if (ret == AVERROR(EAGAIN)) {
        /* The encoder wants its output taken before it accepts more input. */
        got = receive(enc, out, outSize);
        if (got < 0) {
            return got;
        }
        ret = avcodec_send_frame(enc->codec, frame);
    }
    if (ret < 0) {
        vidmill_log(LIBLOG_ERROR, "[0x%08x] ProcessInput failed. %08x", vidmill_thread_tag(),
                    (unsigned)ret);
        return ret;
    }
    /* At most one packet leaves per call; if one was already taken before the second send, the
       next call collects any further packet. */
    if (got == 0) {
        got = receive(enc, out, outSize);
    }
    return got;
}

/* Safe to call twice: the free functions set the pointers to NULL, so a second call does nothing
   but reset headerLength. */
void vidmill_encoder_close(struct vidmill_encoder *enc)
{
    if (enc->codec != NULL) {
        avcodec_free_context(&enc->codec);
        vidmill_log(LIBLOG_INFO, "[0x%08x] Release encoder", vidmill_thread_tag());
    }
    if (enc->device != NULL) {
        av_buffer_unref(&enc->device);
        vidmill_log(LIBLOG_INFO, "[0x%08x] Release device", vidmill_thread_tag());
    }
    if (enc->upload != NULL) {
        av_frame_free(&enc->upload);
        vidmill_log(LIBLOG_INFO, "[0x%08x] Release upload surface", vidmill_thread_tag());
    }
    if (enc->packet != NULL) {
        av_packet_free(&enc->packet);
        vidmill_log(LIBLOG_INFO, "[0x%08x] Release output sample", vidmill_thread_tag());
    }
    enc->headerLength = 0;
}

void vidmill_encoder_free_input(struct vidmill_encoder *enc)
{
    /* The input frame is freed apart from the codec so that error paths in vidmill_encoder_open
       can release both in order. */
    av_frame_free(&enc->input);
}
