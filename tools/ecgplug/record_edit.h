// Editing a record as a host does: one write item through the write catalogue,
// then item 5001 for the checksum, then the file replaced atomically.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host_record.h"
#include "item_catalogue.h"
#include "record_open.h"

namespace ecgcli {

// The write row for an item given by code or name, for a record of `layout`.
// Null, with `error` and `exitCode` (kExitUsage) set, when there is none.
const ItemDescription* writableItem(std::string_view itemText, Layout layout, std::string& error, int& exitCode);

// Stores `value` (already checked against the item's form), recomputes the
// checksum, and makes sure the record still has a layout. False with `error` and
// `exitCode` when the library refused or the record would be broken.
bool applyEdit(HostRecord& record, const ItemDescription& item, const std::vector<std::uint8_t>& value,
               std::string& error, int& exitCode);

struct EditOptions {
    bool noBackup = false;  // no numbered backup FILE.~N~ of the old file
    bool force = false;     // edit a read-only file, or a record whose checksum differs
};

// Replaces the file, keeping a numbered backup unless `noBackup`. Reports failures.
int saveEdit(const std::string& path, const HostRecord& record, const OpenedRecord& opened, const EditOptions& edit);

// A record whose stored checksum differs may be damaged: an edit would seal the
// damage in with a fresh checksum. True (reported, `exitCode` set) when the
// edit must not go on.
bool refuseDamagedRecord(const std::string& path, const OpenedRecord& opened, const EditOptions& edit,
                         int& exitCode);

// Prints "PATH: CODE (name) = VALUE" as the record now reads.
void printEdited(const std::string& path, HostRecord& record, Layout layout, std::uint16_t code);

}  // namespace ecgcli
