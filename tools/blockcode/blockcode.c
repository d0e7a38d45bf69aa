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

long blockcode_read(const uint8_t *luma, int stride, int width, int height, int x, int y)
{
    if (luma == 0 || x < 0 || y < 0 || x + BLOCKCODE_WIDTH > width || y + BLOCKCODE_CELL > height) {
        return -1;
    }
    uint32_t word = 0;
    const int margin = BLOCKCODE_CELL / 4;
    for (int bit = 0; bit < BLOCKCODE_BITS; bit++) {
        int x0 = x + bit * BLOCKCODE_CELL + margin;
        unsigned sum = 0, count = 0;
        for (int yy = y + margin; yy < y + BLOCKCODE_CELL - margin; yy++) {
            for (int xx = x0; xx < x0 + BLOCKCODE_CELL - 2 * margin; xx++) {
                sum += luma[(long)yy * stride + xx];
                count++;
            }
        }
        word = (word << 1) | (sum > count * 128u ? 1u : 0u);
    }
    uint32_t value = (word >> 4) & BLOCKCODE_MAX;
    if ((word >> 28) != GUARD || (word & 0xFu) != check_nibble(value)) {
        return -1;
    }
    return (long)value;
}
