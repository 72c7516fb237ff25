// Room kept back for running out of memory well. Destroying a JSON value
// allocates (the library flattens nested values onto a heap stack), so an
// allocation that fails while a document is being built would otherwise end
// the process in its own unwinding. The first allocation that fails gives the
// reserve back to the heap (a part of it) and fails then, so that the
// unwinding and the message after it find memory; once every part is spent,
// failures fail as usual.
#pragma once

namespace ecgcli {

// Sets the reserve aside and installs the new-handler that spends it; once,
// at start, before any worker thread.
void keepMemoryReserve();

}  // namespace ecgcli
