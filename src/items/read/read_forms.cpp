// Fixed-size forms: raw bytes, 16-bit numbers, entry tables and constants.
#include <algorithm>
#include <array>

#include "read_forms.h"
#include "read_protocol.h"
#include "record/record_view.h"
#include "record/byte_order.h"

namespace ecgplug::reading {

namespace {

// Room for the largest value built here: item 3598, 36 bytes.
constexpr int kLargestValue = 36;

// Shared last step of the forms that answer with a 16-bit number. The value is written in the
// host's byte order, whatever order the record used. The bytes live on this stack frame, so
// deliver has to be done with them when it returns.
std::int32_t deliverU16(const ReadRequest& request, std::uint16_t value) {
    std::array<std::uint8_t, 2> bytes;
    storeHost16(bytes.data(), value);
    return deliver(request, bytes.data(), 2, 2);
}

}  // namespace

// Hands out the stored bytes in place, without a copy or a change of byte order; width is both the
// length located and the size answered.
std::int32_t readRaw(const ReadRequest& request, FieldPlace place, int width) {
    const std::uint8_t* field = locateField(request.view, place, width);
    if (field == nullptr) return 0;
    return deliver(request, field, width, width);
}

std::int32_t readRawPadded(const ReadRequest& request, FieldPlace place, int width, int size) {
    const std::uint8_t* field = locateField(request.view, place, width);
    // A width above size would copy more than is delivered, and a size above kLargestValue would
    // overrun the array below.
    if (field == nullptr || width > size || size > kLargestValue) return 0;
    // The zero fill is the padding: with width 2 and size 4, bytes 2 and 3 stay zero.
    std::array<std::uint8_t, kLargestValue> value{};
    std::copy_n(field, width, value.begin());
    return deliver(request, value.data(), size, size);
}

std::int32_t readByteAsU16(const ReadRequest& request, FieldPlace place) {
    const std::uint8_t* field = locateField(request.view, place, 1);
    if (field == nullptr) return 0;
    return deliverU16(request, field[0]);
}

std::int32_t readBigEndianU16(const ReadRequest& request, FieldPlace place) {
    const std::uint8_t* field = locateField(request.view, place, 2);
    if (field == nullptr) return 0;
    // Stored bytes 01 2C give 300 on any host.
    return deliverU16(request, loadBe16(field));
}

std::int32_t readTextSizeU16(const ReadRequest& request, FieldPlace place) {
    const std::uint8_t* field = locateField(request.view, place, 1);
    if (field == nullptr) return 0;
    // The sum is made as int, so a length byte of 255 gives 256 and does not wrap to 0; a length
    // of 0 gives 1.
    return deliverU16(request, static_cast<std::uint16_t>(field[0] + 1));
}

// Gathers the same few bytes from each entry of a block 2 table and packs them without gaps.
// Twelve entries at 3 bytes each give 36, exactly kLargestValue.
std::int32_t readEntryBytes(const ReadRequest& request, EntryTable table) {
    const int size = table.entries * table.bytesPerEntry;
    const int width = table.entries * table.entrySize;
    // The full table is located, not just the bytes taken, so a table that is cut short yields 0
    // and no partial value. firstByte + bytesPerEntry must stay within entrySize for the copies to
    // remain inside it.
    const std::uint8_t* field = locateField(request.view, inBlock2(table.offset), width);
    if (field == nullptr || size > kLargestValue) return 0;
    std::array<std::uint8_t, kLargestValue> value{};
    for (int entry = 0; entry < table.entries; ++entry) {
        // The source advances by entrySize and the target by bytesPerEntry: at 3 bytes per entry,
        // entry 2 lands at offset 6.
        std::copy_n(field + entry * table.entrySize + table.firstByte, table.bytesPerEntry,
                    value.begin() + entry * table.bytesPerEntry);
    }
    return deliver(request, value.data(), size, size);
}

std::int32_t readConstant(const ReadRequest& request, std::uint16_t block, const ConstantValue& value) {
    // The block is only tested for presence; its content plays no part in the value.
    if (locateBlock(request.view, block) == nullptr) return 0;
    // Bytes written and size answered are separate numbers here, while the other forms in this
    // file pass the same number for both.
    return deliver(request, value.bytes.data(), value.written, value.size);
}

}  // namespace ecgplug::reading
