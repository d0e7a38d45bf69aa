#pragma once

#include "peerprocess.h"

// Runs tools/storesim for a test (on loopback, or inside a network namespace)
// and collects the JSON lines it prints.
class StoreSimProcess : public PeerProcess
{
    Q_OBJECT

public:
    explicit StoreSimProcess(QObject *parent = nullptr);

    // The storesim executable: $LUMAVANE_STORESIM, else the one this build made.
    static QString program();

    // The port it listens on (from its "started" line), and its base URL.
    quint16 port() const;
    QString url(const QString &host = QStringLiteral("127.0.0.1")) const;
};
