#!/usr/bin/env bash
# The ecgplug man page, made by help2man from the tool's own --help texts: the
# program's, then each command's in a COMMANDS section.
#   scripts/make_manpage.sh TOOL OUTPUT.1
set -euo pipefail
tool=$1
output=$2
include=$(mktemp)
trap 'rm -f "$include"' EXIT

commands=$("$tool" --help | sed -n '/^Subcommands:/,/^$/p' | awk 'NR > 1 && NF { print $1 }')
{
    echo "[COMMANDS]"
    for command in $commands; do
        echo ".SS $command"
        echo ".nf"
        # Backslashes and a leading dot or apostrophe are roff's; keep them text.
        "$tool" "$command" --help | sed -e 's/\\/\\e/g' -e "s/^\\([.']\\)/\\\\\\&\\1/"
        echo ".fi"
    done
} > "$include"
help2man --no-info --name="inspect, decode, plot, edit and encode 12-lead ECG record files" \
    --include="$include" --output="$output" "$tool"
