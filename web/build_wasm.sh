#!/bin/sh
# Builds the library as a WebAssembly module with Emscripten: the same core and
# exports as the .so and the DLL, with the WebAssembly platform layer.
#   web/build_wasm.sh OUTPUT_DIR [simd|plain]
# (objects in OUTPUT_DIR-objects)
# writes OUTPUT_DIR/ecgplug_wasm.mjs (the loader, an ES module) and
# OUTPUT_DIR/ecgplug_wasm.wasm. "simd" (the default) builds the 8-lane helpers
# on WebAssembly SIMD128 through Emscripten's SSE2 headers; "plain" without.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
out=$1
lanes=${2:-simd}
objects="$out-objects/$lanes"
mkdir -p "$out" "$objects"
# Debian installs the JavaScript packages that emcc runs (acorn) outside node's own search path.
export NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs"

# The x86-only decode paths have no WebAssembly form (see wasm/absent_x86_paths.cpp).
sources=$(cd "$root/src" && ls record/*.cpp wave/*.cpp items/*.cpp items/read/*.cpp items/write/*.cpp \
          exports/*.cpp | grep -v -e '_avx2\.cpp$' -e '_avx512\.cpp$')
sources="$sources platform/platform_wasm.cpp platform/platform_c_library.cpp ../web/wasm/absent_x86_paths.cpp"

flags="-std=c++20 -O3 -fno-exceptions -fno-rtti -DECGPLUG_BUILDING_LIBRARY
       -I$root/include -I$root/src -include $root/src/platform/wasm_library_gaps.h
       -fconstexpr-steps=50000000
       -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wcast-align -Wnull-dereference
       -Werror -Wno-unknown-warning-option -Wno-unknown-pragmas"
if [ "$lanes" = simd ]; then flags="$flags -msimd128 -msse2"; fi

# One compiler per source, a few at a time; each object is rebuilt only when
# its source or a header is newer (headers: any change rebuilds everything).
newest_header=$(find "$root/include" "$root/src" -name '*.h' -newer "$objects/.built" 2>/dev/null | head -1 || true)
[ -f "$objects/.built" ] || newest_header=yes
object_of() { echo "$objects/$(echo "$1" | tr / _).o"; }
objects_list=""
for source in $sources; do objects_list="$objects_list $(object_of "$source")"; done
for source in $sources; do
  object=$(object_of "$source")
  if [ -n "$newest_header" ] || [ ! -f "$object" ] || [ "$root/src/$source" -nt "$object" ]; then
    echo "$root/src/$source $object"
  fi
done | xargs -r -n 2 -P "${ECGPLUG_WASM_JOBS:-3}" sh -c 'emcc '"$(echo $flags)"' -c "$0" -o "$1"'
touch "$objects/.built"

emcc -O3 $objects_list -o "$out/ecgplug_wasm.mjs" \
  -sMODULARIZE=1 -sEXPORT_ES6=1 -sEXPORT_NAME=loadEcgplug -sENVIRONMENT=web \
  -sFILESYSTEM=0 -sALLOW_MEMORY_GROWTH=0 -sINITIAL_MEMORY=16777216 \
  -sEXPORTED_FUNCTIONS=_efGetData,_efSetData,_malloc,_free \
  -sEXPORTED_RUNTIME_METHODS=HEAPU8 $( [ "$lanes" = simd ] && echo -msimd128 )
