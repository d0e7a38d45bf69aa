#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>

// One request or answer on the single-instance socket. A second start of the
// program asks the running one to come to the front (Show) or hands it files
// to send to the TV (Send); the running one answers a Send with a Reply.
//
// On the wire, numbers big-endian:
//   "LMVN"   magic
//   u8       version (1)
//   u8       kind (1 Show, 2 Send, 3 Reply)
//   u8       status (a Reply's exit status for the second start; 0 otherwise)
//   u8       0
//   u32      body length, at most maxBodySize
//   body:    u32 item count, at most maxItems, then each item as u32 length + bytes
// A Show has no items, a Send one path per item (at least one), a Reply one
// line of text per item (UTF-8). Paths travel as the file system names them,
// byte for byte. A reader that meets another version refuses the message: the
// layout after the version byte belongs to that version.
class InstanceMessage
{
public:
    enum Kind : quint8
    {
        Show = 1,
        Send = 2,
        Reply = 3
    };

    enum class Parse
    {
        Complete,       // a whole message was read
        NeedMore,       // a correct beginning; more bytes are due
        Malformed,      // not a message of this protocol
        Oversize,       // longer than the limits
        UnknownVersion, // the magic, then a version this reader does not know
    };

    static constexpr char magic[] = "LMVN";
    static constexpr quint8 currentVersion = 1;
    static constexpr int headerSize = 12;
    static constexpr quint32 maxBodySize = 1024 * 1024;
    static constexpr quint32 maxItems = 1024;
    // A reply names at most this many refused files, each line cut to
    // maxReplyLineChars characters, so that it always fits the same limits
    // as the request (1024 paths of 1 KiB fit a request, not their refusals).
    static constexpr int maxReplyRefusals = 20;
    static constexpr int maxReplyLineChars = 1024;

    static InstanceMessage show();
    // paths are turned into the file system's bytes (QFile::encodeName).
    static InstanceMessage send(const QStringList &paths);
    static InstanceMessage reply(quint8 status, const QStringList &lines);
    // The reply to a Send: the refusals (at most maxReplyRefusals, then one
    // line that counts the rest), then the closing lines; status 1 when
    // something was refused, else 0. It always fits.
    static InstanceMessage sendReply(const QStringList &refusals, const QStringList &closing);

    Kind kind() const { return m_kind; }
    quint8 status() const { return m_status; }
    const QList<QByteArray> &items() const { return m_items; }
    // The items as file names (QFile::decodeName) and as text lines (UTF-8).
    QStringList paths() const;
    QStringList lines() const;

    // False when the message is over the limits; it cannot be encoded then.
    bool fits() const;
    // The message on the wire; empty when it does not fit.
    QByteArray encode() const;

    // Reads the message at the front of buffer. Complete: *message holds it
    // and *used says how many bytes it took. Every other answer leaves both
    // alone; after Malformed, Oversize and UnknownVersion nothing more of that
    // stream can be read.
    static Parse parse(const QByteArray &buffer, InstanceMessage *message, int *used);

    // A message of any kind with these items, for tests and fuzzing.
    static InstanceMessage make(Kind kind, quint8 status, const QList<QByteArray> &items);

private:
    Kind m_kind = Show;
    quint8 m_status = 0;
    QList<QByteArray> m_items;
};
