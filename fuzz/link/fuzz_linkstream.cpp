// Feeds arbitrary bytes, cut into reads of varying size, through the command
// channel's receive path: packet reassembly, message framing, JSON, message
// codes and record lists. Nothing may crash, and the message buffer stays
// bounded.
#include "core/link/commandcipher.h"
#include "core/link/commandmessage.h"
#include "core/link/messageassembler.h"
#include "core/link/packetreassembler.h"
#include "core/link/recordlist.h"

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
            const QJsonObject o = QJsonDocument::fromJson(text).object();
            CommandMessage::fromJson(o);
            delete RecordListParser::fileList(o.value(QLatin1String("data")));
            delete RecordListParser::appList(o.value(QLatin1String("data")));
            bool ok = false;
            CommandCipher::decipherText(text, &ok);
        }
        if (messages.bufferedBytes() > 4096 + 64 * 1024)
            __builtin_trap();
    }
    // Without a byte of 0x7f or above no length field can be oversize, and
    // reads split anywhere must find the same bodies as one read.
    bool mayBeOversize = false;
    for (const char c : stream)
        mayBeOversize = mayBeOversize || static_cast<unsigned char>(c) >= 0x7f;
    if (!mayBeOversize && cut != all)
        __builtin_trap();
    return 0;
}
