// Internal to the converters: a file a writer made in memory, named relative to
// the folder the caller puts it in. The caller decides how it reaches the disk.
#pragma once

#include <string>
#include <vector>

namespace ecgplug::convert {

struct OutputFile {
    std::string name;   // file name, no folder
    std::string bytes;
};

using OutputFiles = std::vector<OutputFile>;

}  // namespace ecgplug::convert
