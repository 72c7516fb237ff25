#include "commands.h"

namespace ecgcli {

const char* exitCodeHelp() {
    return "Exit codes:\n"
           "  0  success\n"
           "  1  a file is not a usable record: not a record, too short, truncated, its\n"
           "     waveforms do not decode, or the library refused an edit\n"
           "  2  bad command line: unknown command, option or item, or a value that does\n"
           "     not fit its item\n"
           "  3  an input file cannot be read or an output file cannot be written\n"
           "  4  internal error in the tool";
}

}  // namespace ecgcli
