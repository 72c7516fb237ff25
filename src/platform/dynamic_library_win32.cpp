// Windows: LoadLibraryA and GetProcAddress, by name and by ordinal.
#include <windows.h>

#include "dynamic_library.h"

namespace ecgplug::platform {

DynamicLibrary openLibrary(const std::string& path) {
    DynamicLibrary library;
    library.handle = reinterpret_cast<void*>(LoadLibraryA(path.c_str()));
    if (library.handle == nullptr) {
        // GetLastError holds the reason only until another system call replaces it, so it is put
        // into the text right here.
        library.error = "LoadLibraryA failed for " + path + " (error " + std::to_string(GetLastError()) + ")";
    }
    return library;
}

void closeLibrary(DynamicLibrary& library) {
    if (library.handle != nullptr) FreeLibrary(static_cast<HMODULE>(library.handle));
    // A null handle makes a repeated close harmless and lets later lookups answer null.
    library.handle = nullptr;
}

void* findExport(const DynamicLibrary& library, const char* name) {
    if (library.handle == nullptr) return nullptr;
    // The caller must cast the address back to the export's exact signature and calling
    // convention.
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library.handle), name));
}

void* findOrdinal(const DynamicLibrary& library, unsigned ordinal) {
    if (library.handle == nullptr) return nullptr;
    // MAKEINTRESOURCEA passes the ordinal in place of the name pointer; only its low 16 bits
    // count.
    return reinterpret_cast<void*>(
        GetProcAddress(static_cast<HMODULE>(library.handle), MAKEINTRESOURCEA(ordinal)));
}

bool hasOrdinals() { return true; }

std::string libraryFileName(const std::string& base) { return base + ".dll"; }

}  // namespace ecgplug::platform
