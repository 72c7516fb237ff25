// Test support: the export table of a PE file (a Windows DLL), read from disk.
#pragma once

#include <map>
#include <string>

namespace ecgtest {

// Export name -> ordinal; an export without a name is listed as "#<ordinal>".
// Throws when the file is not a readable PE image.
std::map<std::string, unsigned> readPeExports(const std::string& path);

}  // namespace ecgtest
