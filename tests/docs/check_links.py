#!/usr/bin/python3
"""Checks the README and docs/*.md as a reader meets them: every relative link
reaches a file of the repository, every #anchor a heading of its page (named
as GitHub names headings), and every table row has as many cells as its header.

    check_links.py REPOSITORY        exit 0 when all hold, 1 with one line per fault
"""
import re
import sys
from pathlib import Path

LINK = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)\)")
FENCE = re.compile(r"^\s*(```|~~~)")


def prose_lines(text):
    """(line number, line) outside fenced code blocks, inline code removed."""
    fenced = False
    for number, line in enumerate(text.splitlines(), 1):
        if FENCE.match(line):
            fenced = not fenced
            continue
        if not fenced:
            yield number, re.sub(r"`[^`]*`", "``", line)


def heading_anchor(heading):
    """The anchor GitHub gives a heading: lower case, punctuation dropped, spaces as hyphens."""
    text = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", heading.strip().lower())
    return re.sub(r"[^\w\- ]", "", text).replace(" ", "-")


def anchors(page):
    found, seen = set(), {}
    fenced = False
    for line in page.read_text(encoding="utf-8").splitlines():
        if FENCE.match(line):
            fenced = not fenced
        elif not fenced and re.match(r"#{1,6} ", line):
            anchor = heading_anchor(line.lstrip("#"))
            count = seen.get(anchor, 0)
            seen[anchor] = count + 1
            found.add(anchor if count == 0 else f"{anchor}-{count}")
    return found


def cells(row):
    return len(re.split(r"(?<!\\)\|", row.strip().strip("|")))


def faults(repository):
    pages = [repository / "README.md", *sorted((repository / "docs").glob("*.md"))]
    for page in pages:
        name = page.relative_to(repository)
        lines = list(prose_lines(page.read_text(encoding="utf-8")))
        for number, line in lines:
            for target in LINK.findall(line):
                if re.match(r"[a-z][a-z0-9+.-]*:", target):
                    continue  # a web address or mailto: not this repository's
                path, _, anchor = target.partition("#")
                file = (page.parent / path).resolve() if path else page
                if not file.exists():
                    yield f"{name}:{number}: {target}: no such file"
                elif anchor and file.suffix == ".md" and anchor not in anchors(file):
                    yield f"{name}:{number}: {target}: no heading #{anchor} in {file.name}"
        header = None
        for (number, line), previous in zip(lines, [(0, "")] + lines):
            if not line.lstrip().startswith("|"):
                header = None
            elif re.fullmatch(r"\s*\|?\s*:?-+:?\s*(\|\s*:?-+:?\s*)*\|?\s*", line):
                header = cells(previous[1])
                if cells(line) != header:
                    yield f"{name}:{number}: table rule has {cells(line)} cells, its header {header}"
            elif header is not None and cells(line) != header:
                yield f"{name}:{number}: table row has {cells(line)} cells, its header {header}"


def main():
    repository = Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    found = list(faults(repository))
    for fault in found:
        print(fault)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
