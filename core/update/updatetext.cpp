#include "core/update/updatetext.h"

#include "core/update/updatelog.h"

#include <QStringList>

#include <cmath>

namespace {
// The file is read line by line with a limit of 255 characters: the rest of a
// longer line is read as the next line.
QStringList limitedLines(const QByteArray &text)
{
    const int Limit = 255;
    QStringList lines;
    const QStringList raw = QString::fromUtf8(text).split(QLatin1Char('\n'));
    for (int i = 0; i < raw.size(); ++i) {
        QString line = raw.at(i);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // The empty piece after a final line feed is no line.
        if (i == raw.size() - 1 && line.isEmpty())
            break;
        do {
            lines.append(line.left(Limit));
            line = line.mid(Limit);
        } while (!line.isEmpty());
    }
    return lines;
}
} // namespace

bool UpdateText::readVersion(const QString &value, quint32 *version)
{
    bool ok = false;
    const double number = value.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return false;
    const double whole = std::trunc(number);
    if (whole <= 0)
        *version = 0;
    else if (whole >= 4294967295.0)
        *version = 4294967295u;
    else
        *version = quint32(whole);
    return true;
}

UpdateText::Verdict UpdateText::read(const QByteArray &text, quint32 buildNumber)
{
    const QString Section = QStringLiteral("[lumavane]");
    const QString Key = QStringLiteral("recent_ver=");
    const QStringList lines = limitedLines(text);
    int i = 0;
    bool inSection = false;
    for (; i < lines.size() && !inSection; ++i) {
        qCDebug(lcUpdate).noquote() << QStringLiteral("1 file read line:") + lines.at(i);
        inSection = lines.at(i).startsWith(Section);
    }
    Verdict verdict = NoVersion;
    for (; inSection && i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        qCDebug(lcUpdate).noquote() << QStringLiteral("2 file read line:") + line;
        if (!line.startsWith(Key))
            continue;
        quint32 published = 0;
        if (readVersion(line.mid(Key.size()), &published) && published > buildNumber) {
            verdict = Newer;
            continue;
        }
        return Latest;
    }
    return verdict;
}
