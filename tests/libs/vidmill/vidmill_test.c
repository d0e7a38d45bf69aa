/* Tests of the H.264 encoder library through its exported functions. Everything it produces is
   decoded with libavcodec's own H.264 decoder and compared with the input pictures; the
   configuration file, argument errors and log lines are checked as well. */
#include "checks.h"
#include "vidmill.h"

#include <libavcodec/avcodec.h>
#include <libavutil/log.h>

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

/* FRAMES also sizes decoded.key_frames and the array of kept pictures. */
#define FRAMES 30
#define BIT_RATE 4000000
#define FRAME_RATE 30

/* Filled in by main: a fresh mkdtemp directory, and the log and configuration file paths inside
   it. */
static char tmp_dir[64];
static char log_path[128];
static char config_path[128];

/* The whole log is read anew on each call, so a match may come from any init since the log was
   last unlinked. */
static int log_contains(const char *text)
{
    char *log = read_text(log_path);
    int found = strstr(log, text) != NULL;
    free(log);
    return found;
}

/* Opened with "w", so each call replaces the whole configuration file. */
static void write_config(const char *text)
{
    FILE *f = fopen(config_path, "w");
    fputs(text, f);
    fclose(f);
}

/* A moving test pattern: colour gradients that scroll with the frame number, a bright box that
   moves across and fine stripes. BGRA, rows top to bottom. */
static void make_picture(uint8_t *img, int w, int h, int n)
{
    /* The box's top-left corner moves by 23 and 11 pixels per frame. The "> 1 ? : 1" guard keeps
       the modulus positive for pictures no more than 121 pixels wide or 91 high. */
    int bx = (n * 23) % (w - 120 > 1 ? w - 120 : 1), by = (n * 11) % (h - 90 > 1 ? h - 90 : 1);
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            uint8_t *p = img + ((size_t)y * (size_t)w + (size_t)x) * 4;
            /* The & 255 wraps each gradient, so the colours scroll without clipping as n grows. */
            int r = (x * 255 / w + n * 4) & 255;
            int g = (y * 255 / h + n * 2) & 255;
            int b = ((x + y) * 255 / (w + h) + 128 - n * 3) & 255;
            /* The 120x90 box is drawn over the stripe band where the two overlap. */
            if (x >= bx && x < bx + 120 && y >= by && y < by + 90) {
                r = 240, g = 230, b = 40;
            } else if (y >= h / 2 && y < h / 2 + 40) {
                /* Grey stripes 8 pixels wide, 40 rows high, moving 3 pixels per frame. */
                int v = ((x + n * 3) / 8) % 2 ? 200 : 50;
                r = g = b = v;
            }
            p[0] = (uint8_t)b;
            p[1] = (uint8_t)g;
            p[2] = (uint8_t)r;
            p[3] = 255;
        }
    }
}

/* Luma and chroma of a BGRA pixel, BT.601 limited range. */
static double luma(const uint8_t *p)
{
    /* White (255, 255, 255) gives 16 + 219 = 235 and black gives 16, the ends of the limited luma
       range. */
    return 16.0 + (65.481 * p[2] + 128.553 * p[1] + 24.966 * p[0]) / 255.0;
}

static double chroma_u(const uint8_t *p)
{
    return 128.0 + (-37.797 * p[2] - 74.203 * p[1] + 112.0 * p[0]) / 255.0;
}

static double chroma_v(const uint8_t *p)
{
    return 128.0 + (112.0 * p[2] - 93.786 * p[1] - 18.214 * p[0]) / 255.0;
}

static double psnr(double squared_error, double count)
{
    double mse = squared_error / count;
    /* A zero error would need log10 of infinity, so it is reported as 99 dB. An MSE of 1 gives
       about 48.13 dB. */
    return mse <= 0.0 ? 99.0 : 10.0 * log10(255.0 * 255.0 / mse);
}

