// ecgplug set: one field through the write catalogue.
// Its options, as command_line.cpp fills them in, and the run.
#pragma once

#include <string>

namespace ecgcli {

struct SetOptions {
    std::string file;
    std::string item;
    std::string value;
    bool noBackup = false;
    bool force = false;
};

int runSet(const SetOptions& options);

}  // namespace ecgcli
