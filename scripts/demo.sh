#!/usr/bin/env bash
# The main job on a sample record shipped in examples/: builds the Linux library
# and a small host, then reads the record through the library's exports.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh linux
cmake -S . -B build/linux -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/linux --target ecgplug_host_demo -j "$(nproc)" >/dev/null
record=${1:-examples/demo-fields.rec}
build/linux/bin/ecgplug_host_demo "$record"
