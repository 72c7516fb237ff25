/*
 * Holds the closing steps of a read: deliver copies a fixed-size value whole or not at all, while
 * cutCount shortens a copy to what the caller's buffer can take.
 */
#include "read_protocol.h"

#include <cstring>


namespace ecgplug::reading {

std::int32_t deliver(const ReadRequest& request, const std::uint8_t* value, int written, int size) {
    if (request.buffer == nullptr) return size;
    if (request.bufferSize < size) return 0;
    std::memcpy(request.buffer, value, static_cast<std::size_t>(written));
    return size;
}

int cutCount(std::int32_t bufferSize, int limit) {
    if (bufferSize <= 0) return 0;
    return bufferSize < limit ? static_cast<int>(bufferSize) : limit;
}

}  // namespace ecgplug::reading
