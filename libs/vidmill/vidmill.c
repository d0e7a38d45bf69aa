/*
 * Implements the mfavc encoder handle API. Creating a handle validates the sizes, lets the file
 * CODEC_CONFIG.INI in the temp directory override the encoder settings, opens the encoder,
 * prepares any padding buffer and then adds the handle to a locked registry. Each encode converts
 * the caller's BGRA picture into the encoder's NV12 input buffer in two row bands, the second band
 * on a short-lived worker thread, and then encodes it into the caller's output buffer. Every call
 * except mfavc_set_resolution checks the registry first, so a released handle is rejected. Release
 * removes the handle from the registry before freeing it.
 */
#include "vidmill.h"
#include "vidmill_internal.h"

#include <liblog.h>

#include <libavcodec/version.h>
#include <libavutil/imgutils.h>

#include <limits.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

/* Largest accepted width or height: keeps every buffer size and result within 32 bits. */
#define MAX_DIMENSION 16384
/* Only the first 11 encode calls that produce no output bytes are logged; later empty results pass
   silently. */
#define EMPTY_CALLS_LOGGED 11

/* Owns the encoder and the padding buffer, and is linked into the registry through next. */
struct mfavc_handle
{
    struct vidmill_encoder encoder;
    /* The (padded) BGRA image is converted to NV12 at the aligned size in two bands of rows:
       the lower band on a second thread while the caller's thread does the upper one, as the
       encoder's own threads would otherwise wait for the conversion. */
    int bandStart[3];
    int width, height;
    int alignedWidth, alignedHeight;
    /* paddedImageSize is alignedWidth x alignedHeight x 4 and imageSize is width x height x 4, so
       the two differ exactly when alignment changed either dimension. */
    size_t paddedImageSize;
    size_t imageSize;
    /* When the aligned width differs from the given one: the image copied into zeroed margins.
       When only the height differs: one zeroed row, which an odd last row is paired with (the
       rows below the picture are written black without being read). */
    uint8_t *padded;
    /* Counts encode calls that returned 0 bytes, stopping at EMPTY_CALLS_LOGGED. */
    int emptyCalls;
    /* The registry link, read and written only while registry_lock is held. */
    struct mfavc_handle *next;
};

/* Live handles. A released handle is freed, so it can only be recognised by its absence here;
   this turns a call with a released handle into an error instead of a use after free. */
static pthread_mutex_t registry_lock = PTHREAD_MUTEX_INITIALIZER;
static mfavc_handle *registry;

/* Pushes the handle at the head of the list. */
static void registry_add(mfavc_handle *h)
{
    pthread_mutex_lock(&registry_lock);
    h->next = registry;
    registry = h;
    pthread_mutex_unlock(&registry_lock);
}

/* Searches the list under the lock and returns 1 when h is in it, 0 otherwise. */
static int registry_contains(const mfavc_handle *h)
{
    pthread_mutex_lock(&registry_lock);
    const mfavc_handle *p = registry;
    while (p != NULL && p != h) {
        p = p->next;
    }
    pthread_mutex_unlock(&registry_lock);
    return p != NULL;
}

/* Walks a pointer to the link itself, so unlinking the head needs no special case. A handle that
   is not in the list returns 0, so a second release is refused instead of freeing the handle
   twice. */
static int registry_remove(mfavc_handle *h)
{
    pthread_mutex_lock(&registry_lock);
    mfavc_handle **p = &registry;
    while (*p != NULL && *p != h) {
        p = &(*p)->next;
    }
    int found = *p != NULL;
    if (found) {
        *p = h->next;
    }
    pthread_mutex_unlock(&registry_lock);
    return found;
}

/* Only reports the aligned sizes, without creating anything. It returns -1 for a non-positive size
   or a NULL output and, unlike encoder_init, applies no MAX_DIMENSION limit. */
int32_t mfavc_set_resolution(int32_t width, int32_t height, int32_t *alignedWidth,
                             int32_t *alignedHeight)
{
    if (width <= 0 || height <= 0 || alignedWidth == NULL || alignedHeight == NULL) {
        return -1;
    }
    *alignedWidth = vidmill_aligned_width(width);
    *alignedHeight = vidmill_aligned_height(height);
    return 0;
}

