/*
 * Turns a Host value into a literal IPv4 or IPv6 address; allowed then compares that address with
 * the receiving address and the listed machine addresses.
 */
#include "core/http/hostcheck.h"

namespace {

// Port text must be 0 to 65535 and begin with a digit, so "+80" or " 80" fail whatever toUInt
// accepts.
bool isPort(const QString &text)
{
    bool ok = false;
    const uint port = text.toUInt(&ok);
    return ok && port <= 65535 && !text.isEmpty() && text.at(0).isDigit();
}

} // namespace

QHostAddress HostCheck::literalAddress(const QString &host)
{
    QString name = host.trimmed();
    // Bracketed form: anything after ']' must be ':' and a port, and the inside must parse as
    // IPv6, e.g. "[::1]:80" gives ::1.
    if (name.startsWith(QLatin1Char('['))) {
        const int close = name.indexOf(QLatin1Char(']'));
        if (close < 0)
            return QHostAddress();
        const QString after = name.mid(close + 1);
        if (!after.isEmpty() && !(after.startsWith(QLatin1Char(':')) && isPort(after.mid(1))))
            return QHostAddress();
        const QHostAddress a(name.mid(1, close - 1));
        return a.protocol() == QAbstractSocket::IPv6Protocol ? a : QHostAddress();
    }
    // Unbracketed: the first ':' starts the port, so a bare IPv6 such as "::1" leaves ":1" as the
    // port, fails, and is refused.
    const int colon = name.indexOf(QLatin1Char(':'));
    if (colon >= 0) {
        if (!isPort(name.mid(colon + 1)))
            return QHostAddress();
        name = name.left(colon);
    }
    // Dotted quads only: QHostAddress would also take "1" or "0x7f.1".
    const QStringList parts = name.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return QHostAddress();
    for (const QString &p : parts) {
        bool ok = false;
        if (p.isEmpty() || p.size() > 3 || p.toUInt(&ok) > 255 || !ok || !p.at(0).isDigit())
            return QHostAddress();
    }
    return QHostAddress(name);
}

bool HostCheck::allowed(const QString &host, const QHostAddress &local,
                        const QList<QHostAddress> &machine)
{
    if (host.trimmed().isEmpty())
        return true;
    const QHostAddress named = literalAddress(host);
    if (named.isNull())
        return false;
    // The comparison treats a v4-mapped IPv6 address as its IPv4 form.
    if (named.isEqual(local, QHostAddress::ConvertV4MappedToIPv4))
        return true;
    for (const QHostAddress &a : machine) {
        if (named.isEqual(a, QHostAddress::ConvertV4MappedToIPv4))
            return true;
    }
    return false;
}
