// Writes the tool's item catalogue as the JSON item table that the Python
// package embeds: {"items": [{code, name, unit, index, special, read, write}]},
// one object per code, "read" and "write" keyed by the layouts that serve them.
//   ecgplug_item_table_json OUT.json
#include <cstdio>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "item_catalogue.h"

namespace {

using nlohmann::json;
using namespace ecgcli;

// Gives null for None and for a value outside the enum, which main takes to mean that the row has
// no read entry. The switch has no default, so a compiler that warns about unhandled enumerators
// can point at a newly added form.
const char* readForm(ReadForm form) {
    switch (form) {
        case ReadForm::Text: return "text";
        case ReadForm::Byte: return "byte";
        case ReadForm::Number: return "number";
        case ReadForm::SignedNumber: return "signed-number";
        case ReadForm::Bytes: return "bytes";
        case ReadForm::Entries: return "entries";
        case ReadForm::NumberPair: return "number-pair";
        case ReadForm::Date: return "date";
        case ReadForm::Float: return "float";
        case ReadForm::NumberList: return "number-list";
        case ReadForm::Samples: return "samples";
        case ReadForm::VariableText: return "variable-text";
        case ReadForm::None: break;
    }
    return nullptr;
}

// Follows the same null convention as readForm, for the write side of a row.
const char* writeForm(WriteForm form) {
    switch (form) {
        case WriteForm::Text: return "text";
        case WriteForm::FixedText: return "fixed-text";
        case WriteForm::PaddedText: return "padded-text";
        case WriteForm::Characters: return "characters";
        case WriteForm::Bytes: return "bytes";
        case WriteForm::Byte: return "byte";
        case WriteForm::LowByte: return "low-byte";
        case WriteForm::Signed16: return "signed16";
        case WriteForm::NumberPair: return "number-pair";
        case WriteForm::Code: return "code";
        case WriteForm::Date: return "date";
        case WriteForm::VariableText: return "variable-text";
        case WriteForm::None: break;
    }
    return nullptr;
}

// Returns json rather than a C string, so the final nullptr becomes a JSON null and the "index"
// key is present for unindexed items too.
json indexName(Indexing indexing) {
    switch (indexing) {
        case Indexing::HeaderGroup: return "header-group";
        case Indexing::MarkEntry: return "mark-entry";
        case Indexing::None: break;
    }
    return nullptr;
}

// `layouts` is a bit mask: a row with both bits set stores the same entry under both keys. A later
// row of the same code and layout replaces the earlier entry.
void addLayouts(json& target, std::uint8_t layouts, const json& entry) {
    if ((layouts & kCompact) != 0) target["compact"] = entry;
    if ((layouts & kExtended) != 0) target["extended"] = entry;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT.json\n", argv[0]);
        return 2;
    }
    // The map is ordered by code, so the output runs in ascending code order whatever order the
    // catalogue has.
    std::map<std::uint16_t, json> items;
    for (const ItemDescription& row : itemCatalogue()) {
        // operator[] inserts a null value for a new code, so is_null below marks the first row of
        // that code. Later rows add only read and write forms; name, index and the rest stay as
        // the first row gave them.
        json& item = items[row.code];
        if (item.is_null()) {
            item = {{"code", row.code}, {"name", row.name}, {"unit", nullptr}, {"index", indexName(row.indexing)},
                    {"special", row.code == 3602 ? json("text-rewrite") : json(nullptr)},
                    {"read", json::object()}, {"write", json::object()}};
        }
        if (const char* form = readForm(row.read)) {
            json entry = {{"form", form}};
            if (row.read == ReadForm::Entries) entry["entrySize"] = row.entrySize;
            addLayouts(item["read"], row.readLayouts, entry);
        }
        if (const char* form = writeForm(row.write)) {
            json entry = {{"form", form}};
            // A width of 0 means the row sets none, and the key is then left out.
            if (row.writeWidth != 0) entry["width"] = row.writeWidth;
            addLayouts(item["write"], row.writeLayouts, entry);
        }
    }
    json table = {{"items", json::array()}};
    for (auto& [code, item] : items) table["items"].push_back(item);
    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr) return 3;
    const std::string text = table.dump(1) + "\n";
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    // fclose stands first in the condition so that the file is closed even after a short write.
    // Its result counts because buffered bytes may reach the disk only then.
    return std::fclose(out) == 0 && written ? 0 : 3;
}
