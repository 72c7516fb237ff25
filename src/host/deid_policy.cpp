/*
 * Derives the de-identification rules from the item table and applies the user's exceptions to
 * them. Each table row with a write way for the layout gets an action from its name or the kind of
 * write, unless an earlier row already covers the same field. The settings can then turn a cleared
 * text into a kept one, and nothing else. The check of a --keep argument uses these same rules, so
 * what it accepts is what the settings can change.
 */
#include "host/deid_policy.h"

#include "host/item_catalogue.h"
#include "items/item_table.h"

namespace ecgplug::host {

namespace {

namespace items = ecgplug::items;

// Item table names of the fields that name the patient.
constexpr std::string_view kIdField = "id";
constexpr std::string_view kNameField = "name";

// The name tests come before the switch: id and name would otherwise be judged by their write
// operation, and a text among them would become clearable and so open to --keep.
DeidAction actionFor(const items::ItemRow& row, const items::WriteWay& way) {
    if (row.name == kIdField) return DeidAction::Pseudonym;
    if (row.name == kNameField) return DeidAction::Remove;
    switch (way.op) {
        case items::WriteOp::Date: return DeidAction::ShiftDate;
        case items::WriteOp::Text:
        case items::WriteOp::PaddedText: return DeidAction::ClearText;
        case items::WriteOp::Special:
            // Of the special writes only the variable text is free text; the others keep their
            // value.
            return way.given == items::Given::VariableText ? DeidAction::ClearText : DeidAction::Keep;
        default: return DeidAction::Keep;
    }
}

// Two ways reach the same field when operation, place, width and table position all agree. Special
// writes never count as equal, so each such row gets its own rule.
bool sameField(const items::WriteWay& a, const items::WriteWay& b) {
    return a.op == b.op && a.op != items::WriteOp::Special && a.place.block == b.place.block &&
           a.place.offset == b.place.offset && a.width == b.width && a.table.offset == b.table.offset &&
           a.table.firstByte == b.table.firstByte;
}

std::optional<items::Layout> tableLayout(Layout layout) {
    if (layout == Layout::Compact) return items::Layout::Compact;
    if (layout == Layout::Extended) return items::Layout::Extended;
    return std::nullopt;
}

}  // namespace

std::vector<DeidRule> deidRules(Layout layout) {
    std::vector<DeidRule> rules;
    const auto inTable = tableLayout(layout);
    // A record of neither layout gets no rules at all.
    if (!inTable) return rules;
    const std::size_t index = items::layoutIndex(*inTable);
    std::vector<items::WriteWay> seen;
    for (const items::ItemRow& row : items::itemTable()) {
        const items::WriteWay& way = row.write[index];
        if (way.op == items::WriteOp::None || row.special == items::Special::Checksum) continue;
        bool alias = false;
        // The first row to reach a field wins and gives the rule its code, name and action; a
        // later row for that field adds nothing.
        for (const items::WriteWay& earlier : seen) alias = alias || sameField(earlier, way);
        if (alias) continue;
        seen.push_back(way);
        rules.push_back({row.code, row.name, actionFor(row, way)});
    }
    return rules;
}

const char* actionName(DeidAction action) {
    switch (action) {
        case DeidAction::Keep: return "kept";
        case DeidAction::Pseudonym: return "pseudonym";
        case DeidAction::Remove: return "removed";
        case DeidAction::ShiftDate: return "shifted";
        case DeidAction::ClearText: return "cleared";
    }
    return "kept";
}

DeidAction effectiveAction(const DeidRule& rule, const DeidSettings& settings) {
    // A kept code whose rule is not ClearText has no effect, so ids, names and dates stay
    // protected even if their codes get into the set.
    if (rule.action == DeidAction::ClearText && settings.keep.count(rule.code) != 0) return DeidAction::Keep;
    return rule.action;
}

std::optional<std::uint16_t> keepableText(std::string_view itemText, std::string& error) {
    const auto code = itemCodeFromText(itemText);
    if (!code) {
        error = "--keep: unknown item '" + std::string(itemText) + "'";
        return std::nullopt;
    }
    // The argument is checked without a record, so a text that is clearable in either layout is
    // accepted. A code left out of the rules because it shares an earlier row's field is not found
    // here.
    for (const Layout layout : {Layout::Compact, Layout::Extended}) {
        for (const DeidRule& rule : deidRules(layout)) {
            if (rule.code == *code && rule.action == DeidAction::ClearText) return code;
        }
    }
    error = "--keep: item " + itemLabel(*code) +
            " is not a free text (only texts whose meaning the record does not give can be kept; "
            "names, ids and dates never are)";
    return std::nullopt;
}

}  // namespace ecgplug::host
