/* Pure helpers of audmill, shared with its unit tests. */
#ifndef LUMAVANE_AUDMILL_INTERNAL_H
#define LUMAVANE_AUDMILL_INTERNAL_H

#include <stdint.h>

/* Duration of frames sample frames at samplesPerSecond, in 100-nanosecond units, rounded down.
   0 for a rate of 0 or below. */
int64_t audmill_duration_100ns(int64_t frames, int32_t samplesPerSecond);

/* Writes the 7-byte ADTS header for a payload of length bytes to out. */
void audmill_adts_header(uint8_t out[7], int32_t length);

#endif
