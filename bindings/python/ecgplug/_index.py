"""An index of record files as a pandas DataFrame, built by the host layer
exactly as ``ecgplug index`` builds it (docs/index.md describes the columns)."""
from __future__ import annotations

import os
import sys
from typing import Any, Callable, Iterable, Optional, Union

from . import _batch
from ._interop import _require

_Path = Union[str, bytes, "os.PathLike[str]"]


def _print_progress(done: int, total: int) -> None:
    sys.stderr.write(f"\rindexed {done} of {total} files")
    if done == total:
        sys.stderr.write("\n")
    sys.stderr.flush()


def index(paths: Union[_Path, Iterable[_Path]], *, every_file: bool = False, jobs: Optional[int] = None,
          output: Optional[_Path] = None, json: bool = False, resume: bool = True,
          progress: Union[bool, Callable[[int, int], Any]] = False) -> Any:
    """One row per file that the walk of ``paths`` meets, as a pandas DataFrame.

    Folders are searched for ``*.rec`` (every file with ``every_file``);
    files are indexed on ``jobs`` threads (all cores by default). Good
    records, damaged ones and files that cannot be read each get a row: its
    ``status`` (``"ok"``, ``"damaged"``, ``"unreadable"``) and ``problem`` say
    which and why. ``output``: an index file (CSV, or JSON lines with
    ``json``) written as ``ecgplug index -o`` writes it; with ``resume`` the
    rows of an existing one are kept for files whose path, size,
    modification time and SHA-256 have not changed. ``progress``: True for a
    line on standard error, or a callable taking (done, total).

    Integer columns are pandas' nullable ``Int64``, flags ``boolean``,
    ``date`` a datetime64 (NaT where a file has none); texts stay as the
    index writes them ("" where empty).
    """
    pandas = _require("pandas")
    if jobs is not None and (isinstance(jobs, bool) or not isinstance(jobs, int) or jobs < 1):
        raise ValueError("jobs is a whole number of at least 1")
    report = _print_progress if progress is True else (progress or None)
    rows, _ = _batch.index(paths, every_file, jobs or 0, output, json, resume, report)
    columns = _batch.index_columns()
    frame = pandas.DataFrame(rows, columns=[name for name, _ in columns], dtype=object)
    for name, kind in columns:
        values = frame[name]
        if kind == "integer":
            frame[name] = pandas.to_numeric(values.replace("", None)).astype("Int64")
        elif kind == "real":
            frame[name] = pandas.to_numeric(values.replace("", None)).astype("float64")
        elif kind == "flag":
            frame[name] = values.map({"true": True, "false": False, "": None}).astype("boolean")
        elif name == "date":
            frame[name] = pandas.to_datetime(values.replace("", None), format="%Y-%m-%dT%H:%M")
        else:
            frame[name] = values.astype(str)
    return frame
