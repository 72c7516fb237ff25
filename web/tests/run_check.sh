#!/bin/sh
# The ctest entry of the viewer: 77 (skipped) with the reason when the viewer
# was not built or node, npm or chromium is missing.
#   web/tests/run_check.sh SITE_DIR WORK_DIR ECGPLUG_TOOL EXAMPLES_DIR
set -eu
here=$(cd "$(dirname "$0")" && pwd)
site=$1
work=$2
if [ ! -f "$site/ecgplug_wasm.wasm" ]; then
  echo "SKIP: the viewer was not built (no emcc when the build was configured; scripts/setup.sh linux)"
  exit 77
fi
sh "$here/../node_setup.sh" "$work"
exec node "$work/tests/viewer_check.mjs" "$site" "$3" "$4"
