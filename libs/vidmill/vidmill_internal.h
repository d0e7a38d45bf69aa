/* Internal parts of vidmill, shared by its source files and its unit tests. */
#ifndef LUMAVANE_VIDMILL_INTERNAL_H
#define LUMAVANE_VIDMILL_INTERNAL_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <libavcodec/avcodec.h>

/* ---- Pure helpers (vidmill_config.c) ---- */

/* Width rounded up to a multiple of 32, height to a multiple of 16. */
int vidmill_aligned_width(int width);
int vidmill_aligned_height(int height);

/* The quality level that goes with a bit rate: up to 1 Mbit/s 0, up to 2 Mbit/s 25, up to
   4 Mbit/s 50, up to 8 Mbit/s 100, above that 0. */
int vidmill_quality_level(int bitRate);

/* Splits one configuration line at its first "=" into key and value, each cut at a line end or
   "#" and stripped of blanks and tabs at both ends (value to at most 255 characters). Returns 1
   when the line has an "=", else 0. */
int vidmill_config_split(const char *line, char *key, size_t keySize, char *value,
                         size_t valueSize);

/* Reads the configuration from its start and stores the value of the first line whose key is
   key (case-sensitive), read as a decimal integer, at *value. Lines are read up to 1023
   characters; the rest of a longer line is skipped. Returns 1 when the key was found. */
int vidmill_config_lookup(FILE *config, const char *key, int *value);

/* Copies a width x height BGRA image to the top-left of an alignedWidth x alignedHeight one and
   zeroes the rest. */
void vidmill_pad_image(uint8_t *dst, const uint8_t *src, int width, int height, int alignedWidth,
                       int alignedHeight);

/* ---- Colour conversion (vidmill_convert.c) ---- */

/* Converts rows first .. first + count - 1 of a BGRA picture width pixels wide (rows packed, no
   gaps) into an NV12 frame of the same width: y is the luma plane, uv the interleaved chroma
   plane, both starting at row 0. BT.601, limited range; each chroma pair is the mean of its 2x2
   pixels. Rows from valid on are black; when valid is odd, the last picture row pairs with
   zeros, a row of width zeroed BGRA pixels. first and count are even, width is even. Threads
   may convert different rows of one frame at once. */
void vidmill_bgra_to_nv12(const uint8_t *bgra, const uint8_t *zeros, int width, int valid,
                          int first, int count, uint8_t *y, uint8_t *uv);

/* ---- Log (vidmill_log.c) ---- */

/* The thread id printed in brackets at the start of most lines. */
unsigned vidmill_thread_tag(void);

/* Appends a line to "VEViderod.log" in the temporary directory (nothing without one). */
void vidmill_log(int level, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

/* ---- Encoder behind the five functions (vidmill_encoder.c) ---- */

struct vidmill_settings
{
    int width, height; /* coded (aligned) size: the size of the NV12 frames handed in */
    /* The picture's own size, rounded up to even: the stream's header crops the coded size to
       it, so decoders show the picture without the padding. */
    int visibleWidth, visibleHeight;
    int bitRate;
    int frameRate;
    int gopSize;
    int qualityLevel;
    int qualityVsSpeed;
    int profile; /* VIDMILL_PROFILE_* */
    int effort;  /* VIDMILL_EFFORT_*, or -1 for the one of qualityVsSpeed */
};

struct vidmill_encoder
{
    AVCodecContext *codec;
    AVBufferRef *device; /* hardware device, NULL for software */
    AVFrame *input;      /* NV12 frame of the coded size, one contiguous buffer; its width and
                            height are the visible size */
    int codedWidth, codedHeight;
    AVFrame *upload; /* hardware surface the input is copied to (VAAPI) */
    AVPacket *packet;
    int hardware;
    int64_t nextPts;
    int keyFrameWanted; /* the next picture is a key frame */
    uint8_t header[64];
    int headerLength;
};

/* Opens an encoder for choice 0 (hardware first, then software) or 1 (software only). Returns 0
   with enc->hardware set, or a negative value when no encoder could be opened. */
int vidmill_encoder_open(struct vidmill_encoder *enc, int choice,
                         const struct vidmill_settings *settings);

/* Size of enc->input's buffer: one NV12 frame of the coded size. */
size_t vidmill_encoder_input_size(const struct vidmill_encoder *enc);

/* Makes enc->input's buffer writable again (the encoder may still hold the last one) and
   returns its start, or NULL when out of memory. */
uint8_t *vidmill_encoder_input_buffer(struct vidmill_encoder *enc);

/* Encodes enc->input. Writes at most one access unit to out (capacity outSize) and returns its
   length, 0 when there is none yet, a negative value on failure. */
int vidmill_encoder_encode(struct vidmill_encoder *enc, uint8_t *out, size_t outSize);

/* Frees the encoder, its device and its output packet. */
void vidmill_encoder_close(struct vidmill_encoder *enc);

/* Frees the NV12 input frame and its buffer. */
void vidmill_encoder_free_input(struct vidmill_encoder *enc);

#endif
