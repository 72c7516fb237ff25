#!/usr/bin/env bash
# Installs what the build needs from Debian's packages. Run as root it installs
# whatever is missing; otherwise it prints the one apt-get line to run.
#   scripts/setup.sh linux   what the Linux library, tools and demo need
#   scripts/setup.sh all     everything: also the Windows cross-build and Wine,
#                            and clang with its sanitizer and libFuzzer runtimes
set -euo pipefail

scope=${1:-all}
# The tests: GoogleTest, compiled for Linux (libgtest-dev) and as sources for
# the Windows build (googletest).
# The ecgplug tool: CLI11 (arguments), nlohmann-json (info --json), cairo via
# pkg-config (plots), a font that the tool finds through fontconfig; libsoxr and
# libcsv (encode input), help2man (the man page), python3-jsonschema (the
# test of info --json against its schema), liblz4 (the decoding benchmark's
# comparison).
# The Python package: pybind11 and Debian's interpreter with its headers, numpy
# and pytest; pip and venv install it into a virtual environment; mypy checks
# its stubs against the compiled modules (stubtest).
# The converters: EDFlib (EDF+), MNE (reads EDF+ back in the tests), zarr (the
# array store) and Dask (conversion on a cluster); dcmtk's library (DICOM out
# and in), libxml2 (HL7 aECG out and in) and nettle-dev (SHA-256 for DICOM's
# identifiers, the index, check's manifest; HMAC-SHA-256 for de-identification).
# Their independent checks: dcmtk's tools (dcmdump, storescu, findscu, getscu),
# dicom3tools (dciodvfy), pydicom (reads the waveforms back, writes the encode
# tests' DICOM files and ships the 12-lead sample they encode), libxml2-utils
# (xmllint against the aECG schema) and Orthanc (a real PACS for the round trip).
# The Python package's conversions: pandas (Record.to_dataframe, ecgplug.index)
# and xarray (Record.to_xarray), read back by their own libraries in the tests.
# The example notebook, run in the tests on a real kernel: nbclient, ipykernel.
linux_packages=(cmake ninja-build g++ googletest libgtest-dev libbenchmark-dev liblz4-dev
                libcli11-dev nlohmann-json3-dev libcairo2-dev libfontconfig-dev pkg-config fonts-dejavu-core
                libsoxr-dev libcsv-dev help2man python3 python3-jsonschema
                pybind11-dev python3-dev python3-numpy python3-pytest python3-pip python3-venv
                python3-mypy
                libedf-dev python3-mne python3-zarr python3-dask python3-distributed
                libdcmtk-dev libxml2-dev nettle-dev
                dcmtk dicom3tools python3-pydicom libxml2-utils orthanc
                python3-pandas python3-xarray
                python3-nbclient python3-ipykernel)
# The browser viewer (web/): emscripten builds the library as WebAssembly;
# nodejs runs npm and playwright-core, which drives chromium headless in the
# viewer's check. npm is a package of its own only where nodejs lacks it.
linux_packages+=(emscripten nodejs chromium)
command -v npm >/dev/null 2>&1 || linux_packages+=(npm)
windows_packages=(g++-mingw-w64-i686 wine wine32:i386)
fuzz_packages=(clang libclang-rt-14-dev)
# The full test run (scripts/test.sh): ccache, so that the wheel that the
# packaging test builds reuses what the Linux build compiled.
test_packages=(ccache)

wanted=("${linux_packages[@]}")
[ "$scope" = all ] && wanted+=("${windows_packages[@]}" "${fuzz_packages[@]}" "${test_packages[@]}")

installed() {
    [ "$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null)" = "install ok installed" ]
}

missing=()
for package in "${wanted[@]}"; do
    installed "$package" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

needs_i386=no
for package in "${missing[@]}"; do
    case $package in *:i386) needs_i386=yes ;; esac
done

if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages: ${missing[*]}" >&2
    echo "Install them with:" >&2
    prefix=""
    [ $needs_i386 = yes ] && prefix="sudo dpkg --add-architecture i386 && "
    echo "  ${prefix}sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
    exit 1
fi

echo "Installing: ${missing[*]}"
if [ $needs_i386 = yes ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
