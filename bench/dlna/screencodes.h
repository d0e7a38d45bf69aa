#pragma once

// Block codes (tools/blockcode) painted on one X screen, the PC's, and read back from another,
// the TV's, with the times of both, for glass-to-glass figures: a painter thread draws a
// desktop and then a new code at the top left every period, a reader thread notes when each
// code is first seen.

#include "blockcode.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <ctime>
#include <memory>
#include <vector>

inline int64_t nowUs()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

inline double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[size_t(p * double(v.size() - 1) + 0.5)];
}

// Codes painted on the PC's screen and first seen on the TV's, in monotonic microseconds, by
// their number less base (codes stay unique over the rounds of a run, so a picture left over
// from an earlier round is never taken for a new one).
struct CodeTimeline
{
    static constexpr int MaxCodes = 1 << 16;
    explicit CodeTimeline(int base = 0) : base(base) {}

    const int base;
    std::unique_ptr<std::atomic<int64_t>[]> painted { new std::atomic<int64_t>[ MaxCodes ]() };
    std::unique_ptr<std::atomic<int64_t>[]> shown { new std::atomic<int64_t>[ MaxCodes ]() };
    std::atomic<int> next{1};
    std::atomic<bool> stop{false};

    // The latest code painted (0 before the first).
    int current() const { return next - 1; }
};

// A desktop-grey screen with a lighter panel, then code 1, 2, ... every periodUs until stop.
void paintCodes(const char *display, int width, int height, int64_t periodUs, CodeTimeline *t);
// Reads the top left of the screen every 2 ms until stop.
void readCodes(const char *display, CodeTimeline *t);
