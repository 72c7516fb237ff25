// The tool reaches records only through the host layer (src/host): its names
// serve the commands as the tool's own.
#pragma once

namespace ecgplug::host {}

namespace ecgcli {
using namespace ecgplug::host;
}  // namespace ecgcli
