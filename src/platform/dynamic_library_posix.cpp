// Linux: dlopen and dlsym.
#include <dlfcn.h>

#include "dynamic_library.h"

namespace ecgplug::platform {

DynamicLibrary openLibrary(const std::string& path) {
    DynamicLibrary library;
    // dlopen searches the system's library directories for a name without a slash; the added ./
    // makes it look in the current directory instead.
    const std::string name = path.find('/') == std::string::npos ? "./" + path : path;
    // RTLD_NOW resolves undefined symbols at once, so a missing one fails here rather than at a
    // later call.
    library.handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library.handle == nullptr) {
        const char* why = dlerror();
        library.error = why != nullptr ? why : "cannot load " + name;
    }
    return library;
}

void closeLibrary(DynamicLibrary& library) {
    if (library.handle != nullptr) dlclose(library.handle);
    // Cleared so that a second close does nothing.
    library.handle = nullptr;
}

void* findExport(const DynamicLibrary& library, const char* name) {
    return library.handle == nullptr ? nullptr : dlsym(library.handle, name);
}

void* findOrdinal(const DynamicLibrary&, unsigned) { return nullptr; }

bool hasOrdinals() { return false; }

std::string libraryFileName(const std::string& base) { return "lib" + base + ".so"; }

}  // namespace ecgplug::platform