/* encoder_init fills in the defaults, and any field can be overridden by its key in the config
   file. */
struct config_values
{
    int gopSize;
    int qualityVsSpeed;
    int bitRate;
    int frameRate;
    int choice;
    int adaptiveMode;
    int workThreads;
};

/* When the config file is missing, the defaults stay as they are and nothing is logged. Only a
   failure to build the path is logged. */
static void read_config(struct config_values *cfg)
{
    char path[PATH_MAX];
    if (liblog_temp_path("CODEC_CONFIG.INI", path, sizeof path) != 0) {
        vidmill_log(LIBLOG_ERROR, "Get config file path failed");
        return;
    }
    FILE *f = fopen(path, "r");
    if (f == NULL) {
        return;
    }
    /* Maps each key to the offset of its field, so one loop can store into any of them. */
    static const struct
    {
        const char *key;
        size_t offset;
    } keys[] = {
        {"WINDOWS_ENCODER_GOPSIZE", offsetof(struct config_values, gopSize)},
        {"QUALITY_VS_SPEED_VALUE", offsetof(struct config_values, qualityVsSpeed)},
        {"CODEC_BITRATE_VALUE", offsetof(struct config_values, bitRate)},
        {"CODEC_FRAMERATE_VALUE", offsetof(struct config_values, frameRate)},
        {"CODEC_CHOOSE_SOFTWARE", offsetof(struct config_values, choice)},
        {"CODEC_CHOOSE_ADAPTIVEMODE", offsetof(struct config_values, adaptiveMode)},
        {"CODEC_NUM_WORK_THREAD", offsetof(struct config_values, workThreads)},
    };
    for (size_t i = 0; i < sizeof keys / sizeof keys[0]; i++) {
        int value;
        if (vidmill_config_lookup(f, keys[i].key, &value)) {
            vidmill_log(LIBLOG_INFO, "Read Value = %d", value);
            /* Only positive values are stored, so a file cannot set a field to 0 or below. For
               example, CODEC_CHOOSE_SOFTWARE=0 leaves the caller's choice unchanged. */
            if (value > 0) {
                *(int *)((char *)cfg + keys[i].offset) = value;
            }
        }
    }
    fclose(f);
}

/* Splits the rows at half the aligned height, rounded down to even. For example, an aligned height
   of 1090 gives bands 0..543 and 544..1089. */
static void bands_init(mfavc_handle *h)
{
    /* Bands start on an even row, where NV12's chroma rows start too. */
    h->bandStart[0] = 0;
    h->bandStart[1] = (h->alignedHeight / 2) & ~1;
    h->bandStart[2] = h->alignedHeight;
}

struct band_job
{
    const mfavc_handle *handle;
    int band;
    const uint8_t *image; /* rows 0 .. rows-1 of the picture, alignedWidth pixels each */
    int rows;             /* rows taken from image; the rows below them are black */
    const uint8_t *zeros; /* one zeroed row, paired with an odd last row */
    uint8_t *nv12;
};

/* Converts one band of rows into its place in the contiguous NV12 frame. */
static void convert_band(const struct band_job *job)
{
    const mfavc_handle *h = job->handle;
    const int y0 = h->bandStart[job->band];
    uint8_t *luma = job->nv12;
    uint8_t *chroma = job->nv12 + (size_t)h->alignedWidth * h->alignedHeight;
    vidmill_bgra_to_nv12(job->image, job->zeros, h->alignedWidth, job->rows, y0,
                         h->bandStart[job->band + 1] - y0, luma, chroma);
}

/* Adapts convert_band to the signature pthread_create expects. */
static void *convert_band_thread(void *arg)
{
    convert_band(arg);
    return NULL;
}

/* Also frees half-built handles: calloc left padded NULL, which free accepts. The encoder is
   closed before its input buffer is freed. */
