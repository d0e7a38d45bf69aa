/*
 * Reads a message from the TV lazily on a JsonScan. read checks that the top value is an object
 * and keeps only the spans of "type", "cmd", "data" and "result", turning type and cmd into
 * numbers at once. text, bytes, isArray, objects and elements later decode just the "data" or
 * "result" span asked for; any other key gives an empty span, so they return empty or -1.
 */
#include "core/link/commandreply.h"

#include "core/link/commandmessage.h"

namespace {
// "type" and "cmd" are short numbers or number texts; anything longer is no code.
constexpr int MaxCodeBytes = 32;
} // namespace

CommandReply::CommandReply(const QByteArray &text, int length) : m_scan(text, length) {}

std::optional<CommandReply> CommandReply::read(const QByteArray &text, int length, QString *error)
{
    CommandReply reply(text, length);
    const JsonScan::Span top = reply.m_scan.top();
    if (!reply.m_scan.isObject(top)) {
        // An invalid top span means the text did not scan, so the scan's own error is reported; a
        // valid one was JSON but not an object.
        if (error)
            *error = top.isValid() ? QStringLiteral("not an object") : reply.m_scan.error();
        return std::nullopt;
    }
    JsonScan::Span type, cmd;
    // Only the members the services read are remembered; the last of a
    // repeated name counts, as with Qt's reader.
    reply.m_scan.members(top, [&](const QString &key, JsonScan::Span value) {
        if (key == QLatin1String("type"))
            type = value;
        else if (key == QLatin1String("cmd"))
            cmd = value;
        else if (key == QLatin1String("data"))
            reply.m_data = value;
        else if (key == QLatin1String("result"))
            reply.m_result = value;
        return true;
    });
    reply.m_type = reply.code(type);
    reply.m_cmd = reply.code(cmd);
    return reply;
}

int CommandReply::code(JsonScan::Span span) const
{
    // A missing member gives 0. A span longer than 32 bytes is also 0, so that a huge value is
    // never decoded just to be found not to be a code.
    if (!span.isValid() || span.size() > MaxCodeBytes)
        return 0;
    return CommandMessage::readCode(m_scan.value(span));
}

JsonScan::Span CommandReply::span(const char *key) const
{
    if (qstrcmp(key, "data") == 0)
        return m_data;
    if (qstrcmp(key, "result") == 0)
        return m_result;
    return JsonScan::Span();
}

QString CommandReply::text(const char *key) const
{
    return m_scan.string(span(key));
}

QByteArray CommandReply::bytes(const char *key) const
{
    return m_scan.stringBytes(span(key));
}

bool CommandReply::isArray(const char *key) const
{
    return m_scan.isArray(span(key));
}

int CommandReply::objects(const char *key, int max,
                          const std::function<void(const QJsonObject &)> &fn) const
{
    return elements(key, max, [&](const JsonScan &scan, JsonScan::Span element) {
        fn(scan.isObject(element) ? scan.object(element) : QJsonObject());
    });
}

int CommandReply::elements(
    const char *key, int max,
    const std::function<void(const JsonScan &scan, JsonScan::Span element)> &fn) const
{
    const JsonScan::Span array = span(key);
    if (!m_scan.isArray(array))
        return -1;
    int count = 0;
    m_scan.elements(array, [&](JsonScan::Span element) {
        // Elements past max are counted but not passed to fn: an array of 500 with max 100 calls
        // fn 100 times and returns 500.
        if (count++ < max)
            fn(m_scan, element);
        return true;
    });
    return count;
}
