"""The record files a batch job goes through, found by the host layer's walk as
``ecgplug check`` and ``ecgplug convert`` find them: files named as they are,
folders walked for ``*.rec`` (any case). What the walk could not reach (a
folder it may not read, a dangling link) stays in the list with why, in its
place, to be reported like a record that fails."""
from __future__ import annotations

import os
from typing import Any, Iterable, List, Tuple, Union

from . import _batch

PathLike = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]


def path_bytes(path: Any) -> bytes:
    """A path as the bytes the file system sees, as open() takes it: str, bytes
    or os.PathLike; ValueError for an embedded NUL (which would name another file)."""
    try:
        encoded = os.fsencode(path)
    except TypeError:
        raise TypeError(f"a path is str, bytes or os.PathLike, not {type(path).__name__}") from None
    if b"\0" in encoded:
        raise ValueError("embedded null byte in the path")
    return encoded


def as_path_list(paths: Union[PathLike, Iterable[PathLike]]) -> List[PathLike]:
    """One path, or several, as a list (a str, bytes or os.PathLike is one path);
    ValueError for a path with an embedded NUL."""
    listed = [paths] if isinstance(paths, (str, bytes, os.PathLike)) else list(paths)
    for path in listed:
        path_bytes(path)
    return listed


def record_files(paths: Union[PathLike, Iterable[PathLike]], every_file: bool = False) -> List[Tuple[str, str]]:
    """(file, problem) pairs in argument order, a folder's files sorted by path;
    problem is "" for a file to open, otherwise why the walk did not reach it."""
    return _batch.walk([path_bytes(path) for path in as_path_list(paths)], every_file)
