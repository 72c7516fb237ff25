// Writing side of item_values.h: a value typed by a person, checked against the
// item's form before the library sees it, so that nothing is cut or wrapped
// silently.
#include <algorithm>
#include <charconv>

#include "host/item_values.h"
#include "host/record_date.h"
#include "host/text_encoding.h"

namespace ecgplug::host {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Takes the text only if all of it is one number: " 42 " gives 42, while "12a", "1.5" and an empty
// text give nothing. A number too large for long is refused as well.
std::optional<long> wholeNumber(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    // from_chars does not accept a leading plus sign.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Both limits are allowed values. `error` is written only on failure, so a caller may replace it
// with a message of its own.
std::optional<long> numberIn(std::string_view text, long low, long high, std::string& error) {
    const auto value = wholeNumber(text);
    if (!value || *value < low || *value > high) {
        error = "expected a whole number from " + std::to_string(low) + " to " + std::to_string(high);
        return std::nullopt;
    }
    return value;
}

// Numbers separated by commas or spaces, each 0 to 255, exactly `count` of them.
std::optional<Bytes> byteList(std::string_view text, int count, std::string& error) {
    Bytes bytes;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find_first_of(", ", at);
        const std::string_view part = text.substr(at, end == std::string_view::npos ? text.npos : end - at);
        at = end == std::string_view::npos ? text.size() : end + 1;
        // Separators in a row leave empty parts, so "1, 2" reads as two numbers and not three.
        if (part.empty()) continue;
        const auto value = numberIn(part, 0, 255, error);
        if (!value) {
            // Replaces numberIn's message, which knows nothing of how many numbers the item takes.
            error = "expected " + std::to_string(count) + " numbers from 0 to 255, separated by commas";
            return std::nullopt;
        }
        bytes.push_back(static_cast<std::uint8_t>(*value));
    }
    // The count is checked after the whole text is read, so that the message can say how many
    // numbers there were.
    if (bytes.size() != static_cast<std::size_t>(count)) {
        error = "expected " + std::to_string(count) + " numbers from 0 to 255, got " + std::to_string(bytes.size());
        return std::nullopt;
    }
    return bytes;
}

// Low byte first. The mask folds negative numbers into 16 bits: -2 becomes FE FF, and both -1 and
// 65535 become FF FF.
Bytes little16(long value) {
    const auto bits = static_cast<std::uint16_t>(value & 0xFFFF);
    return {static_cast<std::uint8_t>(bits & 0xFF), static_cast<std::uint8_t>(bits >> 8)};
}

// Checks in order that the text converts, that it holds no 0 byte and that it fits. The length has
// to come last because it is measured on the converted bytes, not on the UTF-8 that was typed.
std::optional<std::string> recordText(std::string_view text, std::size_t maxCharacters, std::string& error) {
    auto bytes = utf8ToRecordText(text);
    if (!bytes) {
        error = "not a text the record's code page (" + recordEncoding() + ") holds; see --encoding";
        return std::nullopt;
    }
    // The reading side ends a text at the first 0 byte, so anything behind one would be lost.
    if (bytes->find('\0') != std::string::npos) {
        error = "a text cannot hold a 0 byte";
        return std::nullopt;
    }
    if (bytes->size() > maxCharacters) {
        // The field holds bytes: a code page of several bytes a character holds fewer characters.
        const auto characters = static_cast<std::size_t>(std::count_if(
            text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
        error = "too long: at most " + std::to_string(maxCharacters) + " characters";
        // The character count leaves out UTF-8 continuation bytes. The longer message appears only
        // when characters and bytes differ: 20 characters that take 40 bytes need the explanation,
        // 40 that take 40 do not.
        if (characters != bytes->size())
            error += " of one byte; this text takes " + std::to_string(bytes->size()) + " bytes in " + recordEncoding();
        return std::nullopt;
    }
    return bytes;
}

// The buffer always has the full size, with zeros behind the text. maxCharacters must not exceed
// bufferSize, or the copy would run past the end; when it is smaller, at least one 0 byte follows
// the text.
std::optional<Bytes> textBytes(std::string_view text, std::size_t maxCharacters, std::size_t bufferSize,
                               std::string& error) {
    const auto bytes = recordText(text, maxCharacters, error);
    if (!bytes) return std::nullopt;
    Bytes buffer(bufferSize, 0);
    std::copy(bytes->begin(), bytes->end(), buffer.begin());
    return buffer;
}

std::optional<Bytes> numberPair(std::string_view text, std::string& error) {
    const std::size_t comma = text.find(',');
    if (comma == std::string_view::npos) {
        error = "expected two numbers separated by a comma, each 0 to 999";
        return std::nullopt;
    }
    // Each becomes three characters; a negative one would not read back.
    const auto first = numberIn(text.substr(0, comma), 0, 999, error);
    // The second number is tried only after the first succeeds, so `error` still describes the
    // first failure. Another comma in the rest makes it no whole number and is refused.
    const auto second = first ? numberIn(text.substr(comma + 1), 0, 999, error) : std::nullopt;
    if (!second) return std::nullopt;
    Bytes buffer = little16(*first);
    const Bytes high = little16(*second);
    buffer.insert(buffer.end(), high.begin(), high.end());
    // The buffer is five bytes: "120,80" becomes 120, 0, 80, 0, 0.
    buffer.push_back(0);
    return buffer;
}

}  // namespace

std::optional<Bytes> writeBytesFromText(const ItemDescription& item, std::string_view text, std::string& error) {
    // Text and PaddedText use width - 1 as their limit, so they need a width of at least 1; the
    // subtraction is unsigned.
    const auto width = static_cast<std::size_t>(item.writeWidth);
    switch (item.write) {
        case WriteForm::Text: return textBytes(text, width - 1, width, error);
        // FixedText may fill the whole field, and then no 0 byte follows it. With a width of 8 it
        // takes 8 bytes, where Text takes 7.
        case WriteForm::FixedText: return textBytes(text, width, width, error);
        case WriteForm::PaddedText: return textBytes(text, width - 1, width, error);
        case WriteForm::Characters: {
            const auto bytes = recordText(text, width, error);
            if (!bytes) return std::nullopt;
            // recordText has already refused a longer text, so this catches the shorter ones.
            // Nothing is padded here.
            if (bytes->size() != width) {
                error = "expected exactly " + std::to_string(width) + " character" + (width == 1 ? "" : "s");
                return std::nullopt;
            }
            return Bytes(bytes->begin(), bytes->end());
        }
        case WriteForm::Bytes: return byteList(text, item.writeWidth, error);
        case WriteForm::Byte: {
            const auto value = numberIn(text, 0, 255, error);
            if (!value) return std::nullopt;
            return Bytes{static_cast<std::uint8_t>(*value)};
        }
        // Same range as Byte, but two bytes go out with the high one zero: 200 becomes C8 00.
        case WriteForm::LowByte: {
            const auto value = numberIn(text, 0, 255, error);
            if (!value) return std::nullopt;
            return little16(*value);
        }
        case WriteForm::Signed16: {
            // The range covers both signed and unsigned ways of writing 16 bits, so 40000 and
            // -25536 give the same two bytes.
            const auto value = numberIn(text, -32768, 65535, error);
            if (!value) return std::nullopt;
            return little16(*value);
        }
        case WriteForm::NumberPair: return numberPair(text, error);
        case WriteForm::Code: {
            const auto value = numberIn(text, 0, 2, error);
            if (!value) return std::nullopt;
            // The item takes the digit as a character, so 2 is sent as '2' and not as the byte 2.
            return Bytes{static_cast<std::uint8_t>('0' + *value)};
        }
        case WriteForm::Date: {
            const auto date = parseIsoDate(text, error);
            if (!date) return std::nullopt;
            const auto bytes = itemFromDate(*date);
            return Bytes(bytes.begin(), bytes.end());
        }
        case WriteForm::VariableText: {
            // No 0 byte is added and the buffer is as long as the text. An empty text gives an
            // empty buffer, which writeItem passes on as a null pointer with size 0.
            const auto bytes = recordText(text, 255, error);
            if (!bytes) return std::nullopt;
            return Bytes(bytes->begin(), bytes->end());
        }
        case WriteForm::None: break;
    }
    error = "the item cannot be written";
    return std::nullopt;
}

std::optional<Bytes> writeBytesForForm(std::string_view formName, int width, std::string_view text,
                                       std::string& error) {
    // WriteForm::None is left out of the list, so its name is answered as unknown. A new write
    // form has to be added here as well as in writeBytesFromText.
    for (const WriteForm form : {WriteForm::Text, WriteForm::FixedText, WriteForm::PaddedText, WriteForm::Characters,
                                 WriteForm::Bytes, WriteForm::Byte, WriteForm::LowByte, WriteForm::Signed16,
                                 WriteForm::NumberPair, WriteForm::Code, WriteForm::Date, WriteForm::VariableText}) {
        if (formName != items::givenName(form)) continue;
        // writeBytesFromText looks only at the form and the width, so the other members can stay
        // zero.
        ItemDescription item{};
        item.write = form;
        item.writeWidth = width;
        return writeBytesFromText(item, text, error);
    }
    error = "unknown write form '" + std::string(formName) + "'";
    return std::nullopt;
}

}  // namespace ecgplug::host
