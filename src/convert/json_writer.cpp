/*
 * Builds the metadata document in steps: factsJson makes the head, metadataJson adds the items and
 * the unanswered codes, and metadataText turns the result into text.
 */
#include "json_writer.h"

namespace ecgplug::convert {

using nlohmann::json;

json factsJson(const std::string& source, const RecordFacts& facts, bool decodes) {
    json document = {{"file", source}, {"bytes", facts.fileBytes}, {"valid", facts.valid}, {"layout", facts.layout}};
    // An unknown value leaves its key out instead of writing null.
    if (facts.totalLength) document["total_length"] = *facts.totalLength;
    document["truncated"] = facts.truncated;
    json checksum = json::object();
    if (facts.storedChecksum) checksum["stored"] = *facts.storedChecksum;
    if (facts.recomputedChecksum) checksum["recomputed"] = *facts.recomputedChecksum;
    // Two empty optionals compare equal, so without the has_value test a record with neither
    // checksum would count as matching.
    checksum["matches"] = facts.storedChecksum.has_value() && facts.storedChecksum == facts.recomputedChecksum;
    document["checksum"] = checksum;
    if (!facts.warnings.empty()) document["warnings"] = facts.warnings;
    document["decodes"] = decodes;
    document["microvolts_per_unit"] = {{"rhythm", kRhythmMicrovoltsPerUnit},
                                       {"reference", kReferenceMicrovoltsPerUnit}};
    return document;
}

json metadataJson(const RecordContent& record) {
    json document = factsJson(record.source, record.facts, true);  // a record converts only when it decodes
    json items = json::object();
    // A code that occurs twice keeps its last item.
    for (const FieldValue& field : record.fields) items[std::to_string(field.code)] = field.item;
    document["items"] = items;
    document["unanswered"] = record.unanswered;
    return document;
}

std::string metadataText(const RecordContent& record) {
    // The replace handler writes U+FFFD for bytes that are not valid UTF-8, where the default
    // handler would throw.
    return metadataJson(record).dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

}  // namespace ecgplug::convert
