// The library's two exports.
#include "dispatch.h"
#include "ecgplug.h"

// The two exports differ only in the Direction they pass on. Validity and decode are answered
// before the direction is looked at, so either export serves them.
extern "C" ECGPLUG_API std::int32_t ECGPLUG_CALL efGetData(RecordContext* ctx, std::uint32_t item,
                                                           std::int32_t index, void* buffer,
                                                           std::int32_t bufferSize) {
    return ecgplug::dispatchItem(ecgplug::Direction::Read, ctx, item, index, buffer, bufferSize);
}

// Reaches the write catalogue for the remaining codes, with `buffer` as the input.
extern "C" ECGPLUG_API std::int32_t ECGPLUG_CALL efSetData(RecordContext* ctx, std::uint32_t item,
                                                           std::int32_t index, void* buffer,
                                                           std::int32_t bufferSize) {
    return ecgplug::dispatchItem(ecgplug::Direction::Write, ctx, item, index, buffer, bufferSize);
}