/* Error of a decoded frame against the picture over the picture's own width x height. */
static void compare(const AVFrame *f, const uint8_t *img, int w, int h, double *y_err,
                    double *c_err)
{
    /* Only the w x h picture area is compared, so the aligned padding and the decoder's linesize
       stride are ignored. */
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            double d = f->data[0][(size_t)y * (size_t)f->linesize[0] + (size_t)x] -
                       luma(img + ((size_t)y * (size_t)w + (size_t)x) * 4);
            *y_err += d * d;
        }
    }
    /* Only whole 2x2 blocks are compared; with an odd w or h the last column or row of chroma is
       skipped. Each block's reference is the mean chroma of its four pixels. */
    for (int y = 0; y + 1 < h; y += 2) {
        for (int x = 0; x + 1 < w; x += 2) {
            double u = 0, v = 0;
            for (int k = 0; k < 4; k++) {
                const uint8_t *p =
                    img + ((size_t)(y + k / 2) * (size_t)w + (size_t)(x + k % 2)) * 4;
                u += chroma_u(p) / 4;
                v += chroma_v(p) / 4;
            }
            double du = f->data[1][(size_t)(y / 2) * (size_t)f->linesize[1] + (size_t)(x / 2)] - u;
            double dv = f->data[2][(size_t)(y / 2) * (size_t)f->linesize[2] + (size_t)(x / 2)] - v;
            *c_err += du * du + dv * dv;
        }
    }
}

/* NAL unit types in an Annex B buffer, in order; returns their number. */
static int nal_types(const uint8_t *p, int n, int *types, int max)
{
    int count = 0;
    /* Only the 3-byte pattern 00 00 01 is matched. A 4-byte start code is found one byte later, at
       its last three bytes. */
    for (int i = 0; i + 3 < n && count < max; i++) {
        if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1) {
            types[count++] = p[i + 3] & 0x1F;
            /* Skips the "00 01", so the loop's i++ resumes right after the start code. For
               example, 00 00 01 67 records type 0x67 & 0x1F = 7 (SPS). */
            i += 2;
        }
    }
    return count;
}

/* Copies an Annex B access unit without its SPS, PPS and SEI units; returns the new length. */
static int strip_parameter_sets(const uint8_t *p, int n, uint8_t *out)
{
    /* keep starts at 0, so any bytes before the first start code are dropped. Each unit runs from
       its own start code up to the next one. */
    int len = 0, start = -1, keep = 0;
    for (int i = 0; i <= n; i++) {
        int at_code = i + 3 < n && p[i] == 0 && p[i + 1] == 0 &&
                      (p[i + 2] == 1 || (p[i + 2] == 0 && p[i + 3] == 1));
        /* i == n closes the last unit, which has no following start code. */
        if (at_code || i == n) {
            if (start >= 0 && keep) {
                memcpy(out + len, p + start, (size_t)(i - start));
                len += i - start;
            }
            if (i == n) {
                break;
            }
            int code = p[i + 2] == 1 ? 3 : 4;
            int type = p[i + code] & 0x1F;
            /* Types 6, 7 and 8 are SEI, SPS and PPS; every other unit is kept with its start code. */
            keep = type != 6 && type != 7 && type != 8;
            start = i;
            i += code - 1;
        }
    }
    return len;
}

/* Results of one encode-and-decode run: frames counts the decoded frames, key_frames lists the
   indices of key frames up to FRAMES of them, and y_err and c_err sum the squared errors of luma
   and of both chroma planes. */
struct decoded
{
    int frames;
    int width, height;
    int profile;
    int key_frames[FRAMES];
    int key_count;
    int b_frames;
    double y_err, c_err;
};

/* Encodes FRAMES pictures of w x h with handle and decodes each access unit as it comes.
   With header, the decoder gets only that as its parameter sets: SPS, PPS and SEI are removed
   from the stream. */
