// What the tool's exit status means; scripts may rely on these.
#pragma once

namespace ecgcli {

enum ExitCode : int {
    kExitOk = 0,
    kExitBadRecord = 1,   // an input is not usable: not a record, too short, truncated, does
                          // not decode; a CSV that cannot be encoded; an edit the library refused
    kExitUsage = 2,       // bad command line: unknown command, option, item, or a value
                          // that does not fit its item
    kExitFileError = 3,   // an input cannot be read or an output cannot be written
    kExitInternal = 4,    // a fault in the tool itself
};

// The worse of two outcomes, for commands that go through several files: the
// codes are ordered by severity.
inline int worseExit(int a, int b) { return a > b ? a : b; }

}  // namespace ecgcli
