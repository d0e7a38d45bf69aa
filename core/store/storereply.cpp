/*
 * Turns a store reply into app records. parse() scans the body with JsonScan, checks state and the
 * appclass.app array, and hands each app object it takes to readApp(), which reads fields through
 * lookUp, readString and readNumber. A missing key is logged through formatNotRecognized and reads
 * as empty text or 0.
 */
#include "core/store/storereply.h"

#include "core/base/jsonscan.h"
#include "core/base/peertext.h"
#include "core/store/storelog.h"

#include <QJsonValue>

#include <climits>
#include <cmath>
#include <limits>

namespace StoreReply {

namespace {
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
    // A value that is present but not a string reads as empty text.
    return lookUp(o, key, &v) ? v.toString() : QString();
}

// Whole numbers only; anything else (text, fractions, out of range) reads as 0.
qint64 readNumber(const QJsonObject &o, const char *key, qint64 max)
{
    QJsonValue v;
    if (!lookUp(o, key, &v) || !v.isDouble())
        return 0;
    // Fractions and values outside ±max read as 0: with max at the int maximum, 12.5 and 3e9 both
    // give 0, while -4 stays -4.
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
    // apkvercode and downloadcnt are bounded by int's range, so the cast cannot overflow.
    info.apkvercode = int(readNumber(app, "apkvercode", std::numeric_limits<int>::max()));
    info.appid = readString(app, "appid");
    info.downloadcnt = int(readNumber(app, "downloadcnt", std::numeric_limits<int>::max()));
    info.fileurl = readString(app, "fileurl");
    info.icon = readString(app, "icon");
    // Kilobytes; 2^53 keeps the double exact and the byte count within 64 bits.
    info.size = readNumber(app, "size", qint64(1) << 53);
    // The whole object is kept alongside the fields read from it.
    info.json = app;
    return info;
}

Result parse(const QByteArray &body, int maxApps)
{
    qCDebug(lcStore).noquote().nospace() << "appList<<" << PeerText::forLog(body) << ">>";
    // Checked in one pass; only the apps taken are built.
    const JsonScan scan(body);
    const JsonScan::Span top = scan.top();
    // A body that is not JSON fails with the scanner's message.
    if (!top.isValid()) {
        qCDebug(lcStore).noquote()
            << "parse reply Error: " + scan.error() + QLatin1Char(' ') + PeerText::forLog(body);
        return failure(QObject::tr("The store's reply could not be read: %1").arg(scan.error()));
    }
    // Anything but an object reads as one without members.
    const JsonScan::Span state = scan.member(top, QStringLiteral("state"));
    // A missing state is only logged and the reply is still read. Only a nonzero whole number
    // within int fails the reply, so a state of 0, 2.5 or one beyond int's range reads as success.
    if (!state.isValid()) {
        formatNotRecognized("state");
    } else if (const double code = scan.number(state);
               code != 0 && std::trunc(code) == code && code >= INT_MIN && code <= INT_MAX) {
        // As Qt reads it: only a whole number is a state; anything else reads as 0.
        qCDebug(lcStore).noquote() << "get Apps Failed: " << int(code);
        return failure(QObject::tr("The store refused the request (state %1).").arg(int(code)));
    }
    const JsonScan::Span appclass = scan.member(top, QStringLiteral("appclass"));
    if (!appclass.isValid()) {
        formatNotRecognized("appclass");
        return failure(QObject::tr("The store's reply holds no app list."));
    }
    // appclass must hold an array named app; an empty array is a success with no apps.
    const JsonScan::Span apps = scan.member(appclass, QStringLiteral("app"));
    if (!scan.isArray(apps)) {
        formatNotRecognized("app");
        return failure(QObject::tr("The store's reply holds no app list."));
    }

    Result r;
    r.ok = true;
    // Elements that are not objects are skipped without being counted; objects past maxApps are
    // only counted. With maxApps 20 and 23 objects, 20 are read and dropped is 3.
    scan.elements(apps, [&](JsonScan::Span app) {
        // Something that is not an app object cannot become a cell.
        if (!scan.isObject(app))
            return true;
        if (r.apps.size() < maxApps)
            r.apps.append(readApp(scan.object(app)));
        else
            ++r.dropped;
        return true;
    });
    if (r.dropped > 0)
        qCDebug(lcStore, "the reply held %d apps more than the %d asked for; they were dropped",
                r.dropped, maxApps);
    return r;
}

} // namespace StoreReply