static void free_handle(mfavc_handle *h)
{
    unsigned tag = vidmill_thread_tag();
    vidmill_log(LIBLOG_INFO, "[0x%08x] Close mf", tag);
    vidmill_encoder_close(&h->encoder);
    vidmill_log(LIBLOG_INFO, "[0x%08x] Close rgb", tag);
    vidmill_log(LIBLOG_INFO, "[0x%08x] Free dst", tag);
    free(h->padded);
    vidmill_log(LIBLOG_INFO, "[0x%08x] Free yuv", tag);
    vidmill_encoder_free_input(&h->encoder);
    vidmill_log(LIBLOG_INFO, "[0x%08x] Free handle", tag);
    free(h);
}

/* The handle joins the registry only after every step has succeeded, so a failed init never
   exposes a handle. */
static mfavc_handle *encoder_init(int32_t width, int32_t height, int32_t *encoderChoice,
                                  int32_t bitRate, int32_t frameRate, int profile, int effort)
{
    unsigned tag = vidmill_thread_tag();
    vidmill_log(LIBLOG_INFO, "Ready to initialize the encoder resource: Build ID %s at %s %s",
                VIDMILL_VERSION " (" LIBAVCODEC_IDENT ")", __DATE__, __TIME__);
    if (width <= 0 || height <= 0 || bitRate <= 0 || frameRate <= 0 || width > MAX_DIMENSION ||
        height > MAX_DIMENSION || encoderChoice == NULL) {
        vidmill_log(LIBLOG_ERROR, "Invalid parameter");
        return NULL;
    }
    vidmill_log(LIBLOG_INFO, "BR = %d, FR = %d, Resolution: %u x %u", bitRate, frameRate,
                (unsigned)width, (unsigned)height);

    /* Defaults: GOP 150, quality-vs-speed 0, the caller's bit rate, frame rate and encoder choice,
       adaptive mode 2 and one work thread. */
    struct config_values cfg = {150, 0, bitRate, frameRate, *encoderChoice, 2, 1};
    read_config(&cfg);
    vidmill_log(LIBLOG_INFO,
                "BR = %d, FR = %d, GOP = %d, QVS = %d, iSsfotware = %d, AdaptiveMode = %d, "
                "NumThread = %d",
                cfg.bitRate, cfg.frameRate, cfg.gopSize, cfg.qualityVsSpeed, cfg.choice,
                cfg.adaptiveMode, cfg.workThreads);

    mfavc_handle *h = calloc(1, sizeof *h);
    if (h == NULL) {
        vidmill_log(LIBLOG_ERROR, "[0x%08x] malloc buffer failed", tag);
        return NULL;
    }
    h->width = width;
    h->height = height;
    h->alignedWidth = vidmill_aligned_width(width);
    h->alignedHeight = vidmill_aligned_height(height);
    h->paddedImageSize = (size_t)h->alignedWidth * (size_t)h->alignedHeight * 4;
    h->imageSize = (size_t)width * (size_t)height * 4;
    vidmill_log(LIBLOG_INFO, "[0x%08x] Resolution ratio: (%d x %d)->(%d x %d)", tag, width, height,
                h->alignedWidth, h->alignedHeight);
    vidmill_log(LIBLOG_INFO, "[0x%08x] The system is not Windows 7", tag);

    /* The visible size is rounded up to even, so 1366 x 767 is reported as 1366 x 768 inside the
       aligned frame. */
    struct vidmill_settings settings = {
        .width = h->alignedWidth,
        .height = h->alignedHeight,
        .visibleWidth = (width + 1) & ~1,
        .visibleHeight = (height + 1) & ~1,
        .bitRate = cfg.bitRate,
        .frameRate = cfg.frameRate,
        .gopSize = cfg.gopSize,
        .qualityLevel = vidmill_quality_level(cfg.bitRate),
        .qualityVsSpeed = cfg.qualityVsSpeed,
        .profile = profile,
        .effort = effort,
    };
    /* A negative result frees the handle. An ENOMEM result is logged as a setup failure and any
       other as an open failure. */
    int ret = vidmill_encoder_open(&h->encoder, cfg.choice, &settings);
    if (ret < 0) {
        vidmill_log(
            LIBLOG_ERROR,
            ret == AVERROR(ENOMEM) ? "[0x%08x] mft_Setup failed" : "[0x%08x] mft_Open failed", tag);
        free_handle(h);
        return NULL;
    }
    /* A different width needs a full padded copy, rebuilt at each encode. A different height alone
       needs only one zeroed row. Equal sizes need no buffer. */
    if (h->alignedWidth != width) {
        h->padded = malloc(h->paddedImageSize);
    } else if (h->alignedHeight != height) {
        h->padded = calloc(1, (size_t)h->alignedWidth * 4);
    }
    /* The sizes differ exactly when one of the two branches above ran, so a NULL here means that
       allocation failed. */
    if (h->paddedImageSize != h->imageSize && h->padded == NULL) {
        vidmill_log(LIBLOG_ERROR, "[0x%08x] malloc buffer failed", tag);
        free_handle(h);
        return NULL;
    }
    bands_init(h);

    *encoderChoice = h->encoder.hardware ? 0 : 1;
    registry_add(h);
    vidmill_log(LIBLOG_INFO, "[0x%08x] Initialize encoder resource successfully", tag);
    return h;
}