static void encode_and_decode(mfavc_handle *handle, int w, int h, const uint8_t *header,
                              int header_len, struct decoded *d)
{
    memset(d, 0, sizeof *d);
    int aw = 0, ah = 0;
    CHECK(mfavc_set_resolution(w, h, &aw, &ah) == 0);
    /* The buffer for one encoded picture is sized at 4 bytes per aligned pixel, as large as the
       padded BGRA picture. */
    size_t out_size = (size_t)aw * (size_t)ah * 4;
    uint8_t *img = malloc((size_t)w * (size_t)h * 4);
    uint8_t *out = malloc(out_size);
    uint8_t *stripped = malloc(out_size);

    const AVCodec *dec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext *c = avcodec_alloc_context3(dec);
    if (header != NULL) {
        /* libavcodec wants extradata followed by AV_INPUT_BUFFER_PADDING_SIZE zero bytes, which
           av_mallocz provides. */
        c->extradata = av_mallocz((size_t)header_len + AV_INPUT_BUFFER_PADDING_SIZE);
        memcpy(c->extradata, header, (size_t)header_len);
        c->extradata_size = header_len;
    }
    c->thread_count = 1;
    CHECK(avcodec_open2(c, dec, NULL) == 0);
    AVPacket *pkt = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    /* The pictures are kept until the end because a decoded frame may arrive after later packets,
       and it is matched to its picture by output index. */
    uint8_t **pictures = calloc(FRAMES, sizeof *pictures);

    /* The extra pass with n == FRAMES sends a NULL packet, which drains any frames the decoder
       still holds. */
    for (int n = 0; n <= FRAMES; n++) {
        if (n < FRAMES) {
            pictures[n] = malloc((size_t)w * (size_t)h * 4);
            make_picture(pictures[n], w, h, n);
            int len = mfavc_encode_data(handle, pictures[n], 0, 0, out);
            /* Real-time settings: every picture comes straight out as one access unit. */
            CHECK(len > 0);
            if (len <= 0) {
                continue;
            }
            int types[64];
            int nt = nal_types(out, len, types, 64);
            /* Every access unit must start with a start code's zero bytes. */
            CHECK(nt > 0 && out[0] == 0 && out[1] == 0);
            int slices = 0;
            for (int i = 0; i < nt; i++) {
                /* Types 1 and 5 are non-IDR and IDR slices; each access unit must carry at least
                   one. */
                slices += types[i] == 1 || types[i] == 5;
            }
            CHECK(slices > 0);
            if (header != NULL) {
                len = strip_parameter_sets(out, len, stripped);
            } else {
                memcpy(stripped, out, (size_t)len);
            }
            av_new_packet(pkt, len);
            memcpy(pkt->data, stripped, (size_t)len);
            CHECK(avcodec_send_packet(c, pkt) == 0);
            av_packet_unref(pkt);
        } else {
            avcodec_send_packet(c, NULL);
        }
        /* Takes every frame ready after each packet, so the output index i follows decode order
           without gaps. */
        while (avcodec_receive_frame(c, frame) == 0) {
            int i = d->frames++;
            d->width = frame->width;
            d->height = frame->height;
            if (frame->key_frame && d->key_count < FRAMES) {
                d->key_frames[d->key_count++] = i;
            }
            d->b_frames += frame->pict_type == AV_PICTURE_TYPE_B;
            /* compare reads three 4:2:0 planes, so frames in another format are counted but not
               compared. */
            if (i < FRAMES && frame->format == AV_PIX_FMT_YUV420P) {
                compare(frame, pictures[i], w, h, &d->y_err, &d->c_err);
            }
            av_frame_unref(frame);
        }
    }
    d->profile = c->profile;
    for (int n = 0; n < FRAMES; n++) {
        free(pictures[n]);
    }
    free(pictures);
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&c);
    free(stripped);
    free(out);
    free(img);
}

/* Aligned sizes, as test_arguments checks: 1366 -> 1376 and 1080 -> 1088. 633x351 decodes as
   634x352. */
