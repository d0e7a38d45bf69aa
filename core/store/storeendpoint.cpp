/*
 * Finds the store's base URL from the environment, the setting and the build, and builds request
 * URLs under it: baseUrl tries its candidates in order, and parse decides which text counts as an
 * address.
 */
#include "core/store/storeendpoint.h"

#include "core/base/settings.h"
#include "core/store/storelog.h"

namespace StoreEndpoint {

QString builtInUrl()
{
    return QStringLiteral(LUMAVANE_STORE_URL);
}

QUrl parse(const QString &text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return QUrl();
    return url;
}

QUrl baseUrl(const Settings &settings)
{
    const struct
    {
        const char *name;
        QString value;
    } candidates[] = {
        {"LUMAVANE_STORE_URL", qEnvironmentVariable("LUMAVANE_STORE_URL")},
        {Settings::StoreUrlKey, settings.storeUrl()},
        {"the built-in store URL", builtInUrl()},
    };
    // An empty candidate is skipped without a word; one that does not parse is logged and the next
    // is tried, so a bad LUMAVANE_STORE_URL falls back to STORE_URL.
    for (const auto &c : candidates) {
        if (c.value.isEmpty())
            continue;
        const QUrl url = parse(c.value);
        if (url.isValid())
            return url;
        qCWarning(lcStore).noquote() << c.name << "is not an http URL with a host:" << c.value;
    }
    return QUrl();
}

QUrl join(const QUrl &base, const QString &path)
{
    QUrl url = base;
    QString prefix = base.path();
    while (prefix.endsWith(QLatin1Char('/')))
        prefix.chop(1);
    url.setPath(prefix + path);
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

} // namespace StoreEndpoint
