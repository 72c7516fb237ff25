#include "host/convert_content.h"

#include <filesystem>

#include "convert/json_writer.h"
#include "convert/record_uids.h"
#include "host/convert_fields.h"
#include "host/field_items.h"
#include "host/leads.h"
#include "host/record_file.h"
#include "host/record_open.h"

namespace ecgplug::host {

namespace {

using ecgplug::convert::Beat;

constexpr std::uint16_t kBeatTypesItem = 3718;      // attribute bits per beat
constexpr int kMillisecondsPerSample = 1000 / ECGPLUG_WAVE_SAMPLE_RATE;
// Beats of these kinds get the reference beat added back: they have its shape.
constexpr unsigned kKindMask = 0x7;
constexpr unsigned kReinsertedKind = 0;
constexpr unsigned kReinsertedKindAlso = 5;

std::vector<std::uint16_t> numbers(const std::optional<std::vector<std::uint8_t>>& bytes) {
    std::vector<std::uint16_t> values;
    if (!bytes) return values;
    for (std::size_t at = 0; at + 1 < bytes->size(); at += 2)
        values.push_back(static_cast<std::uint16_t>((*bytes)[at] | (*bytes)[at + 1] << 8));
    return values;
}

std::vector<Beat> readBeats(HostRecord& record) {
    const std::vector<std::uint16_t> types = numbers(readItem(record, kBeatTypesItem));
    const std::vector<std::uint16_t> intervals = numbers(readItem(record, kBeatTimesItem));
    std::vector<Beat> beats;
    long milliseconds = 0;
    for (std::size_t i = 0; i < intervals.size() && i < types.size(); ++i) {
        // The first value is a time, the others distances kept to 16 bits: as
        // signed numbers they also tell a beat that lies before the one ahead.
        milliseconds += i == 0 ? intervals[i] : static_cast<std::int16_t>(intervals[i]);
        const long sample = milliseconds / kMillisecondsPerSample;
        if (sample < 0 || sample >= ECGPLUG_WAVE_RHYTHM_SAMPLES) continue;  // outside the 10 s
        const unsigned kind = types[i] & kKindMask;
        beats.push_back({static_cast<int>(sample), kind == kReinsertedKind || kind == kReinsertedKindAlso});
    }
    return beats;
}

}  // namespace

ecgplug::convert::RecordFacts recordFacts(const RecordProbe& probe) {
    ecgplug::convert::RecordFacts facts = {probe.fileBytes,       probe.valid,     layoutName(probe.layout),
                                           probe.totalLength,     probe.truncated, probe.storedChecksum,
                                           probe.recomputedChecksum, {}};
    if (checksumDiffers(probe)) facts.warnings.push_back(checksumProblem(probe) + "; the record may be damaged");
    return facts;
}

nlohmann::json factsDocument(const std::string& path, const RecordProbe& probe, bool decodes) {
    return ecgplug::convert::factsJson(path, recordFacts(probe), decodes);
}

ecgplug::convert::Leads inReadingOrder(const LeadSamples& leads) {
    ecgplug::convert::Leads ordered;
    for (std::size_t i = 0; i < ordered.size(); ++i) ordered[i] = leads[static_cast<std::size_t>(kReadingOrder[i])];
    return ordered;
}

namespace {

// The content of the record placed in `record` and probed: de-identified first
// when asked, then decoded and asked for everything the converters write.
ContentAttempt contentOfPlaced(const std::string& source, RecordProbe probe, HostRecord& record,
                               const DeidSettings* deid) {
    ContentAttempt made;
    if (deid != nullptr) {
        made.deid = deidentifyRecord(record, probe.layout, *deid);
        if (!made.deid.done) return {std::nullopt, made.deid.problem, made.deid.fault, "", {}};
        // The facts of the record as de-identified, not of the file read.
        probe = probeRecord(record, static_cast<std::int64_t>(recordToSave(record).size()));
    }
    // Before the decode: the bytes as the host holds them (an "HDR" prefix already
    // removed; de-identified when asked, so that no identifier derived from them
    // leads back to the original).
    const std::span<const std::uint8_t> held = heldBytes(record);
    std::string digest = ecgplug::convert::sha256Digest(
        std::string_view(reinterpret_cast<const char*>(held.data()), held.size()));
    if (!decodeWaveforms(record)) return {std::nullopt, "waveforms do not decode", Fault::record, "", {}};
    LeadSamples rhythm;
    LeadSamples reference;
    if (!readLeads(record, false, rhythm) || !readLeads(record, true, reference))
        return {std::nullopt, "the decoded leads cannot be read", Fault::record, "", {}};

    ecgplug::convert::RecordContent content;
    // A folder's name may name the patient; the file's own name is the user's choice.
    content.source = deid != nullptr ? std::filesystem::path(source).filename().string() : source;
    content.digest = std::move(digest);
    content.facts = recordFacts(probe);
    content.rhythm = inReadingOrder(rhythm);
    content.reference = inReadingOrder(reference);
    content.beats = readBeats(record);
    content.fields = readRecordFields(record, probe.layout, content.unanswered);
    content.identity = identityOf(content.fields);
    if (deid != nullptr) {
        // The patient header of an export is anonymous (EDF+: "X X X X"); the
        // pseudonym stays in the record's own fields, and DICOM's patient id
        // carries it so that one patient's studies stay together.
        content.identity.pseudonym = std::move(content.identity.patientCode);
        content.identity.patientCode.clear();
        content.identity.patientName.clear();
        content.deidentified = true;
    }
    made.content = std::move(content);
    return made;
}

}  // namespace

ContentAttempt readRecordContent(const std::string& path, HostRecord& record, const DeidSettings* deid) {
    const OpenAttempt attempt = tryOpenRecord(path, record);
    if (!attempt.opened) return {std::nullopt, attempt.problem, attempt.fault, "", {}};
    ContentAttempt made = contentOfPlaced(path, attempt.opened->probe, record, deid);
    if (deid != nullptr) made.inputSha256 = hexOf(sha256(attempt.opened->file.original));
    return made;
}

ContentAttempt recordContentOf(std::span<const std::uint8_t> bytes, const std::string& source, HostRecord& record) {
    placeRecord(record, bytes);
    const RecordProbe probe = probeRecord(record, static_cast<std::int64_t>(bytes.size()));
    if (const auto problem = recordProblem(probe)) return {std::nullopt, *problem, Fault::record, "", {}};
    return contentOfPlaced(source, probe, record, nullptr);
}

}  // namespace ecgplug::host
