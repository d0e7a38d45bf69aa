#pragma once

// Skipping a test where something it needs is missing (root, a tool, a
// namespace). Under LUMAVANE_NO_SKIP (set by CI) a skip is a failure instead:
// there a test that could not run must not look like one that passed.

#include <QtTest>

#include <cstdio>

inline bool lumavaneSkipsFail()
{
    return qEnvironmentVariableIsSet("LUMAVANE_NO_SKIP");
}

// Skips (QSKIP) or, under LUMAVANE_NO_SKIP, fails (QFAIL) the current test function.
#define LUMAVANE_SKIP(reason)                                                                      \
    do {                                                                                           \
        if (lumavaneSkipsFail())                                                                   \
            QFAIL(qPrintable(QStringLiteral("cannot run (%1); skips fail under LUMAVANE_NO_SKIP")  \
                                 .arg(QString::fromUtf8(reason))));                                \
        QSKIP(reason);                                                                             \
    } while (false)

// For a main() that cannot run its tests at all: says why and returns the exit
// status, 77 (reported as skipped) or, under LUMAVANE_NO_SKIP, 1.
inline int lumavaneSkipExit(const char *reason)
{
    if (lumavaneSkipsFail()) {
        fprintf(stderr, "cannot run (%s); skips fail under LUMAVANE_NO_SKIP\n", reason);
        return 1;
    }
    fprintf(stderr, "%s; skipped\n", reason);
    return 77;
}
