#pragma once

#include <QString>
#include <QUrl>

class Settings;

// Where the app store's web service answers: scheme, host and port, with an
// optional path prefix. The compiled-in default is overridden by the setting
// STORE_URL, and both by the environment variable LUMAVANE_STORE_URL (tests
// point it at a stand-in store).
namespace StoreEndpoint {

extern const char DefaultUrl[];

// The base URL in force; a value that is not an http or https URL with a host
// is logged and passed over.
QUrl baseUrl(const Settings &settings);
// An http or https URL with a host, or an invalid QUrl.
QUrl parse(const QString &text);
// base with path appended to its own path ("http://h:1/store" + "/service/x").
QUrl join(const QUrl &base, const QString &path);

} // namespace StoreEndpoint
