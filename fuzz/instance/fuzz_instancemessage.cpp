// Feeds arbitrary bytes to the single-instance message reader, as a peer on
// the instance socket could send them: every answer is bounded, and what reads
// as a whole message writes back to the very bytes it was read from.
#include "core/launch/instancemessage.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    InstanceMessage message;
    int used = -1;
    if (InstanceMessage::parse(bytes, &message, &used) != InstanceMessage::Parse::Complete)
        return 0;
    if (used < InstanceMessage::headerSize || used > bytes.size() || !message.fits() ||
        message.encode() != bytes.left(used))
        __builtin_trap();
    return 0;
}
