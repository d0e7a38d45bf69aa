#pragma once

#include <QByteArray>
#include <QString>

// The public half of the release key that signs the updaters (32 raw bytes),
// built in from the CMake setting LUMAVANE_UPDATE_PUBKEY. The private half is
// kept by whoever signs releases, never in the repository.
QByteArray releasePublicKey();

// The update server's host when the configuration names none (CMake setting
// LUMAVANE_UPDATE_HOST).
QString defaultUpdateHost();
