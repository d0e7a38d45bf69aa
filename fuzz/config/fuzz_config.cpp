// Feeds arbitrary bytes to the configuration loader: any file must load as a
// map or as an empty configuration, never crash or allocate without bound.
#include "core/base/config.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Config::Map map;
    const bool ok = Config::decode(
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size)), &map);
    if (ok) {
        // What loads must save back to a file that loads the same map.
        Config::Map again;
        if (!Config::decode(Config::encode(map), &again) || again != map)
            __builtin_trap();
    } else if (!map.isEmpty()) {
        __builtin_trap();
    }
    return 0;
}
