#!/usr/bin/env bash
# The main job on a sample record shipped in examples/: builds the ecgplug tool,
# prints what the record holds, and draws its 12-lead plot to a PNG.
#   scripts/demo.sh [RECORD]
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh linux
cmake --preset linux >/dev/null
cmake --build build/linux --target ecgplug_cli -j "$(nproc)" >/dev/null

record=${1:-examples/HR06004-compact.rec}
tool=build/linux/bin/ecgplug
plot=build/demo/$(basename "${record%.*}").png
mkdir -p build/demo

"$tool" info "$record"
"$tool" plot "$record" -o "$plot"
echo
echo "12-lead plot written to $plot"

# The viewer: the same library in WebAssembly, in a page served from this computer.
if command -v emcc >/dev/null 2>&1 && cmake --build build/linux --target ecgplug_viewer >/dev/null; then
    echo
    echo "The viewer (records stay in the browser; drop $record onto the page):"
    echo "  python3 -m http.server --bind 127.0.0.1 --directory build/linux/web/site 8000"
    echo "  then open http://127.0.0.1:8000/"
fi
