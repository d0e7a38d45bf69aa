/*
 * blockcode: a number drawn as a row of black and white cells, for latency measurements that
 * find a picture again after capture, encoding and decoding.
 *
 * The code is BLOCKCODE_BITS cells of BLOCKCODE_CELL x BLOCKCODE_CELL pixels in one row, most
 * significant bit first, white for 1 and black for 0: the guard 1011, the 24-bit value and a
 * check nibble (the exclusive or of the value's six nibbles). A reader takes the mean luma of
 * the middle of each cell, so the code survives lossy compression.
 */
#ifndef LUMAVANE_BLOCKCODE_H
#define LUMAVANE_BLOCKCODE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define BLOCKCODE_CELL 16
#define BLOCKCODE_BITS 32
#define BLOCKCODE_WIDTH (BLOCKCODE_CELL * BLOCKCODE_BITS)
#define BLOCKCODE_MAX 0xFFFFFF

/* The 32 cells of value (taken modulo 2^24), bit 31 first. */
uint32_t blockcode_word(uint32_t value);

/* Reads a code whose left edge is at (x, y) of an 8-bit luma plane (full or limited range).
   Returns the value, or -1 when no valid code is there. */
long blockcode_read(const uint8_t *luma, int stride, int width, int height, int x, int y);

/* As blockcode_read, for a code drawn with cells cell pixels wide (a picture scaled since:
   16 x 5/6, 16 x 2/3, ...). */
long blockcode_read_cell(const uint8_t *luma, int stride, int width, int height, int x, int y,
                         double cell);

#ifdef __cplusplus
}
#endif

#endif
