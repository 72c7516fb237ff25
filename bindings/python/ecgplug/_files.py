"""Record files on disk: an output appears whole or not at all (a temporary
file in the target's folder, flushed, then renamed over it), keeps the mode of
the file it replaces, and the replaced file is kept as a numbered backup."""
from __future__ import annotations

import os
import stat
import tempfile
from typing import Optional

from ._errors import RecordError


def backup_path(path: str) -> str:
    """The first free backup name: ``FILE.bak``, then ``FILE.bak.1``, ``FILE.bak.2``, ..."""
    candidate = path + ".bak"
    number = 0
    while os.path.lexists(candidate):
        number += 1
        candidate = f"{path}.bak.{number}"
    return candidate


def _new_file_mode() -> int:
    mask = os.umask(0)
    os.umask(mask)
    return 0o666 & ~mask


def _sync_folder(folder: str) -> None:
    try:
        fd = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
    except OSError:
        return
    try:
        os.fsync(fd)
    finally:
        os.close(fd)


def write_atomically(path: str, data: bytes, mode: Optional[int] = None) -> None:
    """Replaces (or creates) ``path`` with ``data``: the whole file or nothing.

    ``mode``: the permissions the file gets; by default those of the file it
    replaces, or those a new file would get.
    """
    folder = os.path.dirname(os.path.abspath(path))
    if mode is None:
        try:
            mode = stat.S_IMODE(os.stat(path).st_mode)
        except FileNotFoundError:
            mode = _new_file_mode()
    fd, temporary = tempfile.mkstemp(prefix="." + os.path.basename(path) + ".", dir=folder)
    try:
        with os.fdopen(fd, "wb") as file:
            file.write(data)
            file.flush()
            os.fchmod(file.fileno(), mode)
            os.fsync(file.fileno())
        os.replace(temporary, path)
    except BaseException:
        try:
            os.unlink(temporary)
        except FileNotFoundError:
            pass
        raise
    _sync_folder(folder)


def read_record_file(path: str, largest: int) -> bytes:
    """The bytes of a record file; OSError subclasses for files that cannot be
    read (FileNotFoundError, IsADirectoryError, ...), RecordError for one too
    large to be a record."""
    info = os.stat(path)
    if stat.S_ISDIR(info.st_mode):
        raise IsADirectoryError(21, "Is a directory", path)
    if not stat.S_ISREG(info.st_mode):
        raise RecordError(f"{path}: not a regular file")
    if info.st_size > largest:
        raise RecordError(f"{path}: too large to be a record ({info.st_size} bytes, at most {largest})")
    with open(path, "rb") as file:
        data = file.read(largest + 1)
    if len(data) > largest:
        raise RecordError(f"{path}: too large to be a record")
    return data
