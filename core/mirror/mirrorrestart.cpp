/*
 * Successive failures wait 1, 2, 4, 8 and 16 s, then 30 s (32 s capped); the seventh failure in a
 * row returns -1.
 */
#include "core/mirror/mirrorrestart.h"

qint64 MirrorRestart::failed(qint64 startedMs, qint64 nowMs)
{
    if (nowMs - startedMs >= StableMs)
        m_failures = 0;
    if (m_failures >= MaxTries)
        return -1;
    const qint64 delay = FirstDelayMs << m_failures;
    ++m_failures;
    return qMin(delay, MaxDelayMs);
}
