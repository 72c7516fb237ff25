// What de-identification does to each field of a record, made from the item
// table: the patient's id gets a pseudonym, the name is removed, dates move by
// the patient's day offset, and every text whose meaning the record does not
// give (the variable text field included) is cleared unless the user keeps it.
// Numbers, codes and the waveforms stay as they are.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "host/keyed_hash.h"
#include "host/record_probe.h"

namespace ecgplug::host {

enum class DeidAction { Keep, Pseudonym, Remove, ShiftDate, ClearText };

struct DeidRule {
    std::uint16_t code;
    const char* name;
    DeidAction action;
};

// One rule per writable field of a `layout` record, in order of code; codes
// that share a field with a lower one are left out (they change with it).
std::vector<DeidRule> deidRules(Layout layout);

// "kept", "pseudonym", "removed", "shifted", "cleared".
const char* actionName(DeidAction action);

struct DeidSettings {
    DeidKey key;
    std::set<std::uint16_t> keep;  // texts the user keeps, by code
};

// The rule's action once the user's --keep codes are taken into account.
DeidAction effectiveAction(const DeidRule& rule, const DeidSettings& settings);

// The code of a text that --keep may name (by code or name); nothing and
// `error` for any other item (names, ids and dates are never kept).
std::optional<std::uint16_t> keepableText(std::string_view itemText, std::string& error);

}  // namespace ecgplug::host
