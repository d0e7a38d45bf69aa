#pragma once

#include <QString>
#include <QUrl>

class Settings;

// Where the app store's web service answers: scheme, host and port, with an
// optional path prefix. The environment variable LUMAVANE_STORE_URL (tests
// point it at a stand-in store) wins over the setting STORE_URL, and both over
// the one built in (CMake setting LUMAVANE_STORE_URL, empty by default: there
// is no store until someone names one).
namespace StoreEndpoint {

// The built-in base URL; empty when the build names none.
QString builtInUrl();

// The base URL in force, or an invalid QUrl when no store is configured; a
// value that is not an http or https URL with a host is logged and passed over.
QUrl baseUrl(const Settings &settings);
// An http or https URL with a host, or an invalid QUrl.
QUrl parse(const QString &text);
// base with path appended to its own path ("http://h:1/store" + "/service/x").
QUrl join(const QUrl &base, const QString &path);

} // namespace StoreEndpoint
