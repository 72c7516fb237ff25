// Prints the library's item table: --json for programs (the Python bindings embed
// it), --markdown for docs/items.md. The build writes both into its tree and a
// test checks that docs/items.md is current.
#include <cstdio>
#include <cstring>
#include <string>

#include <nlohmann/json.hpp>

#include "format/leads.h"
#include "format/scale.h"
#include "items/item_table.h"

namespace {

namespace format = ecgplug::format;
namespace items = ecgplug::items;
using Json = nlohmann::ordered_json;

// Unit, index and special names can be missing; a null pointer must not reach the JSON string
// constructor, so it becomes a JSON null.
Json nameOrNull(const char* name) { return name == nullptr ? Json(nullptr) : Json(name); }

// kSizeDepends is a marker and not a byte count, so programs get null rather than a number they
// might allocate by.
Json sizeOrNull(int size) { return size == items::kSizeDepends ? Json(nullptr) : Json(size); }

// Keyed by layout name, with a layout that does not read the item left out. Starting from an
// explicit object makes an item that no layout reads print as {} and not as null.
Json readJson(const items::ItemRow& row) {
    Json read = Json::object();
    for (const items::Layout layout : items::kLayouts) {
        if (!items::readsIn(row, layout)) continue;
        const items::ReadWay& way = row.read[items::layoutIndex(layout)];
        Json form = {{"form", items::shownName(way.shown)}, {"size", sizeOrNull(way.sizeAnswer)}};
        if (way.shown == items::Shown::Entries) form["entrySize"] = way.entrySize;
        read[items::layoutName(layout)] = form;
    }
    return read;
}

// Shaped like readJson, so a program can walk both alike. The width is the plain bufferBytes, with
// no null case.
Json writeJson(const items::ItemRow& row) {
    Json write = Json::object();
    for (const items::Layout layout : items::kLayouts) {
        if (!items::writesIn(row, layout)) continue;
        const items::WriteWay& way = row.write[items::layoutIndex(layout)];
        write[items::layoutName(layout)] = {{"form", items::givenName(way.given)}, {"width", way.bufferBytes}};
    }
    return write;
}

// Lead rhythm and reference beats as the tool and the encoder scale them.
Json scaleOf(const items::ItemRow& row) {
    // The null returned for other items is what tableJson tests to leave the scale out. Among
    // waveform items, code 3720 and the codes from 3730 on take the reference scale; a 3725 would
    // take the rhythm scale.
    if (row.special != items::Special::DecodedWaveform) return nullptr;
    const bool reference = row.code == 3720 || row.code >= 3730;
    return reference ? format::kReferenceMicrovoltsPerUnit : format::kRhythmMicrovoltsPerUnit;
}

// A template because the name lists need not share one type: arrays of different lengths are
// different types.
template <class Names>
Json nameList(const Names& names) {
    Json list = Json::array();
    for (const char* name : names) list.push_back(name);
    return list;
}

// The lead names in each order a program meets them.
Json leadsJson() {
    return {{"waveBlockOrder", nameList(format::kWaveBlockLeadNames)},
            {"readingOrder", nameList(format::kReadingOrderLeadNames)},
            {"storedStreamOrder", nameList(format::kStoredLeadNames)},
            {"derived", nameList(format::kDerivedLeadNames)}};
}

// Microvolts per decoded unit of the WaveBlock's two kinds of samples.
Json scalesJson() {
    return {{"rhythmMicrovoltsPerUnit", format::kRhythmMicrovoltsPerUnit},
            {"referenceMicrovoltsPerUnit", format::kReferenceMicrovoltsPerUnit}};
}

// The first item that only `layout`'s catalogues know, read and write alike,
// with a size answer: its size query tells which catalogue serves a record (the
// tool's layout probe asks by the same rule). 0 when there is none.
constexpr int onlyIn(items::Layout layout) {
    // Rows are tried in table order and the first match wins, so a new row placed earlier can
    // change the answer. The item must be both readable and writable in `layout` and neither in
    // the other one.
    const items::Layout other = layout == items::Layout::Compact ? items::Layout::Extended : items::Layout::Compact;
    for (const items::ItemRow& row : items::itemTable()) {
        if (items::readsIn(row, layout) && items::writesIn(row, layout) && !items::readsIn(row, other) &&
            !items::writesIn(row, other) && row.read[items::layoutIndex(layout)].sizeAnswer > 0)
            return row.code;
    }
    return 0;
}

// The record's scale: the one item stated in microvolts. 0 unless exactly one is.
constexpr int rhythmScaleItem() {
    // The count runs through the whole table rather than stopping at the first match: a second
    // item in microvolts then gives 0 instead of a silent choice between the two.
    int found = 0;
    int count = 0;
    for (const items::ItemRow& row : items::itemTable()) {
        if (row.unit != items::Unit::Microvolts) continue;
        found = row.code;
        ++count;
    }
    return count == 1 ? found : 0;
}
// A table change that leaves a role without an item stops the build here, so rolesJson can use the
// codes without testing for 0. This needs both functions and the table to stay usable at compile
// time.
static_assert(onlyIn(items::Layout::Compact) != 0 && onlyIn(items::Layout::Extended) != 0 && rhythmScaleItem() != 0);

// Items a host asks by what they do rather than by code.
Json rolesJson() {
    Json probe = Json::object();
    for (const items::Layout layout : items::kLayouts) probe[items::layoutName(layout)] = onlyIn(layout);
    return {{"rhythmScale", rhythmScaleItem()}, {"layoutProbe", probe}};
}

// The ordered JSON type prints keys in the order they are added, so the same table gives the same
// text each time. Unit, index and special are present in every row, as null where they do not
// apply, while beforeLayout, waveBlockSize and microvoltsPerUnit appear just on the rows they
// concern.
std::string tableJson() {
    Json rows = Json::array();
    for (const items::ItemRow& row : items::itemTable()) {
        Json item = {{"code", row.code},
                     {"name", row.name},
                     {"unit", nameOrNull(items::unitName(row.unit))},
                     {"index", nameOrNull(items::indexingName(row.indexing))},
                     {"special", nameOrNull(items::specialName(row.special))},
                     {"read", readJson(row)},
                     {"write", writeJson(row)}};
        if (row.special == items::Special::Validity || row.special == items::Special::Decode)
            item["beforeLayout"] = true;  // answered by both exports, whatever the layout
        if (row.special == items::Special::Decode) item["waveBlockSize"] = ECGPLUG_WAVEBLOCK_SIZE;
        if (Json scale = scaleOf(row); !scale.is_null()) item["microvoltsPerUnit"] = scale;
        rows.push_back(item);
    }
    // A braced list whose elements are all pairs beginning with a string becomes a JSON object; an
    // element of another shape would turn the whole into an array.
    return Json{{"items", rows}, {"leads", leadsJson()}, {"scales", scalesJson()}, {"roles", rolesJson()}}.dump(1) + "\n";
}

// "compact, extended" / "compact" / "" for the layouts a direction serves.
template <class Serves>
std::string layoutsOf(const items::ItemRow& row, Serves serves) {
    std::string text;
    for (const items::Layout layout : items::kLayouts) {
        if (!serves(row, layout)) continue;
        if (!text.empty()) text += ", ";
        text += items::layoutName(layout);
    }
    return text;
}

// One value per layout, or one when both layouts agree.
template <class Value>
std::string perLayout(const items::ItemRow& row, bool (*serves)(const items::ItemRow&, items::Layout), Value value) {
    // An empty string stands for a layout that is not served, and `value` is not called for it.
    // With "12" and "21" the cell reads "12 / 21", with "12" twice it reads "12", and with
    // Extended alone "21". An item served by neither layout gets an empty cell.
    std::string compact, extended;
    if (serves(row, items::Layout::Compact)) compact = value(items::Layout::Compact);
    if (serves(row, items::Layout::Extended)) extended = value(items::Layout::Extended);
    if (compact.empty()) return extended;
    if (extended.empty() || extended == compact) return compact;
    return compact + " / " + extended;
}

std::string tableMarkdown() {
    // The header's eleven columns must keep the order in which the loop below joins the cells of a
    // row.
    std::string out =
        "# Items\n\n"
        "Every item code of `efGetData` and `efSetData`, generated from the library's item\n"
        "table (`src/items/item_table.h`) by `ecgplug_item_table --markdown`; a test checks\n"
        "that this file is current. Where the layouts differ, a cell gives Compact / Extended.\n"
        "Size: the answer to a null buffer (\"record\" where it depends on the record); width:\n"
        "the bytes a write takes from the caller's buffer.\n\n"
        "| code | name | read in | read form | size | write in | write form | width | index | function | unit |\n"
        "|---|---|---|---|---|---|---|---|---|---|---|\n";
    for (const items::ItemRow& row : items::itemTable()) {
        const auto readForm = [&](items::Layout layout) {
            const items::ReadWay& way = row.read[items::layoutIndex(layout)];
            std::string form = items::shownName(way.shown);
            if (way.shown == items::Shown::Entries) form += " of " + std::to_string(way.entrySize);
            return form;
        };
        // The same marker that sizeOrNull turns into null is shown here as the word "record".
        const auto readSize = [&](items::Layout layout) {
            const int size = row.read[items::layoutIndex(layout)].sizeAnswer;
            return size == items::kSizeDepends ? std::string("record") : std::to_string(size);
        };
        const auto writeForm = [&](items::Layout layout) {
            return std::string(items::givenName(row.write[items::layoutIndex(layout)].given));
        };
        const auto writeWidth = [&](items::Layout layout) {
            return std::to_string(row.write[items::layoutIndex(layout)].bufferBytes);
        };
        // Each of these may be null, and adding a null pointer to a std::string is undefined,
        // hence the tests where the row is joined.
        const char* index = items::indexingName(row.indexing);
        const char* special = items::specialName(row.special);
        const char* unit = items::unitName(row.unit);
        out += "| " + std::to_string(row.code) + " | " + row.name + " | " + layoutsOf(row, items::readsIn) + " | " +
               perLayout(row, items::readsIn, readForm) + " | " + perLayout(row, items::readsIn, readSize) + " | " +
               layoutsOf(row, items::writesIn) + " | " + perLayout(row, items::writesIn, writeForm) + " | " +
               perLayout(row, items::writesIn, writeWidth) + " | " + (index ? index : "") + " | " +
               (special ? special : "") + " | " + (unit ? unit : "") + " |\n";
    }
    // The leading newline leaves an empty line that ends the table; without it Markdown would take
    // the note as one more row.
    out += "\nItems 3836 (decode) and 5000 (validity) are answered by both exports before any\n"
           "layout test; the decode fills the host's `WaveBlock`, not the caller's buffer.\n";
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    // Exactly one argument is accepted. The usage message goes to stderr, so redirected output
    // does not receive it. The exit code is 2 for wrong arguments and 3 when fewer bytes are
    // written than the text holds, which lets a build step notice either.
    const bool json = argc == 2 && std::strcmp(argv[1], "--json") == 0;
    const bool markdown = argc == 2 && std::strcmp(argv[1], "--markdown") == 0;
    if (!json && !markdown) {
        std::fprintf(stderr, "usage: ecgplug_item_table --json | --markdown\n");
        return 2;
    }
    const std::string text = json ? tableJson() : tableMarkdown();
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() ? 0 : 3;
}
