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

// The document's head, before the items: file, size, validity, layout,
// checksum, warnings, whether the waveforms decode, the microvolt scale.
// `ecgplug info --json` starts from it too.
nlohmann::json factsJson(const std::string& source, const RecordFacts& facts, bool decodes);

// The document, indented, with a final line end.
std::string metadataText(const RecordContent& record);

}  // namespace ecgplug::convert
