#!/usr/bin/env python3
"""The layers of the source include only what each may include (the table in
docs/architecture.md): a header of another layer reached by mistake fails the
build's tests, with the file and line that reach it.

    check_layers.py SOURCE_DIR
"""
import pathlib
import re
import sys

# Layer -> the layers its files may include ("ecgplug.h", the C boundary, and
# the standard library are open to all).
ALLOWED = {
    "format": set(),
    "platform": {"format"},
    "record": {"format", "platform"},
    "wave": {"format", "platform", "record"},
    "items": {"format", "platform", "record", "wave"},
    "exports": {"format", "platform", "record", "items", "wave"},
    "writer": {"format", "platform", "record", "items", "wave"},
    "convert": {"format"},
    "host": {"format", "platform", "items", "writer", "convert"},
    "plot": {"host", "format"},
    "tools": {"host", "plot", "format"},
    "bindings": {"host", "plot", "format"},
}
LAYERS = set(ALLOWED) - {"tools", "bindings"}
SOURCES = (".h", ".hpp", ".c", ".cpp")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/')


def layer_of(path: pathlib.Path, top: pathlib.Path) -> str:
    """The layer a file belongs to, or "" for one that no rule covers."""
    parts = path.relative_to(top).parts
    if parts[0] == "src" and len(parts) > 2:
        return parts[1]
    if parts[0] == "tools" and len(parts) > 1 and parts[1] == "ecgplug":
        return "tools"
    if parts[0] == "bindings":
        return "bindings"
    return ""


def violations(top: pathlib.Path):
    """(file, line number, included layer, file's layer) for every include a layer may not make."""
    for folder in ("src", "tools", "bindings"):
        for path in sorted((top / folder).rglob("*")):
            if path.suffix not in SOURCES or not path.is_file():
                continue
            layer = layer_of(path, top)
            if not layer:
                continue
            for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
                found = INCLUDE.match(line)
                if found and found.group(1) in LAYERS and found.group(1) != layer \
                        and found.group(1) not in ALLOWED[layer]:
                    yield path.relative_to(top), number, found.group(1), layer


def main() -> int:
    top = pathlib.Path(sys.argv[1]).resolve()
    found = list(violations(top))
    for path, number, included, layer in found:
        print(f"{path}:{number}: the {layer} layer includes a header of {included}")
    checked = sum(1 for folder in ("src", "tools", "bindings") for p in (top / folder).rglob("*")
                  if p.suffix in SOURCES)
    if checked == 0:
        print("no source files found", file=sys.stderr)
        return 1
    print(f"{checked} files, {len(found)} includes across the layers' borders")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
