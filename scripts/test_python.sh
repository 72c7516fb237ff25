#!/usr/bin/env bash
# Builds the Python package for Debian's interpreter (and the tool its tests
# compare with) in build/linux and runs its tests.
#   scripts/test_python.sh [pytest arguments]
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh linux
cmake --preset linux >/dev/null
cmake --build build/linux -j "$(nproc)" --target ecgplug_python ecgplug_cli >/dev/null
PYTHONPATH=build/linux/python ECGPLUG_TOOL=build/linux/bin/ecgplug \
    /usr/bin/python3 -m pytest -q -rs -p no:cacheprovider bindings/python/tests "$@"
