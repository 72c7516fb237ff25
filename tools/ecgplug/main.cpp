// ecgplug: inspect, decode, plot, edit and encode 12-lead ECG record files.
#include <exception>
#include <new>
#include <string>

#include "commands.h"
#include "console.h"
#include "exit_codes.h"
#include "memory_reserve.h"

namespace {

int runChecked(int argc, char** argv) {
    try {
        return ecgcli::runCommandLine(argc, argv);
    } catch (const std::bad_alloc&) {
        ecgcli::reportError("not enough memory");
        return ecgcli::kExitNoMemory;
    } catch (const std::exception& error) {
        ecgcli::reportError(std::string("internal error: ") + error.what());
    } catch (...) {
        ecgcli::reportError("internal error");
    }
    return ecgcli::kExitInternal;
}

}  // namespace

int main(int argc, char** argv) {
    ecgcli::keepMemoryReserve();
    int exitCode = runChecked(argc, argv);
    // Whatever the command printed is only out once standard output is closed.
    if (!ecgcli::closeStandardOutput()) exitCode = ecgcli::worseExit(exitCode, ecgcli::kExitFileError);
    return exitCode;
}
