#include "core/store/storereply.h"

#include "core/store/storelog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <cmath>
#include <limits>

namespace StoreReply {

namespace {
// Bodies are logged whole up to this size, so a huge reply cannot flood the log.
constexpr int LoggedBodyBytes = 64 * 1024;

QString loggable(const QByteArray &body)
{
    if (body.size() <= LoggedBodyBytes)
        return QString::fromUtf8(body);
    return QString::fromUtf8(body.left(LoggedBodyBytes)) +
           QStringLiteral("... (%1 bytes)").arg(body.size());
}

void formatNotRecognized(const char *key)
{
    qCDebug(lcStore).noquote()
        << QStringLiteral("Failed: reply format not recognized!(%1)").arg(QLatin1String(key));
}

bool lookUp(const QJsonObject &o, const char *key, QJsonValue *value)
{
    const auto it = o.constFind(QLatin1String(key));
    if (it == o.constEnd()) {
        formatNotRecognized(key);
        return false;
    }
    *value = it.value();
    return true;
}

QString readString(const QJsonObject &o, const char *key)
{
    QJsonValue v;
    return lookUp(o, key, &v) ? v.toString() : QString();
}

// Whole numbers only; anything else (text, fractions, out of range) reads as 0.
qint64 readNumber(const QJsonObject &o, const char *key, qint64 max)
{
    QJsonValue v;
    if (!lookUp(o, key, &v) || !v.isDouble())
        return 0;
    const double d = v.toDouble();
    if (std::trunc(d) != d || d < -double(max) || d > double(max))
        return 0;
    return qint64(d);
}

Result failure(const QString &error)
{
    Result r;
    r.error = error;
    return r;
}

} // namespace

AppInfo readApp(const QJsonObject &app)
{
    AppInfo info;
    info.title = readString(app, "title");
    info.apkpkgname = readString(app, "apkpkgname");
    info.apkvername = readString(app, "apkvername");
    info.apkvercode = int(readNumber(app, "apkvercode", std::numeric_limits<int>::max()));
    info.appid = readString(app, "appid");
    info.downloadcnt = int(readNumber(app, "downloadcnt", std::numeric_limits<int>::max()));
    info.fileurl = readString(app, "fileurl");
    info.icon = readString(app, "icon");
    // Kilobytes; 2^53 keeps the double exact and the byte count within 64 bits.
    info.size = readNumber(app, "size", qint64(1) << 53);
    info.json = app;
    return info;
}

Result parse(const QByteArray &body)
{
    qCDebug(lcStore).noquote().nospace() << "appList<<" << loggable(body) << ">>";
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) {
        qCDebug(lcStore).noquote()
            << "parse reply Error: " + error.errorString() + QLatin1Char(' ') + loggable(body);
        return failure(
            QObject::tr("The store's reply could not be read: %1").arg(error.errorString()));
    }
    const QJsonObject top = doc.object();
    QJsonValue state;
    if (lookUp(top, "state", &state)) {
        const int code = state.toInt();
        if (code != 0) {
            qCDebug(lcStore).noquote() << "get Apps Failed: " << code;
            return failure(QObject::tr("The store refused the request (state %1).").arg(code));
        }
    }
    QJsonValue appclass;
    if (!lookUp(top, "appclass", &appclass))
        return failure(QObject::tr("The store's reply holds no app list."));
    QJsonValue apps;
    if (!lookUp(appclass.toObject(), "app", &apps))
        return failure(QObject::tr("The store's reply holds no app list."));
    if (!apps.isArray()) {
        formatNotRecognized("app");
        return failure(QObject::tr("The store's reply holds no app list."));
    }

    Result r;
    r.ok = true;
    for (const QJsonValue &app : apps.toArray()) {
        // Something that is not an app object cannot become a cell.
        if (app.isObject())
            r.apps.append(readApp(app.toObject()));
    }
    return r;
}

} // namespace StoreReply