/* Uses the baseline profile with effort -1. */
mfavc_handle *mfavc_encoder_init(int32_t width, int32_t height, int32_t *encoderChoice,
                                 int32_t bitRate, int32_t frameRate)
{
    return encoder_init(width, height, encoderChoice, bitRate, frameRate, VIDMILL_PROFILE_BASELINE,
                        -1);
}

mfavc_handle *mfavc_encoder_init_ex(int32_t width, int32_t height, int32_t *encoderChoice,
                                    int32_t bitRate, int32_t frameRate, int32_t profile,
                                    int32_t effort)
{
    /* Any profile other than baseline or main is refused, as is an effort outside LEAST..MEDIUM.
       The log shows "main" for any nonzero profile. */
    if ((profile != VIDMILL_PROFILE_BASELINE && profile != VIDMILL_PROFILE_MAIN) ||
        effort < VIDMILL_EFFORT_LEAST || effort > VIDMILL_EFFORT_MEDIUM) {
        vidmill_log(LIBLOG_ERROR, "Invalid parameter");
        return NULL;
    }
    vidmill_log(LIBLOG_INFO, "Profile %s, effort %d", profile ? "main" : "baseline", effort);
    return encoder_init(width, height, encoderChoice, bitRate, frameRate, profile, effort);
}

int32_t mfavc_request_key_frame(mfavc_handle *handle)
{
    if (handle == NULL || !registry_contains(handle)) {
        return VIDMILL_EINVAL;
    }
    /* Sets a flag on the encoder and takes no lock. */
    handle->encoder.keyFrameWanted = 1;
    return 0;
}

/* With a hardware encoder this writes nothing to header and sets *headerSize to 1. With a software
   encoder it copies the stored header, so header must hold headerLength bytes, and it returns -1
   while no header exists yet. */
int32_t mfavc_configure_frame(mfavc_handle *handle, uint8_t *header, int32_t *headerSize)
{
    if (handle == NULL || header == NULL || headerSize == NULL || !registry_contains(handle)) {
        return VIDMILL_EINVAL;
    }
    unsigned tag = vidmill_thread_tag();
    if (handle->encoder.hardware) {
        *headerSize = 1;
    } else {
        if (handle->encoder.headerLength == 0) {
            vidmill_log(LIBLOG_ERROR, "[0x%08x] GetBlob failed. %08x", tag,
                        (unsigned)AVERROR(ENOENT));
            return -1;
        }
        memcpy(header, handle->encoder.header, (size_t)handle->encoder.headerLength);
        *headerSize = handle->encoder.headerLength;
    }
    vidmill_log(LIBLOG_INFO, "[0x%08x] Configure FrameSize: %d", tag, *headerSize);
    return 0;
}

/* Returns the number of bytes written to out, 0 when the encoder produced nothing yet, or a
   negative error. */
