// Internal to the converters: a record as a WFDB record. NAME.hea (header with
// the record's fields as comments), NAME.dat (format 16: little-endian 16-bit
// samples, the twelve leads interleaved sample by sample) and NAME.atr (the
// beats as MIT annotations). The reference beats can follow as a second record,
// NAME_ref, of 600 samples.
#pragma once

#include <string>

#include "output_file.h"
#include "record_content.h"

namespace ecgplug::convert {

struct WfdbOptions {
    bool referenceRecord = false;
};

// `recordName`: letters, digits, '-' and '_' only (see wfdbRecordName).
OutputFiles wfdbFiles(const RecordContent& record, const std::string& recordName, const WfdbOptions& options);

// `stem` with every character WFDB does not allow in a record name as '_'.
std::string wfdbRecordName(const std::string& stem);

// The names wfdbFiles makes, the header last (readers open it first, so it is
// the one to write last).
std::vector<std::string> wfdbFileNames(const std::string& recordName, const WfdbOptions& options);

// MIT annotation bytes: one 16-bit word per beat (code in the top 6 bits, the
// distance from the previous beat in the low 10), SKIP words for longer
// distances, and the closing 0 word.
std::string mitAnnotations(const std::vector<Beat>& beats);

}  // namespace ecgplug::convert
