/*
 * Makes a record through the library's own writer instead of the hand-built layout of buildRecord.
 * Sample fields and the caller's text and extra block go into one RecordContents, which is written
 * twice: once without a buffer to learn the length, once into a buffer of that length.
 */
#include "written_record.h"

#include <cstring>
#include <stdexcept>

#include "writer/record_writer.h"

namespace ecgtest {

namespace {

namespace writer = ecgplug::writer;

template <std::size_t N>
void text(char (&field)[N], const char* value) {
    std::memset(field, 0, N);
    // Copies at most N - 1 characters, so the zero set above still ends a value that is cut short.
    std::strncpy(field, value, N - 1);
}

writer::RecordFields sampleFields() {
    writer::RecordFields f{};
    text(f.text3001, "ID0001");
    f.firstDate = {2011, {5, 4, 9, 30}};
    f.secondDate = {2012, {6, 7, 10, 45}};
    f.number3211 = 1234;
    text(f.text3470, "Doe^Jane");
    f.byte3346 = 41;
    f.code3004 = 2;
    text(f.text3002, "Ward 7");
    text(f.text3382, "Dr. Smith");
    text(f.text3012, "Room 3");
    for (int i = 0; i < 10; ++i) f.numbers3582[i] = static_cast<std::uint16_t>(100 + i);
    return f;
}

}  // namespace

Bytes writtenRecord(Shape shape, const Bytes& variableText, const Bytes& extra) {
    // The other two shapes have no single layout to hand to the writer.
    if (shape != Shape::Compact && shape != Shape::Extended) throw std::invalid_argument("not a layout");
    writer::RecordContents contents{};
    contents.layout = shape == Shape::Compact ? ecgplug::RecordLayout::Compact : ecgplug::RecordLayout::Extended;
    contents.fields = sampleFields();
    // Points into the caller's bytes without copying, so they must live through both writes.
    contents.text = {variableText.data(), static_cast<std::int32_t>(variableText.size())};
    contents.extra = {extra.data(), static_cast<std::int32_t>(extra.size())};
    const writer::WriteResult size = writer::writeRecord(contents, nullptr, 0);
    Bytes record(static_cast<std::size_t>(size.length));
    const writer::WriteResult written =
        writer::writeRecord(contents, record.data(), static_cast<std::int32_t>(record.size()));
    // Only the second result is checked for an error, and it becomes an exception carrying the
    // writer's description.
    if (written.error != writer::WriterError::None) throw std::runtime_error(writer::describeError(written.error));
    return record;
}

}  // namespace ecgtest