static void test_stream(void)
{
    /* The stream is coded at the aligned size, and its header crops it back to the picture's
       own size (to even, the unit of cropping with 4:2:0 chroma): decoders show no padding. */
    static const struct
    {
        int w, h, dw, dh;
    } sizes[] = {
        {1366, 768, 1366, 768},   /* padded at the right */
        {1920, 1080, 1920, 1080}, /* padded below */
        {630, 350, 630, 350},     /* both */
        {640, 352, 640, 352},     /* already aligned */
        {633, 351, 634, 352},     /* odd: one column and one row of padding stay */
    };
    for (size_t k = 0; k < sizeof sizes / sizeof sizes[0]; k++) {
        int w = sizes[k].w, h = sizes[k].h;
        int32_t choice = 0;
        /* choice 0 lets the library pick the encoder; it writes back which one it used, 0 or 1. */
        mfavc_handle *handle = mfavc_encoder_init(w, h, &choice, BIT_RATE, FRAME_RATE);
        CHECK(handle != NULL);
        if (handle == NULL) {
            continue;
        }
        /* Without a GPU the hardware pass finds nothing and the software encoder takes over. */
        CHECK(choice == 0 || choice == 1);
        if (access("/dev/dri", F_OK) != 0 && access("/dev/nvidia0", F_OK) != 0) {
            CHECK(choice == 1);
        }
        struct decoded d;
        encode_and_decode(handle, w, h, NULL, 0, &d);
        CHECK(d.frames == FRAMES);
        CHECK(d.width == sizes[k].dw && d.height == sizes[k].dh);
        CHECK(d.profile == FF_PROFILE_H264_BASELINE ||
              d.profile == FF_PROFILE_H264_CONSTRAINED_BASELINE);
        CHECK(d.b_frames == 0);
        CHECK(d.key_count >= 1 && d.key_frames[0] == 0);
        /* Luma has w * h samples per frame; chroma has (w/2) * (h/2) in each of two planes. For
           1366x768 that is 1049088 luma samples per frame. */
        double y = psnr(d.y_err, (double)w * h * FRAMES);
        double c = psnr(d.c_err, (double)(w / 2) * (h / 2) * 2 * FRAMES);
        printf("%dx%d: luma PSNR %.2f dB, chroma PSNR %.2f dB\n", w, h, y, c);
        CHECK(y >= 30.0);
        CHECK(c >= 30.0);
        CHECK(mfavc_encoder_release(handle) == 0);
    }
}

/* The sequence header alone, given to the decoder as its parameter sets, decodes a stream from
   which every in-band SPS, PPS and SEI has been removed. */
static void test_header(void)
{
    const int w = 1366, h = 768;
    /* choice 1 asks for the software encoder, and the check below expects it to be kept. */
    int32_t choice = 1;
    mfavc_handle *handle = mfavc_encoder_init(w, h, &choice, BIT_RATE, FRAME_RATE);
    CHECK(handle != NULL && choice == 1);
    if (handle == NULL) {
        return;
    }
    uint8_t header[VIDMILL_HEADER_SIZE + 16];
    /* The 0xEE fill past VIDMILL_HEADER_SIZE shows whether configure_frame wrote beyond that size. */
    memset(header, 0xEE, sizeof header);
    int32_t len = -1;
    CHECK(mfavc_configure_frame(handle, header, &len) == 0);
    CHECK(len > 8 && len <= VIDMILL_HEADER_SIZE);
    CHECK(header[VIDMILL_HEADER_SIZE] == 0xEE);
    int types[8];
    int nt = nal_types(header, len, types, 8);
    /* The header must be exactly an SPS followed by a PPS. */
    CHECK(nt == 2 && types[0] == 7 && types[1] == 8);

    struct decoded d;
    encode_and_decode(handle, w, h, header, len, &d);
    CHECK(d.frames == FRAMES);
    CHECK(d.width == 1366 && d.height == 768);
    CHECK(psnr(d.y_err, (double)w * h * FRAMES) >= 30.0);
    CHECK(mfavc_encoder_release(handle) == 0);
}

