"""Record files on disk: an output appears whole or not at all (a temporary
file in the target's folder, flushed, then renamed over it), keeps the mode
(and, run as root, the owner) of the file it replaces, and the replaced file is
kept as a numbered backup."""
from __future__ import annotations

import os
import re
import stat
import tempfile
from typing import Optional, Tuple



def backup_path(path: str) -> str:
    """The next numbered backup name, as GNU ``--backup=numbered``: ``FILE.~N~``
    with N one above the highest backup there (1 when there is none); an
    existing backup is never replaced."""
    folder, name = os.path.split(path)
    highest = 0
    pattern = re.compile(re.escape(name) + r"\.~([0-9]+)~")
    for entry in os.listdir(folder or "."):
        found = pattern.fullmatch(entry)
        if found:
            highest = max(highest, int(found.group(1)))
    return f"{path}.~{highest + 1}~"


def _new_file_mode() -> int:
    """The permissions a new file gets under the current umask."""
    mask = os.umask(0)
    os.umask(mask)
    return 0o666 & ~mask


def _sync_folder(folder: str) -> None:
    """Flushes the folder's entries, so that a rename is on disk."""
    try:
        fd = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
    except OSError:
        return
    try:
        os.fsync(fd)
    finally:
        os.close(fd)


def write_atomically(path: str, data: bytes, mode: Optional[int] = None,
                     owner: Optional[Tuple[int, int]] = None) -> None:
    """Replaces (or creates) ``path`` with ``data``: the whole file or nothing.

    ``mode``: the permissions the file gets; by default those of the file it
    replaces, or those a new file would get. ``owner``: (uid, gid) to keep; by
    default the replaced file's when running as root. A file whose owner
    cannot be kept is not replaced (PermissionError).
    """
    folder = os.path.dirname(os.path.abspath(path))
    try:
        info = os.stat(path)
    except FileNotFoundError:
        info = None
    if mode is None:
        mode = stat.S_IMODE(info.st_mode) if info is not None else _new_file_mode()
    if owner is None and info is not None and os.geteuid() == 0:
        owner = (info.st_uid, info.st_gid)
    fd, temporary = tempfile.mkstemp(prefix="." + os.path.basename(path) + ".", dir=folder)
    try:
        with os.fdopen(fd, "wb") as file:
            file.write(data)
            file.flush()
            if owner is not None and owner != (os.geteuid(), os.getegid()):
                os.fchown(file.fileno(), *owner)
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
