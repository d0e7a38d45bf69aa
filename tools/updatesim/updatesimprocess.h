#pragma once

#include "peerprocess.h"

// Runs tools/updatesim for a test and collects the JSON events it prints.
class UpdateSimProcess : public PeerProcess
{
    Q_OBJECT

public:
    explicit UpdateSimProcess(QObject *parent = nullptr);

    // The updatesim executable this build made.
    static QString program();

    // The requests answered so far ("path", "status", "sent", "length").
    QList<QJsonObject> requests() const { return events(QStringLiteral("request")); }
};
