// The write dispatcher: the item table says which form stores a code in a layout;
// the text rewrite and the checksum have functions of their own.
#include "write_catalogue.h"

#include "record/layout.h"
#include "text_rewrite.h"
#include "write_forms.h"

namespace ecgplug {

namespace {

// Serves the rows whose write way is Special. The text rewrite answers 0 even after storing the
// text, so its result does not tell success from refusal.
std::int32_t writeSpecial(const items::ItemRow& row, RecordView& view, std::int32_t index,
                          const std::uint8_t* source, std::int32_t bufferSize) {
    switch (row.special) {
        case items::Special::TextRewrite: return rewriteTextField(view, index, source, bufferSize);
        // Source and size are ignored, so a null buffer recomputes the checksum here instead of
        // asking for a size.
        case items::Special::Checksum: return updateChecksum(view.ctx) == 1 ? 1 : 0;
        default: return 0;
    }
}

}  // namespace

// Finds the row for the code, takes the write way of the given layout and passes the request to
// the matching form. Buffer and size are not tested here; each form receives them as they came.
// The index goes to the special items only.
std::int32_t writeItem(items::Layout layout, RecordView& view, std::uint16_t code, std::int32_t index,
                       void* buffer, std::int32_t bufferSize) {
    using items::WriteOp;
    const items::ItemRow* row = items::findItem(code);
    if (row == nullptr) return 0;
    // A row holds one write way per layout, so the same code can be stored at different places, or
    // be writable in one layout and answer 0 in the other.
    const items::WriteWay& way = row->write[items::layoutIndex(layout)];
    const auto* source = static_cast<const std::uint8_t*>(buffer);
    switch (way.op) {
        case WriteOp::None: return 0;
        case WriteOp::Raw: return writeRaw(view, way.place, way.width, source, bufferSize);
        case WriteOp::LowByte: return writeLowByte(view, way.place, source, bufferSize);
        case WriteOp::Be16: return writeBe16(view, way.place, source, bufferSize);
        case WriteOp::Text: return writeText(view, way.place, way.width, source, bufferSize);
        case WriteOp::PaddedText: return writePaddedText(view, way.place, source, bufferSize);
        case WriteOp::TwoNumbers: return writeTwoNumbers(view, way.place, way.second, source, bufferSize);
        case WriteOp::Code: return writeCode(view, way.place, source, bufferSize);
        case WriteOp::Date: return writeDate(view, way.place, source, bufferSize);
        case WriteOp::TableBytes: return writeTableBytes(view, way.table, source, bufferSize);
        case WriteOp::IdTwice: return writeIdTwice(view, source, bufferSize);
        case WriteOp::IdText: return writeIdText(view, source, bufferSize);
        case WriteOp::Special: return writeSpecial(*row, view, index, source, bufferSize);
    }
    // Reached only by an operation value that has no case above.
    return 0;
}

}  // namespace ecgplug
