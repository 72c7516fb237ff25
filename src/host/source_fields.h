// The record's fields from what a signal's source says about the recording:
// id, name and date into their own fields, every other fact (and a date the
// record cannot hold) into the variable text. Applied before a caller's own
// edits, so that what a user sets wins.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/item_catalogue.h"
#include "writer/input/signal_input.h"

namespace ecgplug::host {

using SourceFields = writer::SourceFields;

struct FieldEdit {
    const ItemDescription* item;
    std::vector<std::uint8_t> value;
};

// The edits for `fields` in a record of `layout`. A text longer than its field
// is cut to fit, with a warning; "SOURCE: warning: ..." lines go to `warnings`.
std::vector<FieldEdit> sourceFieldEdits(const SourceFields& fields, Layout layout, const std::string& source,
                                        std::vector<std::string>& warnings);

// The variable text made of `fields`' notes (and a date the date field cannot
// hold): "Label: value; Label: value".
std::string sourceNotesText(const SourceFields& fields);

}  // namespace ecgplug::host
