// What the tool's exit status means; scripts may rely on these. The one
// description of them: --help shows kExitMeanings, docs/tool.md points there.
#pragma once

namespace ecgcli {

enum ExitCode : int {
    kExitOk = 0,
    kExitBadRecord = 1,
    kExitUsage = 2,
    kExitFileError = 3,
    kExitInternal = 4,
    kExitNoMemory = 5,
};

struct ExitMeaning {
    ExitCode code;
    const char* meaning;  // lines of at most 74 characters, joined by '\n'
};

inline constexpr ExitMeaning kExitMeanings[] = {
    {kExitOk, "success"},
    {kExitBadRecord,
     "an input is not usable: a file that is not a record, is too short or\n"
     "truncated, or whose waveforms do not decode; input that cannot be\n"
     "encoded faithfully; an edit of a record whose checksum differs, or one\n"
     "the library refused"},
    {kExitUsage,
     "bad command line: unknown command, option or item, a value that does\n"
     "not fit its item, or an output that is also an input"},
    {kExitFileError,
     "an input file or folder cannot be read, or an output file cannot be\n"
     "written (a read-only one without --force)"},
    {kExitInternal, "internal error in the tool"},
    {kExitNoMemory, "not enough memory to finish"},
};

// The worse of two outcomes, for commands that go through several files: the
// codes are ordered by severity.
inline int worseExit(int a, int b) { return a > b ? a : b; }

}  // namespace ecgcli
