"""The record files a batch job goes through, as ``ecgplug convert`` finds them:
files named as they are, folders walked for ``*.rec`` (any case), each file
with the folder its outputs go to (a folder's tree mirrored, relative to it)."""
from __future__ import annotations

import os
from typing import Iterable, List, Tuple, Union

PathLike = Union[str, "os.PathLike[str]"]


def record_files(paths: Union[PathLike, Iterable[PathLike]]) -> List[Tuple[str, str]]:
    """(file, relative output folder) pairs in argument order, a folder's files sorted."""
    if isinstance(paths, (str, os.PathLike)):
        paths = [paths]
    found: List[Tuple[str, str]] = []
    for path in (os.fspath(given) for given in paths):
        if not os.path.isdir(path):
            found.append((path, ""))
            continue
        inside = []
        for folder, folders, files in os.walk(path):
            folders.sort()
            for name in files:
                if name.lower().endswith(".rec") and os.path.isfile(os.path.join(folder, name)):
                    inside.append(os.path.join(folder, name))
        for file in sorted(inside):
            found.append((file, os.path.relpath(os.path.dirname(file), path)))
    return [(file, "" if relative == "." else relative) for file, relative in found]
