#include "host/deid_record.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include <nlohmann/json.hpp>

#include "host/item_catalogue.h"
#include "host/record_date.h"
#include "host/record_edit.h"

namespace ecgplug::host {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Dates move back by 1 to this many days: far enough that a date cannot be
// guessed from its neighbours, near enough to stay inside the years a record holds.
constexpr std::uint32_t kLongestShiftDays = 730;
constexpr std::size_t kPseudonymDigits = 10;  // fits the id field of both layouts
// A removed text shorter than this is not searched for in the bytes left over:
// two or three letters turn up by chance among the coded waveforms.
constexpr std::size_t kShortestResidue = 4;

std::string textOf(const std::optional<Bytes>& bytes) {
    if (!bytes) return "";
    std::string text(bytes->begin(), std::find(bytes->begin(), bytes->end(), std::uint8_t{0}));
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool holdsNothing(const Bytes& bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0 || b == ' '; });
}

std::string hashedValue(const DeidKey& key, std::uint16_t code, const Bytes& bytes) {
    std::string message = "old-value:" + std::to_string(code) + ":";
    message.append(bytes.begin(), bytes.end());
    return hexOf(keyedHash(key, message));
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
long daysFromCivil(int year, int month, int day) {
    year -= month <= 2;
    const long era = (year >= 0 ? year : year - 399) / 400;
    const long yearOfEra = year - era * 400;
    const long dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

void civilFromDays(long days, int& year, int& month, int& day) {
    days += 719468;
    const long era = (days >= 0 ? days : days - 146096) / 146097;
    const long dayOfEra = days - era * 146097;
    const long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long monthIndex = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    year = static_cast<int>(yearOfEra + era * 400 + (month <= 2));
}

bool isUnsetDate(const RecordDate& date) {
    return date.month == 0 && date.day == 0 && date.hour == 0 && date.minute == 0 &&
           (date.year == 1900 || date.year == 2000);
}

struct Patient {
    std::string basis;
    std::string identity;  // what the keyed hashes of this patient are made from
};

Patient patientOf(HostRecord& record) {
    if (const std::string id = textOf(readItem(record, itemCodeFromText("id").value_or(0))); !id.empty())
        return {"id", "id:" + id};
    if (const std::string name = textOf(readItem(record, itemCodeFromText("name").value_or(0))); !name.empty())
        return {"name", "name:" + name};
    // Neither: each record is a patient of its own.
    return {"record", "record:" + hexOf(sha256(heldBytes(record)))};
}

std::string pseudonymOf(const DeidKey& key, const Patient& patient) {
    std::string digits = hexOf(keyedHash(key, "pseudonym:" + patient.identity)).substr(0, kPseudonymDigits);
    std::transform(digits.begin(), digits.end(), digits.begin(), [](char c) { return static_cast<char>(std::toupper(c)); });
    return "P" + digits;
}

int shiftDaysOf(const DeidKey& key, const Patient& patient) {
    const Digest digest = keyedHash(key, "date-shift:" + patient.identity);
    const std::uint32_t value = static_cast<std::uint32_t>(digest[0]) << 24 | static_cast<std::uint32_t>(digest[1]) << 16 |
                                static_cast<std::uint32_t>(digest[2]) << 8 | digest[3];
    return static_cast<int>(1 + value % kLongestShiftDays);
}

class Editor {
public:
    Editor(HostRecord& record, Layout layout) : record_(record), layout_(layout) {}

    bool write(std::uint16_t code, const Bytes& value) {
        const ItemDescription* item = findWriteItem(code, layout_);
        if (item == nullptr) return fail("item " + itemLabel(code) + " cannot be written");
        std::string error;
        if (!applyEdit(record_, *item, value, error)) return fail(error);
        return true;
    }

    // Overwrites every byte of a text field: first with spaces to its end, then
    // with `text` (empty to clear), so that no byte of the old text stays behind
    // its terminator.
    bool writeText(std::uint16_t code, const std::string& text) {
        const ItemDescription* item = findWriteItem(code, layout_);
        if (item == nullptr) return fail("item " + itemLabel(code) + " cannot be written");
        const auto width = static_cast<std::size_t>(item->writeWidth);
        Bytes value(width, 0);
        std::copy_n(text.begin(), std::min(text.size(), width - 1), value.begin());
        if (item->write == WriteForm::Text) {
            Bytes spaces(width, ' ');
            spaces.back() = 0;
            if (!write(code, spaces)) return false;
        }
        return write(code, value);
    }

    bool fail(std::string problem) {
        problem_ = std::move(problem);
        return false;
    }
    const std::string& problem() const { return problem_; }

private:
    HostRecord& record_;
    Layout layout_;
    std::string problem_;
};

DeidResult failure(std::string problem) {
    DeidResult result;
    result.problem = std::move(problem);
    result.fault = Fault::record;
    return result;
}

// The day-shifted date, or nothing when it leaves the years a record holds.
std::optional<RecordDate> shifted(const RecordDate& date, int days) {
    RecordDate moved = date;
    civilFromDays(daysFromCivil(date.year, date.month, date.day) - days, moved.year, moved.month, moved.day);
    if (moved.year < kFirstStorableYear || moved.year > kLastStorableYear) return std::nullopt;
    return moved;
}

}  // namespace

DeidResult deidentifyRecord(HostRecord& record, Layout layout, const DeidSettings& settings) {
    if (layout == Layout::Neither) return failure("not a record of either layout");
    if (!decodeWaveforms(record)) return failure("waveforms do not decode");
    const Bytes waveformsBefore = record.waveBlock;

    DeidResult result;
    const Patient patient = patientOf(record);
    result.patientBasis = patient.basis;
    result.pseudonym = pseudonymOf(settings.key, patient);
    const int shiftDays = shiftDaysOf(settings.key, patient);
    result.shiftHash = hexOf(keyedHash(settings.key, "date-shift-days:" + std::to_string(shiftDays)));

    Editor editor(record, layout);
    std::vector<std::string> removedTexts;
    for (const DeidRule& rule : deidRules(layout)) {
        const DeidAction action = effectiveAction(rule, settings);
        if (action == DeidAction::Keep) continue;
        const ItemDescription* item = findWriteItem(rule.code, layout);
        const bool variableText = item != nullptr && item->write == WriteForm::VariableText;
        // The variable text needs one byte more than its size answer to come whole.
        const std::optional<Bytes> old = readItem(record, rule.code, 0, variableText ? 1 : 0);
        const Bytes oldBytes = old.value_or(Bytes{});
        bool changed = true;
        switch (action) {
            case DeidAction::Pseudonym:
                removedTexts.push_back(textOf(old));
                if (!editor.writeText(rule.code, result.pseudonym)) return failure(editor.problem());
                break;
            case DeidAction::Remove:
                removedTexts.push_back(textOf(old));
                if (!editor.writeText(rule.code, "")) return failure(editor.problem());
                break;
            case DeidAction::ClearText:
                if (variableText) {
                    // The rewrite widens the field to 255 bytes; a field that holds
                    // no character is left as it is.
                    changed = old && !holdsNothing(*old);
                    if (changed && !editor.write(rule.code, {})) return failure(editor.problem());
                } else if (!editor.writeText(rule.code, "")) {
                    return failure(editor.problem());
                }
                removedTexts.push_back(textOf(old));
                break;
            case DeidAction::ShiftDate: {
                if (!old || old->size() < 6) {
                    changed = false;
                    break;
                }
                const RecordDate date = dateFromItem(*old);
                if (isUnsetDate(date)) {
                    changed = false;
                    break;
                }
                RecordDate stored{1900, 0, 0, 0, 0};  // an unset date: what is no calendar date is removed
                if (isoDate(date)) {
                    const auto moved = shifted(date, shiftDays);
                    if (!moved) return failure("item " + itemLabel(rule.code) +
                                               ": the shifted date would leave the years 1981 to 2027 that a "
                                               "record holds; not de-identified");
                    stored = *moved;
                }
                const auto bytes = itemFromDate(stored);
                if (!editor.write(rule.code, Bytes(bytes.begin(), bytes.end()))) return failure(editor.problem());
                break;
            }
            case DeidAction::Keep: break;
        }
        if (changed) result.touched.push_back({rule.code, rule.name, action, hashedValue(settings.key, rule.code, oldBytes)});
    }

    // Bytes that no item reaches might hold a copy of a removed text.
    const auto held = heldBytes(record);
    for (const std::string& text : removedTexts) {
        if (text.size() < kShortestResidue) continue;
        if (std::search(held.begin(), held.end(), text.begin(), text.end()) != held.end())
            return failure("a removed text is still in the record's bytes (where no item reaches, or in a kept "
                           "text); not de-identified");
    }
    if (!decodeWaveforms(record) || record.waveBlock != waveformsBefore)
        return failure("the waveforms would not decode as before; not de-identified");
    result.done = true;
    return result;
}

nlohmann::json policyDescription(Layout layout, const DeidSettings& settings) {
    nlohmann::json fields = nlohmann::json::object();
    for (const DeidRule& rule : deidRules(layout))
        fields[std::to_string(rule.code) + " " + rule.name] = actionName(effectiveAction(rule, settings));
    return fields;
}

}  // namespace ecgplug::host
