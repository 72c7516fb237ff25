// ecgplug text: rewrite the variable text field.
// Its options, as command_line.cpp fills them in, and the run.
#pragma once

#include <string>

namespace ecgcli {

struct TextOptions {
    std::string file;
    std::string text;
    bool noBackup = false;
    bool force = false;
};

int runText(const TextOptions& options);

}  // namespace ecgcli