int32_t mfavc_encode_data(mfavc_handle *handle, const uint8_t *image, int32_t reserved1,
                          int32_t reserved2, uint8_t *out)
{
    (void)reserved1;
    (void)reserved2;
    if (handle == NULL || image == NULL || out == NULL || !registry_contains(handle)) {
        return -1;
    }
    unsigned tag = vidmill_thread_tag();

    /* The picture is converted straight into the encoder's contiguous NV12 frame. */
    size_t size = vidmill_encoder_input_size(&handle->encoder);
    uint8_t *nv12 = vidmill_encoder_input_buffer(&handle->encoder);
    /* The input buffer must be exactly one NV12 frame: for 1920 x 1088 that is 1920 x 1088 x 3 / 2
       = 3,133,440 bytes. */
    if (nv12 == NULL || size != (size_t)handle->alignedWidth * handle->alignedHeight * 3 / 2) {
        vidmill_log(LIBLOG_ERROR, "av_image_copy_to_buffer failed, ret = %d, len = %d",
                    AVERROR(ENOMEM), (int)size);
        return -1;
    }
    struct band_job jobs[2];
    for (int b = 0; b < 2; b++) {
        /* By default both bands read the caller's image for its first height rows and pair an odd
           last row with the zeroed row in padded. */
        jobs[b] = (struct band_job){handle, b, image, handle->height, handle->padded, nv12};
    }
    /* With a different width the rows cannot be read in place, so both bands read the padded copy,
       which supplies all aligned rows. */
    if (handle->alignedWidth != handle->width) {
        vidmill_pad_image(handle->padded, image, handle->width, handle->height,
                          handle->alignedWidth, handle->alignedHeight);
        jobs[0].image = jobs[1].image = handle->padded;
        jobs[0].rows = jobs[1].rows = handle->alignedHeight;
    }
    /* Rows are whole otherwise: the caller's image is converted where it lies and the
       missing rows, if any, come from the zeroed rows; this saves copying the picture. */
    struct timespec t0, t1, t2;
    clock_gettime(CLOCK_MONOTONIC, &t0);
    pthread_t worker;
    /* When the thread cannot be created, the lower band runs on this thread after the upper one. */
    int threaded = pthread_create(&worker, NULL, convert_band_thread, &jobs[1]) == 0;
    convert_band(&jobs[0]);
    if (threaded) {
        pthread_join(worker, NULL);
    } else {
        convert_band(&jobs[1]);
    }

    clock_gettime(CLOCK_MONOTONIC, &t1);
    /* paddedImageSize is passed as the capacity of out, so the caller's buffer must hold at least
       that many bytes. */
    int ret = vidmill_encoder_encode(&handle->encoder, out, handle->paddedImageSize);
    clock_gettime(CLOCK_MONOTONIC, &t2);
    vidmill_log(LIBLOG_DEBUG, "[0x%08x] Converted in %ld us, encoded in %ld us", tag,
                (long)((t1.tv_sec - t0.tv_sec) * 1000000 + (t1.tv_nsec - t0.tv_nsec) / 1000),
                (long)((t2.tv_sec - t1.tv_sec) * 1000000 + (t2.tv_nsec - t1.tv_nsec) / 1000));
    if (ret < 0) {
        vidmill_log(LIBLOG_ERROR, "[0x%08x] AsyncProcessData failed: ErrorNo = %d", tag, ret);
        return ret;
    }
    /* An empty result is not an error; it is counted and logged only until EMPTY_CALLS_LOGGED is
       reached. */
    if (ret == 0 && handle->emptyCalls < EMPTY_CALLS_LOGGED) {
        handle->emptyCalls++;
        vidmill_log(LIBLOG_INFO, "[0x%08x] Add %d frames", tag, handle->emptyCalls);
    }
    return ret;
}

/* An unknown or already released handle returns VIDMILL_EINVAL, because registry_remove must find
   it before anything is freed. */
int32_t mfavc_encoder_release(mfavc_handle *handle)
{
    if (handle == NULL || !registry_remove(handle)) {
        return VIDMILL_EINVAL;
    }
    free_handle(handle);
    return 0;
}
