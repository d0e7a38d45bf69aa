#include "core/link/recordlistparser.h"

#include "core/link/commandreply.h"

#include <charconv>
#include <cmath>

namespace {
// Every record gets every key, in this order; a member that is missing or of
// another kind gives an empty text. numberKey (if >= 0) takes numbers too.
std::optional<RecordListParser::Result> read(const CommandReply &reply, int max,
                                             const QStringList &keys, int numberKey)
{
    RecordListParser::Result r;
    QVector<JsonScan::Span> values(keys.size());
    r.total = reply.elements("data", max, [&](const JsonScan &scan, JsonScan::Span element) {
        values.fill(JsonScan::Span());
        // The last of a repeated name counts, as with Qt's reader.
        scan.members(element, [&](const QString &key, JsonScan::Span value) {
            const int k = keys.indexOf(key);
            if (k >= 0)
                values[k] = value;
            return true;
        });
        r.list.beginRecord();
        for (int k = 0; k < keys.size(); ++k) {
            const JsonScan::Span v = values.at(k);
            r.list.setField(keys.at(k), k == numberKey && scan.isNumber(v)
                                            ? RecordListParser::formatNumber(scan.number(v))
                                            : scan.string(v));
        }
    });
    if (r.total < 0)
        return std::nullopt;
    r.list.squeeze();
    return r;
}
} // namespace

QString RecordListParser::formatNumber(double value)
{
    // to_chars gives the same text as the 'g' format with 6 digits, without
    // the locale machinery, which matters for lists of ten thousand files.
    if (!std::isfinite(value))
        return QString::number(value, 'g', 6);
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 6);
    return QString::fromLatin1(buf, int(r.ptr - buf));
}

std::optional<RecordListParser::Result> RecordListParser::fileList(const CommandReply &reply,
                                                                   int max)
{
    static const QStringList keys{QStringLiteral("name"), QStringLiteral("type"),
                                  QStringLiteral("modifed"), QStringLiteral("size")};
    return read(reply, max, keys, 3);
}

std::optional<RecordListParser::Result> RecordListParser::appList(const CommandReply &reply,
                                                                  int max)
{
    static const QStringList keys{QStringLiteral("name"),   QStringLiteral("version"),
                                  QStringLiteral("size"),   QStringLiteral("package"),
                                  QStringLiteral("remove"), QStringLiteral("update")};
    return read(reply, max, keys, -1);
}
