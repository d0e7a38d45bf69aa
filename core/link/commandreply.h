#pragma once

#include "core/base/jsonscan.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>

// One message from the TV on the command channel, read without building it
// whole. Messages may be as large as the channel's 64 MiB cap; the envelope
// ("type", "cmd") is read from the text, and each reader takes only what it
// needs from "data": a string once as bytes, or the first objects of a list.
class CommandReply
{
public:
    // The message in the first length bytes of text (all when length < 0);
    // nothing when it is not a JSON object (see error).
    static std::optional<CommandReply> read(const QByteArray &text, int length = -1,
                                            QString *error = nullptr);

    int type() const { return m_type; }
    int cmd() const { return m_cmd; }

    // A string member's text; empty when it is missing or no string.
    QString text(const char *key) const;
    // A string member's bytes, escapes resolved (UTF-8); empty likewise.
    QByteArray bytes(const char *key) const;
    bool isArray(const char *key) const;
    // Calls fn for each of the first max elements of an array member (an
    // element that is no object comes as an empty one) and answers how many
    // elements the array holds, or -1 when the member is no array.
    int objects(const char *key, int max, const std::function<void(const QJsonObject &)> &fn) const;
    // The same without building the elements: fn gets the scan of the
    // message and each element's span, to take from it what it needs.
    int elements(const char *key, int max,
                 const std::function<void(const JsonScan &scan, JsonScan::Span element)> &fn) const;

private:
    explicit CommandReply(const QByteArray &text, int length);
    JsonScan::Span span(const char *key) const;
    int code(JsonScan::Span span) const;

    JsonScan m_scan;
    JsonScan::Span m_data;
    JsonScan::Span m_result;
    int m_type = 0;
    int m_cmd = 0;
};
