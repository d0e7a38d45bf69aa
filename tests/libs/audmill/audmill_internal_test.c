/* Tests of the pure helpers inside the AAC encoder library. */
#include "audmill_internal.h"
#include "checks.h"

#include <stdio.h>

int main(int argc, char **argv)
{
    static const char *const groups[] = {NULL};
    test_group(argc, argv, groups);
    /* Duration of a write in 100-ns units: frames x 10 000 000 / rate, rounded down. */
    static const struct
    {
        int64_t frames;
        int32_t rate;
        int64_t duration;
    } cases[] = {
        {1024, 48000, 213333},
        {1024, 44100, 232199},
        {48000, 48000, 10000000},
        {1, 8000, 1250},
        {0, 48000, 0},
        {1024, 0, 0},
        {1024, -48000, 0},
        {48000LL * 3600, 48000, 36000000000LL},
    };
    for (size_t k = 0; k < sizeof cases / sizeof cases[0]; k++) {
        int64_t d = audmill_duration_100ns(cases[k].frames, cases[k].rate);
        if (d != cases[k].duration) {
            fprintf(stderr, "case %zu: %lld, wanted %lld\n", k, (long long)d,
                    (long long)cases[k].duration);
            failures++;
        }
    }
    return failures ? 1 : 0;
}
