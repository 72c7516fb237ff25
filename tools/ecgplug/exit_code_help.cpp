#include "commands.h"

namespace ecgcli {

const char* exitCodeHelp() {
    return "Exit codes:\n"
           "  0  success\n"
           "  1  an input is not usable: a file that is not a record, is too short or\n"
           "     truncated, or whose waveforms do not decode; a CSV that cannot be\n"
           "     encoded; an edit the library refused\n"
           "  2  bad command line: unknown command, option or item, or a value that does\n"
           "     not fit its item\n"
           "  3  an input file cannot be read or an output file cannot be written\n"
           "  4  internal error in the tool";
}

}  // namespace ecgcli
