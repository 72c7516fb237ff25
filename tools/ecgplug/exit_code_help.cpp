/*
 * Builds the exit code help from kExitMeanings on the first call and keeps it in a static string,
 * so the returned pointer stays valid afterwards.
 */
#include <string>

#include "commands.h"
#include "exit_codes.h"

namespace ecgcli {

const char* exitCodeHelp() {
    static const std::string help = [] {
        std::string text = "Exit codes:";
        for (const ExitMeaning& exit : kExitMeanings) {
            text += "\n  " + std::to_string(exit.code) + "  ";
            for (const char* c = exit.meaning; *c != 0; ++c) text += *c == '\n' ? std::string("\n     ") : std::string(1, *c);
        }
        return text;
    }();
    return help.c_str();
}

}  // namespace ecgcli