/* Settings from CODEC_CONFIG.INI. */
static void test_config(void)
{
    int32_t choice = 0;
    mfavc_handle *handle;

    /* Bit rate with blanks around "=" and a comment; GOP size; lines without "=", comments and
       an unknown key around them. */
    write_config("# mirroring overrides\n"
                 "\n"
                 "CODEC_CHOOSE_ADAPTIVEMODE\n"
                 "codec_bitrate_value = 5000000\n"
                 "  CODEC_BITRATE_VALUE \t=  3000000   # three megabit\r\n"
                 "CODEC_BITRATE_VALUE = 7000000\n"
                 "WINDOWS_ENCODER_GOPSIZE=10\n"
                 "CODEC_FRAMERATE_VALUE = 0\n"
                 "QUALITY_VS_SPEED_VALUE = -5\n");
    /* The log is removed first so the checks see only what this init writes. */
    unlink(log_path);
    handle = mfavc_encoder_init(320, 240, &choice, 1500000, 25);
    CHECK(handle != NULL);
    CHECK(log_contains("BR = 1500000, FR = 25, Resolution: 320 x 240\n"));
    CHECK(log_contains("Read Value = 3000000\n"));
    CHECK(log_contains("Read Value = 10\n"));
    /* Matching is case-sensitive, and the first CODEC_BITRATE_VALUE line wins, so 3000000 is used
       rather than 5000000 or 7000000. FR 25 and QVS 0 show that the 0 and -5 from the file are not
       taken. */
    CHECK(log_contains("BR = 3000000, FR = 25, GOP = 10, QVS = 0, iSsfotware = 0, "
                       "AdaptiveMode = 2, NumThread = 1\n"));
    if (handle != NULL) {
        struct decoded d;
        encode_and_decode(handle, 320, 240, NULL, 0, &d);
        /* A GOP of 10 over 30 frames gives key frames at 0, 10 and 20. */
        CHECK(d.key_count == 3 && d.key_frames[1] == 10 && d.key_frames[2] == 20);
        mfavc_encoder_release(handle);
    }

    /* CODEC_CHOOSE_SOFTWARE replaces the caller's choice. */
    static const struct
    {
        const char *config;
        int32_t entry;
        int ok;
        int32_t result;
    } choices[] = {
        {"CODEC_CHOOSE_SOFTWARE = 1\n", 0, 1, 1},
        {"CODEC_CHOOSE_SOFTWARE = 2\n", 0, 0, 0},
        {"CODEC_CHOOSE_SOFTWARE = 2\n", 1, 0, 1},
        {"CODEC_CHOOSE_SOFTWARE = 0\n", 1, 1, 1},
        {"CODEC_CHOOSE_SOFTWARE = 0\n", 2, 0, 2},
        {"", 3, 0, 3},
        {"", -1, 0, -1},
    };
    for (size_t k = 0; k < sizeof choices / sizeof choices[0]; k++) {
        write_config(choices[k].config);
        choice = choices[k].entry;
        handle = mfavc_encoder_init(320, 240, &choice, 2000000, 30);
        /* A value of 2 from the file is refused and leaves choice as the caller gave it. Caller
           values 2, 3 and -1 are refused too, unless the file replaces them with 1. */
        if ((handle != NULL) != choices[k].ok || choice != choices[k].result) {
            fprintf(stderr, "choice case %zu: handle %p, choice %d\n", k, (void *)handle,
                    (int)choice);
            failures++;
        }
        /* Also called for a failed init, where the handle is NULL and the result is ignored. */
        mfavc_encoder_release(handle);
    }
    CHECK(log_contains("] mft_Open failed\n"));
    unlink(config_path);
}

