// Internal, host side: loads a shared library at run time the way a host would
// (LoadLibraryA/GetProcAddress on Windows, dlopen/dlsym elsewhere). Used by the
// tests and tools, never by the library itself.
#pragma once

#include <string>

namespace ecgplug::platform {

struct DynamicLibrary {
    void* handle = nullptr;  // module handle, null when loading failed
    std::string error;       // why loading failed
};

// Opens `path` (a file name beside the program, or a full path).
DynamicLibrary openLibrary(const std::string& path);
void closeLibrary(DynamicLibrary& library);

// The address of an export by name, or null.
void* findExport(const DynamicLibrary& library, const char* name);

// The address of an export by ordinal, or null where the system has no ordinals.
void* findOrdinal(const DynamicLibrary& library, unsigned ordinal);

// True where exports have ordinals (Windows).
bool hasOrdinals();

// File name of a library called `base` on this system: ecgplug.dll, libecgplug.so.
std::string libraryFileName(const std::string& base);

}  // namespace ecgplug::platform
