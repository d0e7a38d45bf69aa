// Feeds arbitrary bytes, cut into reads of varying size, through the command
// channel's receive path: packet reassembly, message framing, JSON, message
// codes and record lists. Nothing may crash, no body passes the message cap,
// and neither the packet nor the message buffer grows past its bound.
#include "core/link/commandcipher.h"
#include "core/link/commandmessage.h"
#include "core/link/commandreply.h"
#include "core/link/messageassembler.h"
#include "core/link/packetreassembler.h"
#include "core/link/recordlistparser.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool quiet = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("lumavane.*=false"));
        return true;
    }();
    (void)quiet;
    if (size < 1)
        return 0;
    const int step = 1 + data[0] % 64;
    const QByteArray stream =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data + 1), int(size - 1));

    PacketReassembler whole(Packet::BigEndian);
    const QList<QByteArray> all = whole.feed(stream);

    PacketReassembler pieces(Packet::BigEndian);
    MessageAssembler messages(4096);
    QList<QByteArray> cut;
    for (int off = 0; off < stream.size(); off += step) {
        for (const QByteArray &body : pieces.feed(stream.mid(off, step))) {
            cut.append(body);
            QByteArray text;
            if (!messages.feed(body, &text))
                continue;
            QJsonParseError error;
            const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
            CommandMessage::fromJson(doc.object());
            // The bounded reader takes nothing that Qt's reader refuses, and
            // reads the same codes and data.
            const std::optional<CommandReply> reply = CommandReply::read(text);
            if (reply) {
                if (error.error != QJsonParseError::NoError || !doc.isObject())
                    __builtin_trap();
                if (reply->text("data") != CommandMessage::fromJson(doc.object()).data)
                    __builtin_trap();
                const auto files = RecordListParser::fileList(*reply, 16);
                const auto apps = RecordListParser::appList(*reply, 16);
                if (files && (files->list.size() > 16 || files->total < files->list.size()))
                    __builtin_trap();
                if (bool(apps) != bool(files))
                    __builtin_trap();
            }
            bool ok = false;
            CommandCipher::decipherText(text, &ok);
        }
        if (messages.bufferedBytes() > 4096 + 64 * 1024)
            __builtin_trap();
        // A packet is buffered only up to its header and the largest body allowed.
        if (pieces.bufferedBytes() > Packet::headerSize + int(Packet::maxBodySize))
            __builtin_trap();
    }
    for (const QByteArray &body : all) {
        if (quint32(body.size()) > Packet::maxBodySize)
            __builtin_trap();
    }
    // When no header announces more than the cap, reads split anywhere must
    // find the same bodies as one read (a refused length drops what was
    // buffered, and how much that is depends on where reads end).
    bool oversize = false;
    for (int at = stream.indexOf("PKG/"); at >= 0; at = stream.indexOf("PKG/", at + 1)) {
        if (at + Packet::headerSize <= stream.size() &&
            Packet::readLength(stream.constData() + at, Packet::BigEndian) > Packet::maxBodySize)
            oversize = true;
    }
    if (!oversize && cut != all)
        __builtin_trap();
    return 0;
}
