// The read dispatcher: the item table says which form serves a code in a layout;
// items with a function of their own go to it.
#include "read_catalogue.h"

#include "read_forms.h"
#include "wave_items.h"

namespace ecgplug {

namespace {

// Serves the codes whose row names a function of its own, called from readItem when the row's op
// is Special. Only the header group and mark table readers take index. For the beat table,
// way.option is handed on as a plain number, the place where read_extended.cpp passes
// kBeatScanLimit.
std::int32_t readSpecial(const items::ItemRow& row, const items::ReadWay& way, RecordView& view,
                         std::int32_t index, void* buffer, std::int32_t bufferSize) {
    switch (row.special) {
        case items::Special::HeaderGroup: return readHeaderGroupItem(view, row.code, index, buffer, bufferSize);
        case items::Special::BeatTable: return readBeatTableItem(view, row.code, buffer, bufferSize, way.option);
        case items::Special::MarkTable: return readMarkTableItem(view, row.code, index, buffer, bufferSize);
        case items::Special::DecodedWaveform: return readDecodedWaveItem(view, row.code, buffer, bufferSize);
        // A special with no reader here yields 0, the same answer as an unknown code.
        default: return 0;
    }
}

}  // namespace

// Looks the code up, picks the row's way for the layout and lets its op choose the form. index
// reaches only the Special items; the plain forms ignore it.
std::int32_t readItem(items::Layout layout, RecordView& view, std::uint16_t code, std::int32_t index,
                      void* buffer, std::int32_t bufferSize) {
    using namespace reading;
    using items::ReadOp;
    const items::ItemRow* row = items::findItem(code);
    if (row == nullptr) return 0;
    // A known code may still lack a form in this layout: its op is then None and the answer 0.
    const items::ReadWay& way = row->read[items::layoutIndex(layout)];
    const ReadRequest r{view, static_cast<std::uint8_t*>(buffer), bufferSize};
    switch (way.op) {
        case ReadOp::None: return 0;
        case ReadOp::Raw: return readRaw(r, way.place, way.width);
        case ReadOp::RawPadded: return readRawPadded(r, way.place, way.width, way.size);
        case ReadOp::ByteAsU16: return readByteAsU16(r, way.place);
        case ReadOp::BigEndianU16: return readBigEndianU16(r, way.place);
        case ReadOp::TextSizeU16: return readTextSizeU16(r, way.place);
        case ReadOp::EntryBytes: return readEntryBytes(r, way.table);
        // Only the block number of the place is used, since a constant has no field to locate.
        case ReadOp::Constant: return readConstant(r, way.place.block, way.constant);
        // option has no meaning of its own: it is a YearWindow here, a CodeForm for CodeCharacter
        // and a bare number for the beat table. A row must therefore fill it to match its op.
        case ReadOp::Date: return readDate(r, way.place, static_cast<YearWindow>(way.option));
        case ReadOp::TwoNumbers: return readTwoNumbers(r, way.place, way.second);
        case ReadOp::CodeCharacter: return readCodeCharacter(r, way.place, static_cast<CodeForm>(way.option));
        case ReadOp::FourDigits: return readFourDigits(r, way.place);
        case ReadOp::RawCut: return readRawCut(r, way.place, way.width);
        case ReadOp::Text: return readText(r, way.place, way.width);
        case ReadOp::WholeText: return readWholeText(r, way.place, way.width);
        case ReadOp::TextSizedFirst: return readTextSizedFirst(r, way.place, way.width);
        case ReadOp::NoText: return readNoText(r);
        case ReadOp::TrimmedText: return readTrimmedText(r, way.place);
        case ReadOp::Special: return readSpecial(*row, way, view, index, buffer, bufferSize);
    }
    // Each case returns, so only an op value that no case names gets here.
    return 0;
}

}  // namespace ecgplug
