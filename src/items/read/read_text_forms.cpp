// Text forms: the fixed-width texts of blocks 0 and 1 and the variable text field.
#include <cstring>

#include "platform/platform.h"
#include "read_forms.h"
#include "read_protocol.h"
#include "record/record_view.h"

namespace ecgplug::reading {

namespace {

constexpr std::uint8_t kSpace = 32;

// The bounded copy reads at most allowance - 1 characters: the field's width.
std::int32_t copyText(const ReadRequest& request, const std::uint8_t* field, int allowance) {
    const int count = cutCount(request.bufferSize, allowance);
    if (count == 0) return 0;
    platform::copyTextBounded(reinterpret_cast<char*>(request.buffer), reinterpret_cast<const char*>(field),
                              count);
    return count;
}

// Terminates the `length` bytes at `text` behind their last non-space byte, then
// moves the terminated text past its leading spaces. Only the space counts.
void trimSpaces(std::uint8_t* text, int length) {
    int end = length;
    while (end > 0 && text[end - 1] == kSpace) --end;
    text[end] = 0;
    int leading = 0;
    while (text[leading] == kSpace) ++leading;
    if (leading == 0) return;
    const int terminated = platform::textLength(reinterpret_cast<const char*>(text));
    std::memmove(text, text + leading, static_cast<std::size_t>(terminated - leading + 1));
}

}  // namespace

std::int32_t readText(const ReadRequest& request, FieldPlace place, int allowance) {
    const std::uint8_t* field = locateField(request.view, place, allowance - 1);
    if (field == nullptr) return 0;
    if (request.buffer == nullptr) return allowance;
    return copyText(request, field, allowance);
}

std::int32_t readWholeText(const ReadRequest& request, FieldPlace place, int allowance) {
    const std::uint8_t* field = locateField(request.view, place, allowance - 1);
    if (field == nullptr) return 0;
    if (request.buffer == nullptr) return allowance;
    if (request.bufferSize < allowance) return 0;
    return copyText(request, field, allowance);
}

std::int32_t readTextSizedFirst(const ReadRequest& request, FieldPlace place, int allowance) {
    if (request.buffer == nullptr) return allowance;
    return readText(request, place, allowance);
}

std::int32_t readNoText(const ReadRequest& request) {
    if (request.buffer != nullptr && request.bufferSize >= 1) request.buffer[0] = 0;
    return 0;
}

std::int32_t readTrimmedText(const ReadRequest& request, FieldPlace lengthPlace) {
    const std::uint8_t* lengthByte = locateField(request.view, lengthPlace, 1);
    if (lengthByte == nullptr) return 0;
    const int length = lengthByte[0];
    // The layout tests do not reach into a Compact record's text: it may run past
    // the record's end.
    const std::uint8_t* text = locateField(request.view, {lengthPlace.block, lengthPlace.offset + 1}, length);
    if (text == nullptr) return 0;
    if (request.buffer == nullptr) return length;
    if (request.bufferSize < 1) return 0;
    const int count = cutCount(request.bufferSize - 1, length);
    std::memcpy(request.buffer, text, static_cast<std::size_t>(count));
    trimSpaces(request.buffer, count);
    return count + 1;
}

}  // namespace ecgplug::reading
