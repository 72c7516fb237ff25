#!/bin/sh
# Sets up WORK_DIR for the viewer's browser scripts: the scripts of tests/ and
# bench/ with package.json, and `npm ci` (from npm's cache when it can) when
# the lock file changed since the last install. Answers 77 with the reason
# when node, npm or chromium is missing.
#   web/node_setup.sh WORK_DIR
set -eu
web=$(cd "$(dirname "$0")" && pwd)
work=$1
for program in node npm; do
  command -v $program >/dev/null 2>&1 || { echo "SKIP: $program is not installed (scripts/setup.sh linux)"; exit 77; }
done
if [ -n "${CHROMIUM:-}" ]; then
  [ -x "$CHROMIUM" ] || { echo "SKIP: CHROMIUM=$CHROMIUM is not a program"; exit 77; }
elif ! command -v chromium >/dev/null 2>&1 && ! command -v chromium-browser >/dev/null 2>&1; then
  echo "SKIP: chromium is not installed (scripts/setup.sh linux), nor named by CHROMIUM"; exit 77
fi
mkdir -p "$work/tests" "$work/bench"
cp "$web/package.json" "$web/package-lock.json" "$work/"
cp "$web"/tests/*.mjs "$work/tests/"
cp "$web"/bench/*.mjs "$work/bench/"
if [ ! -d "$work/node_modules" ] || ! cmp -s "$web/package-lock.json" "$work/.installed-lock"; then
  (cd "$work" && npm ci --prefer-offline --no-audit --no-fund --loglevel=error)
  cp "$web/package-lock.json" "$work/.installed-lock"
fi
