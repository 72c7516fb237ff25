// What kind of failure a host operation met, for callers that answer each kind
// in their own way (the tool with its exit codes, Python with its exceptions).
// The message that goes with a failure is one phrase, without the file's name.
#pragma once

namespace ecgplug::host {

enum class Fault {
    none,
    record,    // the input is not usable: not a record, truncated, does not decode, refused by the library
    usage,     // the request itself is wrong: an unknown item, a value that does not fit it
    file,      // a file or folder cannot be read or written
    internal,  // the software itself failed (a record it made does not decode, say)
    memory,    // not enough memory to finish
};

// The worse of two faults, for work that goes through several files.
inline Fault worseFault(Fault a, Fault b) {
    const auto rank = [](Fault fault) {
        switch (fault) {
            case Fault::none: return 0;
            case Fault::record: return 1;
            case Fault::usage: return 2;
            case Fault::file: return 3;
            case Fault::internal: return 4;
            case Fault::memory: return 5;
        }
        return 5;
    };
    return rank(a) >= rank(b) ? a : b;
}

}  // namespace ecgplug::host
