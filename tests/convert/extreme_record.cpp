// Writes a record content no sample record has, through the converters alone:
// the fullest beat table (255 beats, some further apart than an annotation word
// holds), samples at both ends of the 16-bit range, no start date, and a
// patient name with spaces and a non-ASCII letter. The tests read the files back.
//   extreme_record FOLDER   -> FOLDER/extreme.edf, FOLDER/extreme.hea, .dat, .atr
#include <cstdio>
#include <fstream>
#include <string>

#include "convert/edf_writer.h"
#include "convert/wfdb_writer.h"

using namespace ecgplug::convert;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: extreme_record FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    RecordContent record;
    record.source = "extreme";
    record.facts.layout = "Compact";
    for (std::size_t lead = 0; lead < record.rhythm.size(); ++lead) {
        record.rhythm[lead].resize(kRhythmSamples);
        record.reference[lead].resize(kReferenceSamples);
        for (int n = 0; n < kRhythmSamples; ++n)
            record.rhythm[lead][static_cast<std::size_t>(n)] =
                static_cast<std::int16_t>(n % 2 == 0 ? -32768 + n + static_cast<int>(lead) : 32767 - n);
    }
    // 253 beats 10 samples apart, then two 1040 apart (beyond an annotation word's 1023).
    for (int i = 0; i < 253; ++i) record.beats.push_back({i * 10, i % 4 != 1});
    for (int i = 1; i <= 2; ++i) record.beats.push_back({2520 + i * 1040, i == 1});
    record.identity.patientCode = "ID 42";
    record.identity.patientName = "Doe Jane \xc3\xa9 \xc5\x81\xc3\xb3" "d\xc5\xba \xe6\x9d\x8e";  // é Łódź 李
    std::string error;
    if (!writeEdf(record, folder + "/extreme.edf", error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    for (const OutputFile& file : wfdbFiles(record, "extreme", {})) {
        std::ofstream out(folder + "/" + file.name, std::ios::binary);
        out << file.bytes;
        if (!out) return 1;
    }
    return 0;
}
