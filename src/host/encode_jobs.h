// Records made from signal files, one file or folder trees at a time: a file
// read (CSV, WFDB, DICOM or aECG), encoded, its source's facts written into the
// record's fields, then the caller's own edits, the checksum, and the bytes to
// save. A batch plans its jobs with convert's machinery (one output per input,
// never over an input, up to date outputs left alone) and saves each record
// whole or not at all.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/convert_jobs.h"
#include "host/deid_record.h"
#include "host/record_encoding.h"
#include "host/source_fields.h"

namespace ecgplug::host {

struct EncodeRequest {
    std::optional<double> samplesPerSecond;  // instead of what the file says
    std::optional<SignalUnits> units;        // instead of what the file says
    double startSeconds = 0.0;
    EncodeSettings settings;
    std::vector<FieldEdit> edits;  // the caller's, after the source's fields
    // De-identify the record once every field is written (the source's facts
    // and the edits), before it is saved; null: keep the fields as they are.
    const DeidSettings* deid = nullptr;
};

struct EncodedFile {
    std::vector<std::uint8_t> bytes;  // the record to save; empty on failure
    Fault fault = Fault::none;
    std::string problem;              // why not, one line naming the file
    std::vector<std::string> warnings;  // "FILE: warning: ..." lines
    int beatCount = 0;
    int dominantBeats = 0;
    int quality = 0;                  // with a maximum error: the quality it was made at
    double worstMicrovolts = 0.0;
    DeidResult deid;                  // what de-identification did, when asked
};

// Reads, encodes and edits one signal file into the record in `record`.
EncodedFile encodeFile(const std::string& path, const EncodeRequest& request, HostRecord& record);

// The audit log's line for a record `encodeFile` de-identified from `input` into `output`.
nlohmann::json encodeAuditEntry(const std::string& input, const std::string& output, const EncodeRequest& request,
                                const EncodedFile& encoded);

// The file name of the record made from `stem`.
std::string encodedName(const std::string& stem);

// True for the files a folder walk encodes: *.csv, *.hea (a WFDB record once,
// not its signal files), *.dcm and *.xml, in any case.
bool isSignalFileName(const std::filesystem::path& path);

// The jobs for `paths` into `outputFolder`, clashes refused (an output over an
// input, `report`, or another job's output). In a folder walked, a CSV beside a
// WFDB record of its name is taken for the record's copy and left out.
std::vector<ConvertJob> listEncodeJobs(const std::vector<std::string>& paths, const std::string& outputFolder,
                                       const std::filesystem::path& report);

// Encodes one job: up to date (unless `force`), converted, or failed with why.
// Warnings go in the reason of a converted job; a de-identified record's audit
// line in its audit.
ConvertOutcome encodeOne(const ConvertJob& job, const EncodeRequest& request, bool force, HostRecord& record);

}  // namespace ecgplug::host