static void test_arguments(void)
{
    static const struct
    {
        int32_t w, h;
        int32_t result, aw, ah;
    } align[] = {
        {1366, 768, 0, 1376, 768}, {1920, 1080, 0, 1920, 1088}, {1, 1, 0, 32, 16},
        {32, 16, 0, 32, 16},       {33, 17, 0, 64, 32},         {1280, 720, 0, 1280, 720},
        {0, 768, -1, 0, 0},        {1366, 0, -1, 0, 0},         {-32, 16, -1, 0, 0},
    };
    /* Width is rounded up to a multiple of 32 and height to a multiple of 16. For example, 33x17
       -> 64x32 and 1 -> 32x16. A zero or negative size returns -1 and leaves both outputs at 0. */
    for (size_t k = 0; k < sizeof align / sizeof align[0]; k++) {
        int32_t aw = 0, ah = 0;
        int32_t r = mfavc_set_resolution(align[k].w, align[k].h, &aw, &ah);
        if (r != align[k].result || aw != align[k].aw || ah != align[k].ah) {
            fprintf(stderr, "alignment case %zu: %d, %d x %d\n", k, (int)r, (int)aw, (int)ah);
            failures++;
        }
    }
    int32_t aw;
    CHECK(mfavc_set_resolution(64, 64, &aw, NULL) == -1);

    /* Invalid creation arguments. */
    static const struct
    {
        int32_t w, h, br, fr;
    } bad[] = {{0, 240, 1000000, 30},    {320, 0, 1000000, 30},    {320, 240, 0, 30},
               {320, 240, 1000000, 0},   {-320, 240, 1000000, 30}, {320, 240, -1, 30},
               {320, 240, 1000000, -30}, {40000, 240, 1000000, 30}};
    /* The log is cleared so the "Invalid parameter" check comes only from these refused inits. */
    unlink(log_path);
    for (size_t k = 0; k < sizeof bad / sizeof bad[0]; k++) {
        int32_t choice = 1;
        CHECK(mfavc_encoder_init(bad[k].w, bad[k].h, &choice, bad[k].br, bad[k].fr) == NULL);
    }
    CHECK(mfavc_encoder_init(320, 240, NULL, 1000000, 30) == NULL);
    CHECK(log_contains("Invalid parameter\n"));

    uint8_t header[VIDMILL_HEADER_SIZE];
    int32_t len;
    uint8_t *img = calloc(320 * 240, 4);
    uint8_t *out = malloc(320 * 240 * 4);
    CHECK(mfavc_configure_frame(NULL, header, &len) == VIDMILL_EINVAL);
    CHECK(mfavc_encode_data(NULL, img, 0, 0, out) == -1);
    CHECK(mfavc_encoder_release(NULL) == VIDMILL_EINVAL);

    int32_t choice = 1;
    mfavc_handle *handle = mfavc_encoder_init(320, 240, &choice, 1000000, 30);
    CHECK(handle != NULL);
    CHECK(mfavc_configure_frame(handle, NULL, &len) == VIDMILL_EINVAL);
    CHECK(mfavc_configure_frame(handle, header, NULL) == VIDMILL_EINVAL);
    CHECK(mfavc_encode_data(handle, NULL, 0, 0, out) == -1);
    CHECK(mfavc_encode_data(handle, img, 0, 0, NULL) == -1);
    /* Nonzero third and fourth arguments, even a negative one, still yield an encoded picture. */
    CHECK(mfavc_encode_data(handle, img, 7, -7, out) > 0);

    /* A released handle is refused by every call instead of being used after it was freed. */
    CHECK(mfavc_encoder_release(handle) == 0);
    CHECK(mfavc_encode_data(handle, img, 0, 0, out) == -1);
    CHECK(mfavc_configure_frame(handle, header, &len) == VIDMILL_EINVAL);
    CHECK(mfavc_encoder_release(handle) == VIDMILL_EINVAL);
    free(img);
    free(out);
}

