"""De-identification of record files, as ``ecgplug deid`` does it.

>>> import ecgplug
>>> entry = ecgplug.deid("a.rec", "shared/a.rec", key="~/deid.key", log="shared/deid-log.jsonl")
>>> entry["pseudonym"]
'P1D5C781905'

The id becomes a pseudonym keyed by the patient, the name is removed, the
dates move back by the patient's own number of days, and every free text is
cleared unless ``keep`` names it; the waveforms are untouched. The key file
must be readable by its owner alone (mode 0600). See docs/deid.md.
"""
from __future__ import annotations

import json
import os
from typing import Any, Dict, Iterable, List, Optional, Tuple

from . import _batch
from ._paths import PathLike


def _key_path(key: PathLike) -> str:
    return os.path.expanduser(os.fsdecode(os.fspath(key)))


def deid(path: PathLike, output: Optional[PathLike] = None, *, key: PathLike, keep: Iterable[str] = (),
         log: Optional[PathLike] = None, backup: bool = True, force: bool = False) -> Dict[str, Any]:
    """De-identifies the record file ``path`` into ``output`` (None: in place,
    the old file kept as ``FILE.~N~`` unless ``backup`` is false) with the key in
    the file ``key``; ``keep`` names free texts to keep (codes or names).

    Returns the audit log's entry for the file, appended to ``log`` when given.
    ValueError for a refused key file, a ``keep`` that is no free text, or a
    record that cannot be de-identified; OSError for a file that cannot be read
    or written.
    """
    target = path if output is None else output
    line = _batch.deid_file(path, target, _key_path(key), [str(item) for item in keep], backup, force)
    if log is not None:
        _batch.append_audit(log, [line])
    entry: Dict[str, Any] = json.loads(line)
    return entry


def deid_bytes(path: PathLike, *, key: PathLike, keep: Iterable[str] = (), force: bool = False) -> bytes:
    """The record of ``path`` de-identified, as bytes (``ecgplug.read`` takes
    them); nothing is written."""
    return _batch.deid_bytes(path, _key_path(key), [str(item) for item in keep], force)


def verify_log(log: PathLike) -> Tuple[int, List[str]]:
    """``ecgplug deid --verify``: (outputs checked, a problem per output that
    no longer has the SHA-256 the log gives)."""
    return _batch.verify_log(log)
