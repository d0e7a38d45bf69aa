/*
 * vidmill: H.264 encoder for the screen-mirroring path.
 *
 * Turns 32-bit BGRA desktop images into an H.264 stream (Annex B byte stream) for real-time
 * transport: baseline profile, no B-frames, one reference frame, one access unit out per image
 * in. A hardware encoder is preferred where one can be opened (VAAPI, NVENC, Quick Sync through
 * FFmpeg); otherwise libx264 is used.
 *
 * Images are padded to the aligned size (width rounded up to a multiple of 32, height to a
 * multiple of 16) and the stream is coded at that size; its sequence header crops the picture
 * back to the image's own size (rounded up to even), so a decoder shows width x height without
 * the padding.
 *
 * Calling order, all on one thread per handle: mfavc_set_resolution (optional, to learn the
 * aligned size) -> mfavc_encoder_init -> mfavc_configure_frame (optional) -> mfavc_encode_data
 * once per image -> mfavc_encoder_release.
 *
 * Settings: "CODEC_CONFIG.INI" in the directory named by TMP (else TEMP, else TMPDIR) may
 * override the GOP size, bit rate, frame rate and encoder choice with "KEY = value" lines.
 * Log: "VEViderod.log" in the same directory; LOG_LEVEL filters the lines (6 when unset).
 */
#ifndef LUMAVANE_VIDMILL_H
#define LUMAVANE_VIDMILL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VIDMILL_API __attribute__((visibility("default")))

#define VIDMILL_EINVAL 87
/* Size of the buffer that mfavc_configure_frame fills. */
#define VIDMILL_HEADER_SIZE 64

typedef struct mfavc_handle mfavc_handle;

/* Computes the aligned size for width x height: the width rounded up to a multiple of 32, the
   height to a multiple of 16. Returns 0; -1 when width or height is 0 or negative, or an out
   pointer is NULL. */
VIDMILL_API int32_t mfavc_set_resolution(int32_t width, int32_t height, int32_t *alignedWidth,
                                         int32_t *alignedHeight);

/* Creates an encoder for images of width x height at bitRate bits per second and frameRate
   frames per second. *encoderChoice on entry: 0 tries a hardware encoder first and falls back to
   software, 1 takes software only, anything else none (the call fails); on return it holds 0 for
   a hardware encoder, 1 for software. Returns the handle, or NULL when an argument is 0, negative
   or too large, or no encoder could be opened. Release it with mfavc_encoder_release. */
VIDMILL_API mfavc_handle *mfavc_encoder_init(int32_t width, int32_t height, int32_t *encoderChoice,
                                             int32_t bitRate, int32_t frameRate);

/* Profiles and efforts of mfavc_encoder_init_ex. */
#define VIDMILL_PROFILE_BASELINE 0 /* constrained baseline, CAVLC */
#define VIDMILL_PROFILE_MAIN 1     /* main, CABAC (about a tenth fewer bits, a little more work) */
#define VIDMILL_EFFORT_LEAST 0     /* x264 "ultrafast" */
#define VIDMILL_EFFORT_LOW 1       /* x264 "superfast" */
#define VIDMILL_EFFORT_MEDIUM 2    /* x264 "veryfast" */

/* As mfavc_encoder_init, with the stream's profile and the software encoder's effort chosen by
   the caller (a hardware encoder takes the profile only). The effort given here replaces the
   one of "CODEC_CONFIG.INI". Returns NULL also for an unknown profile or effort. */
VIDMILL_API mfavc_handle *mfavc_encoder_init_ex(int32_t width, int32_t height,
                                                int32_t *encoderChoice, int32_t bitRate,
                                                int32_t frameRate, int32_t profile, int32_t effort);

/* Makes the next picture that mfavc_encode_data encodes a key frame (IDR, with the sequence
   header in front), for a receiver that has just joined. Returns 0; 87 for a NULL or released
   handle. */
VIDMILL_API int32_t mfavc_request_key_frame(mfavc_handle *handle);

/* Software encoder: copies the sequence header (SPS and PPS in Annex B, at most 64 bytes) to
   header and stores its length at *headerSize; the header decodes the stream on its own.
   Hardware encoder: the stream carries its headers in-band; *headerSize is set to 1 and nothing
   is copied. Returns 0; -1 when no header is available; 87 for a NULL or released handle, or a
   NULL header or headerSize. */
VIDMILL_API int32_t mfavc_configure_frame(mfavc_handle *handle, uint8_t *header,
                                          int32_t *headerSize);

/* Encodes one BGRA image (width x height x 4 bytes, rows top to bottom, no row padding; it stays
   the caller's) and writes the next access unit in Annex B to out, which must hold
   4 x aligned width x aligned height bytes. reserved1 and reserved2 are ignored. Returns the
   number of bytes written; 0 when the encoder has no output yet; -1 for a NULL or released
   handle, a NULL image or out; another negative value when encoding fails. */
VIDMILL_API int32_t mfavc_encode_data(mfavc_handle *handle, const uint8_t *image, int32_t reserved1,
                                      int32_t reserved2, uint8_t *out);

/* Frees the encoder and everything it holds. Later calls with the same handle are refused.
   Returns 0; 87 for a NULL or already released handle. */
VIDMILL_API int32_t mfavc_encoder_release(mfavc_handle *handle);

#ifdef __cplusplus
}
#endif

#endif