/* The profile the SPS of unit says (its profile_idc), or -1 without an SPS. */
static int sps_profile(const uint8_t *p, int n)
{
    /* The byte after the SPS unit's header byte is profile_idc. Only 3-byte start codes are
       matched, as in nal_types. */
    for (int i = 0; i + 4 < n; i++) {
        if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1 && (p[i + 3] & 0x1F) == 7) {
            return p[i + 4];
        }
    }
    return -1;
}

/* Profile and effort chosen by the caller, and a key frame on request. */
static void test_options(void)
{
    const int w = 320, h = 240;
    uint8_t *img = malloc((size_t)w * h * 4);
    uint8_t *out = malloc((size_t)w * h * 4);
    int32_t choice = 1;
    /* H.264 profile_idc: 66 baseline, 77 main. */
    static const struct
    {
        int profile, effort, idc;
    } cases[] = {{VIDMILL_PROFILE_BASELINE, VIDMILL_EFFORT_LEAST, 66},
                 {VIDMILL_PROFILE_MAIN, VIDMILL_EFFORT_LEAST, 77},
                 {VIDMILL_PROFILE_MAIN, VIDMILL_EFFORT_MEDIUM, 77},
                 {VIDMILL_PROFILE_BASELINE, VIDMILL_EFFORT_LOW, 66}};
    for (size_t c = 0; c < sizeof cases / sizeof cases[0]; c++) {
        mfavc_handle *handle =
            mfavc_encoder_init_ex(w, h, &choice, 1000000, 30, cases[c].profile, cases[c].effort);
        CHECK(handle != NULL);
        int types[64];
        for (int n = 0; n < 8; n++) {
            make_picture(img, w, h, n);
            /* The key frame is requested just before picture 5 is encoded, so exactly pictures 0
               and 5 must hold an IDR slice (type 5). */
            if (n == 5) {
                CHECK(mfavc_request_key_frame(handle) == 0);
            }
            int len = mfavc_encode_data(handle, img, 0, 0, out);
            CHECK(len > 0);
            int count = nal_types(out, len, types, 64);
            int idr = 0;
            for (int k = 0; k < count; k++) {
                idr |= types[k] == 5;
            }
            /* The first picture and the one asked for are key frames with their SPS. */
            CHECK(idr == (n == 0 || n == 5));
            if (idr) {
                CHECK(sps_profile(out, len) == cases[c].idc);
            }
        }
        CHECK(mfavc_encoder_release(handle) == 0);
        CHECK(mfavc_request_key_frame(handle) == VIDMILL_EINVAL);
    }
    /* Profile 2, and effort 3 or -1, are outside what init_ex accepts. */
    CHECK(mfavc_encoder_init_ex(w, h, &choice, 1000000, 30, 2, 0) == NULL);
    CHECK(mfavc_encoder_init_ex(w, h, &choice, 1000000, 30, 0, 3) == NULL);
    CHECK(mfavc_encoder_init_ex(w, h, &choice, 1000000, 30, 0, -1) == NULL);
    CHECK(mfavc_request_key_frame(NULL) == VIDMILL_EINVAL);
    free(img);
    free(out);
}

