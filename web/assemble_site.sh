#!/bin/sh
# Puts the viewer's site together in one folder: the page's files, the library
# in WebAssembly and the item table.
#   web/assemble_site.sh SITE_DIR ITEMS_JSON
# SITE_DIR already holds ecgplug_wasm.mjs and ecgplug_wasm.wasm (build_wasm.sh).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
site=$1
items=$2
mkdir -p "$site"
cp "$here"/page/*.html "$here"/page/*.css "$here"/page/*.js "$site"/
cp "$items" "$site"/items.json
