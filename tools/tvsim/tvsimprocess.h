#pragma once

#include "peerprocess.h"

// Runs tools/tvsim for a test, optionally inside a network namespace, and
// collects the JSON events it prints.
class TvSimProcess : public PeerProcess
{
    Q_OBJECT

public:
    explicit TvSimProcess(QObject *parent = nullptr);

    // The tvsim executable: $LUMAVANE_TVSIM, else the one this build made.
    static QString program();

    // With --hold: lets the next held piece of a faulty reply go.
    void release();
};
