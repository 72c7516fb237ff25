#include "commands.h"

namespace ecgcli {

const char* exitCodeHelp() {
    return "Exit codes:\n"
           "  0  success\n"
           "  1  an input is not usable: a file that is not a record, is too short or\n"
           "     truncated, or whose waveforms do not decode; input that cannot be\n"
           "     encoded faithfully; an edit of a record whose checksum differs, or one\n"
           "     the library refused\n"
           "  2  bad command line: unknown command, option or item, a value that does\n"
           "     not fit its item, or an output that is also an input\n"
           "  3  an input file or folder cannot be read, or an output file cannot be\n"
           "     written (a read-only one without --force)\n"
           "  4  internal error in the tool";
}

}  // namespace ecgcli