static void test_log_lines(void)
{
    unlink(log_path);
    int32_t choice = 0;
    mfavc_handle *handle = mfavc_encoder_init(1366, 768, &choice, 4000000, 30);
    CHECK(handle != NULL);
    uint8_t header[VIDMILL_HEADER_SIZE];
    int32_t len;
    CHECK(mfavc_configure_frame(handle, header, &len) == 0);
    mfavc_encoder_release(handle);

    char *log = read_text(log_path);
    static const char *const lines[] = {
        "INFO USER Ready to initialize the encoder resource: Build ID ",
        "INFO USER BR = 4000000, FR = 30, Resolution: 1366 x 768\n",
        "INFO USER BR = 4000000, FR = 30, GOP = 150, QVS = 0, iSsfotware = 0, AdaptiveMode = 2, "
        "NumThread = 1\n",
        "] Resolution ratio: (1366 x 768)->(1376 x 768)\n",
        "] Found 1 devices: Software Encoder\n",
        "] Initialize encoder resource successfully\n",
        "] Configure FrameSize: ",
        "] Close mf\n",
        "] Close rgb\n",
        "] Free dst\n",
        "] Free yuv\n",
        "] Free handle\n",
    };
    /* Each line is searched for from where the one before it was found, so the lines must appear
       in this order. */
    const char *at = log;
    for (size_t k = 0; k < sizeof lines / sizeof lines[0]; k++) {
        const char *found = strstr(at, lines[k]);
        if (found == NULL) {
            fprintf(stderr, "log line missing or out of order: %s\n", lines[k]);
            failures++;
        } else {
            at = found;
        }
    }
    CHECK(strstr(log, "Invalid parameter") == NULL);
    free(log);

    /* Without TMP the log and the configuration come from TEMP. */
    char sub[128], sub_log[160];
    snprintf(sub, sizeof sub, "%s/temp", tmp_dir);
    snprintf(sub_log, sizeof sub_log, "%s/VEViderod.log", sub);
    CHECK(mkdir(sub, 0700) == 0);
    unsetenv("TMP");
    setenv("TEMP", sub, 1);
    /* All-zero arguments make init fail, which writes "Invalid parameter" to the log under TEMP. */
    CHECK(mfavc_encoder_init(0, 0, &choice, 0, 0) == NULL);
    log = read_text(sub_log);
    CHECK(strstr(log, "Invalid parameter\n") != NULL);
    free(log);
    /* TMP is restored and TEMP cleared so later groups use tmp_dir again. */
    setenv("TMP", tmp_dir, 1);
    unsetenv("TEMP");
    unlink(sub_log);
    rmdir(sub);
}

int main(int argc, char **argv)
{
    static const char *const groups[] = {"stream", "header",  "config", "arguments",
                                         "log",    "options", NULL};
    /* test_group returns the group named on the command line, or "all". */
    const char *which = test_group(argc, argv, groups);
    snprintf(tmp_dir, sizeof tmp_dir, "/tmp/vidmill_test.XXXXXX");
    if (mkdtemp(tmp_dir) == NULL) {
        perror("mkdtemp");
        return 1;
    }
    /* TMP points the log and CODEC_CONFIG.INI at the fresh directory. TEMP and LOG_LEVEL are
       cleared so the run does not depend on the caller's environment. */
    setenv("TMP", tmp_dir, 1);
    unsetenv("TEMP");
    unsetenv("LOG_LEVEL");
    snprintf(log_path, sizeof log_path, "%s/VEViderod.log", tmp_dir);
    snprintf(config_path, sizeof config_path, "%s/CODEC_CONFIG.INI", tmp_dir);
    /* Decoder messages below error level are silenced so they do not mix with the test output. */
    av_log_set_level(AV_LOG_ERROR);

    int all = strcmp(which, "all") == 0;
    if (all || strcmp(which, "stream") == 0) {
        test_stream();
    }
    if (all || strcmp(which, "header") == 0) {
        test_header();
    }
    if (all || strcmp(which, "config") == 0) {
        test_config();
    }
    if (all || strcmp(which, "arguments") == 0) {
        test_arguments();
    }
    if (all || strcmp(which, "log") == 0) {
        test_log_lines();
    }
    if (all || strcmp(which, "options") == 0) {
        test_options();
    }

    char cmd[160];
    /* The directory is removed with everything the tests left in it. */
    snprintf(cmd, sizeof cmd, "rm -rf '%s'", tmp_dir);
    if (system(cmd) != 0) {
        fprintf(stderr, "could not remove %s\n", tmp_dir);
    }
    if (failures) {
        fprintf(stderr, "%d check(s) failed\n", failures);
        return 1;
    }
    return 0;
}
