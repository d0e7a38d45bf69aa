/*
 * A value is packed into a word with guard nibble 0xB at the top, the value shifted up by four,
 * and a check nibble at the bottom; the check is the XOR of the value's six low nibbles. The same
 * word is read back from a row of cells in a luma plane, and any word whose guard or check nibble
 * disagrees is refused with -1.
 */
#include "blockcode.h"

#define GUARD 0xBu

static uint32_t check_nibble(uint32_t value)
{
    uint32_t c = 0;
    for (int i = 0; i < 6; i++) {
        c ^= (value >> (4 * i)) & 0xFu;
    }
    return c;
}

uint32_t blockcode_word(uint32_t value)
{
    value &= BLOCKCODE_MAX;
    return (GUARD << 28) | (value << 4) | check_nibble(value);
}

long blockcode_read_cell(const uint8_t *luma, int stride, int width, int height, int x, int y,
                         double cell)
{
    if (luma == 0 || cell < 4 || x < 0 || y < 0 || x + BLOCKCODE_BITS * cell > width ||
        y + cell > height) {
        return -1;
    }
    uint32_t word = 0;
    /* The middle half of each cell, away from the edges that scaling and compression blur. */
    const double margin = cell / 4;
    /* With a cell of 8 the margin is 2, so rows y+2 to y+5 are averaged; columns are trimmed the
       same way inside each cell. */
    const int y0 = y + (int)(margin + 0.5), y1 = y + (int)(cell - margin + 0.5);
    for (int bit = 0; bit < BLOCKCODE_BITS; bit++) {
        int x0 = x + (int)(bit * cell + margin + 0.5),
            x1 = x + (int)((bit + 1) * cell - margin + 0.5);
        unsigned sum = 0, count = 0;
        for (int yy = y0; yy < y1; yy++) {
            for (int xx = x0; xx < x1; xx++) {
                sum += luma[(long)yy * stride + xx];
                count++;
            }
        }
        /* A cell whose mean luma is above 128 reads as 1. Earlier cells are shifted into higher
           bits. */
        word = (word << 1) | (sum > count * 128u ? 1u : 0u);
    }
    uint32_t value = (word >> 4) & BLOCKCODE_MAX;
    if ((word >> 28) != GUARD || (word & 0xFu) != check_nibble(value)) {
        return -1;
    }
    return (long)value;
}

long blockcode_read(const uint8_t *luma, int stride, int width, int height, int x, int y)
{
    return blockcode_read_cell(luma, stride, width, height, x, y, BLOCKCODE_CELL);
}
