// Internal to the converters: a record's metadata as JSON, in the form of
// `ecgplug info --json --no-samples` (file, validity, layout, checksum, every
// item the record answers by code), with the beats added.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "record_content.h"

namespace ecgplug::convert {

nlohmann::json metadataJson(const RecordContent& record);

// The document, indented, with a final line end.
std::string metadataText(const RecordContent& record);

}  // namespace ecgplug::convert
