/*
 * audmill: AAC-LC encoder for the screen-mirroring path.
 *
 * Turns 16-bit interleaved PCM into raw AAC-LC frames of 1024 samples at 192 kbit/s (FFmpeg's
 * native AAC encoder) and can wrap a frame in a 7-byte ADTS header for transport.
 *
 * Calling order: AudmillCrate -> any number of AudmillWriteData / AudmillReadData pairs (frames
 * may be wrapped with AudmillAddADTS) -> AudmillRelease. One handle is used from one thread at a
 * time; different handles are independent.
 *
 * Results: 0 for success, AUDMILL_EINVAL (87) for an invalid argument, AUDMILL_NO_FRAME (88) when
 * no encoded frame is ready, -1 for other failures.
 *
 * Log: "Audmill.log" in the directory named by TMP, else TEMP, else TMPDIR; nothing is logged
 * when none is set. LOG_LEVEL filters the lines (6 when unset).
 */
#ifndef LUMAVANE_AUDMILL_H
#define LUMAVANE_AUDMILL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define AUDMILL_API __attribute__((visibility("default")))

#define AUDMILL_EINVAL 87
#define AUDMILL_NO_FRAME 88
/* Largest PCM write, in bytes. */
#define AUDMILL_MAX_WRITE 4096
/* Size that the output buffer of AudmillReadData must have, in bytes. */
#define AUDMILL_MAX_FRAME 5120
/* Length of the header that AudmillAddADTS puts before a frame. */
#define AUDMILL_ADTS_SIZE 7

typedef struct AudmillEncoder AudmillEncoder;

/* Creates an encoder for PCM of the given sample rate (an AAC rate, for example 44100 or 48000),
   bitsPerSample (16) and channels (1 to 8). Returns the handle, or NULL when the format is not
   supported or resources are missing. Release it with AudmillRelease. */
AUDMILL_API AudmillEncoder *AudmillCrate(int32_t samplesPerSecond, uint32_t bitsPerSample,
                                         int32_t channels);

/* Hands length bytes of interleaved PCM to the encoder; the bytes are copied, so pcm stays the
   caller's. timestamp is the time of the first sample in nanoseconds; a write that continues
   buffered samples is taken as contiguous with them. Every complete 1024-sample frame is encoded
   at once and its AAC frame queued for AudmillReadData.
   Returns 0; 87 for a NULL handle or pcm; -1 for a write of more than 4096 bytes, when 32 or
   more frames wait unread, or when encoding fails (each is logged). */
AUDMILL_API int32_t AudmillWriteData(AudmillEncoder *enc, const uint8_t *pcm, uint32_t length,
                                     int64_t timestamp);

/* Takes the oldest encoded frame: copies its raw AAC bytes to out (at least 5120 bytes), stores
   their number at *outLength and, when outTimestamp is not NULL, the frame's time in nanoseconds
   at *outTimestamp (the first frame carries the encoder's 1024-sample priming and is stamped that
   much before the first write). Returns 0 with a frame; 88 when none is ready; 87 for a NULL
   handle, out or outLength. */
AUDMILL_API int32_t AudmillReadData(AudmillEncoder *enc, uint8_t *out, int32_t *outLength,
                                    int64_t *outTimestamp);

/* Writes the 7-byte ADTS header (AAC LC, 48000 Hz, two channels, frame length = length + 7) to
   out and copies length bytes of aac after it; out must hold length + 7 bytes and must not
   overlap aac. Returns length + 7; 87 for a NULL handle, out or aac, or a length outside
   0..8184 (the 13-bit frame length field). */
AUDMILL_API int32_t AudmillAddADTS(AudmillEncoder *enc, uint8_t *out, const uint8_t *aac,
                                   int32_t length);

/* Frees the encoder and everything it holds; frames not yet read are dropped. NULL is allowed.
   The handle must not be used afterwards. */
AUDMILL_API void AudmillRelease(AudmillEncoder *enc);

#ifdef __cplusplus
}
#endif

#endif
