#pragma once

#include <QtGlobal>

// When MirrorControl starts a session again after the library reported a failure (encoder,
// muxer, memory): after 1 s, then 2 s, 4 s ... up to 30 s, and not at all after MaxTries
// failures in a row. A session that ran for StableMs counts as working again: the next failure
// starts from 1 s. Pure, so the rule is tested without a page or a clock.
class MirrorRestart
{
public:
    static constexpr int MaxTries = 6;
    static constexpr qint64 FirstDelayMs = 1000;
    static constexpr qint64 MaxDelayMs = 30000;
    static constexpr qint64 StableMs = 60000;

    // A session failed at nowMs after it had started at startedMs. Returns how long to wait
    // before the next start, or -1 when it is time to give up.
    qint64 failed(qint64 startedMs, qint64 nowMs);
    // The user started or stopped a session: the count starts again.
    void reset() { m_failures = 0; }
    int failures() const { return m_failures; }

private:
    int m_failures = 0;
};
