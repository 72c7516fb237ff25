// ecgplug: inspect, decode, plot, edit and encode 12-lead ECG record files.
#include <exception>
#include <string>

#include "commands.h"
#include "console.h"
#include "exit_codes.h"

int main(int argc, char** argv) {
    try {
        return ecgcli::runCommandLine(argc, argv);
    } catch (const std::exception& error) {
        ecgcli::reportError(std::string("internal error: ") + error.what());
    } catch (...) {
        ecgcli::reportError("internal error");
    }
    return ecgcli::kExitInternal;
}
