// Internal to the converters: a record's metadata as JSON, the document of
// `ecgplug info --json --no-samples` (docs/info.schema.json: file, validity,
// layout, checksum, every item the record answers by code; the beats are items
// 3718 and 3719).
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "record_content.h"

namespace ecgplug::convert {

nlohmann::json metadataJson(const RecordContent& record);

// The document, indented, with a final line end.
std::string metadataText(const RecordContent& record);

}  // namespace ecgplug::convert
