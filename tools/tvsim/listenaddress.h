#pragma once

#include <QHostAddress>

// Where the simulated TV listens. Inside a named network namespace (tests and
// the demo run it under netns-run) it takes every address of that namespace;
// anywhere else only loopback, so that it never serves its root folder or
// answers broadcasts on a real network.
QHostAddress tvListenAddress();
