#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <functional>

// Walks JSON text without building it. A peer's reply may hold a million
// entries in a few megabytes, and QJsonDocument would build every one of
// them before anybody could look; here the text is checked as JSON in one
// pass and only the values a reader takes are built (from their own bytes).
// A value is a Span of the text; the text must outlive the scan.
class JsonScan
{
public:
    // Nesting deeper than this is refused as an error.
    static constexpr int MaxDepth = 256;

    struct Span
    {
        int begin = 0; // the value's first byte
        int end = 0;   // one past its last byte
        bool isValid() const { return end > begin; }
        int size() const { return end - begin; }
    };

    // The first length bytes of text (all of it when length < 0).
    explicit JsonScan(const QByteArray &text, int length = -1);

    // The one value of the text, with nothing but blanks around it; an
    // invalid span when the text is no JSON (see error()).
    Span top() const;
    // Where the value at pos (after blanks) ends; -1 on bad JSON.
    int skip(int pos, int depth = 0) const;

    // The members of the object at span, in text order: fn(key, value), which
    // returns false to stop. False when span is no object.
    bool members(Span object, const std::function<bool(const QString &, Span)> &fn) const;
    // The value of the last member named key (the one JSON readers keep), or
    // an invalid span.
    Span member(Span object, const QString &key) const;
    // The elements of the array at span, in order: fn(value), false stops.
    bool elements(Span array, const std::function<bool(Span)> &fn) const;

    // The first byte of the value: '{', '[', '"', 't', 'f', 'n', '-' or a digit.
    char kind(Span span) const;
    bool isObject(Span span) const { return kind(span) == '{'; }
    bool isArray(Span span) const { return kind(span) == '['; }
    bool isString(Span span) const { return kind(span) == '"'; }
    bool isNumber(Span span) const;

    // A string value's text, escapes resolved, as UTF-8 (the raw bytes of a
    // string without escapes are taken as they are); empty for other values.
    QByteArray stringBytes(Span span) const;
    QString string(Span span) const { return QString::fromUtf8(stringBytes(span)); }
    // A number value; 0 for other values.
    double number(Span span) const;
    // The value built as Qt's JSON classes build it.
    QJsonValue value(Span span) const;
    QJsonObject object(Span span) const { return value(span).toObject(); }

    // What was wrong with the text, for a log line; empty when nothing was.
    QString error() const { return m_error; }
    int errorOffset() const { return m_errorAt; }

private:
    int blanks(int pos) const;
    int fail(int pos, const char *what) const;
    int skipString(int pos) const;
    int skipNumber(int pos) const;
    int skipLiteral(int pos, const char *word) const;
    int skipContainer(int pos, int depth) const;

    const char *m_data;
    int m_size;
    QByteArray m_text; // holds the bytes m_data points into
    mutable QString m_error;
    mutable int m_errorAt = -1;
};
