"""Making a record from a 12-lead signal with the record writer, through the
encoder's input rules (the same the tool's ``encode`` applies)."""
from __future__ import annotations

import math
import warnings
from typing import Any, Dict, Mapping, Optional, Sequence, Tuple, Union

import numpy as np

from . import _encoder
from ._errors import RecordError
from ._interop import signal_of
from ._items import default_table
from ._record import LEAD_NAMES, Record

#: The leads a record stores, in stream order; the four limb leads III, aVR,
#: aVL and aVF are derived by the decoder from I and II.
STORED_LEAD_NAMES: Tuple[str, ...] = tuple(default_table().leads["storedStreamOrder"])


class EncodingWarning(UserWarning):
    """The input rules changed the signal on its way into the record: resampled
    it, kept a 10 s window of a longer one, or clipped samples."""


class ClippingWarning(EncodingWarning):
    """Input samples beyond what a record holds (the 39 mV a lead can span,
    a window placed where it holds the most of the lead's samples) were clipped."""


def _lead_names(columns: int, leads: Optional[Sequence[str]]) -> Sequence[str]:
    if leads is not None:
        names = list(leads)
        if len(names) != columns or not all(isinstance(name, str) for name in names):
            raise RecordError(f"leads names each of the signal's {columns} columns")
        return names
    if columns == len(LEAD_NAMES):
        return LEAD_NAMES
    if columns == len(STORED_LEAD_NAMES):
        return STORED_LEAD_NAMES
    raise RecordError(f"a signal of {columns} columns needs leads=[...] naming them; 12 columns are taken in the "
                      f"order {', '.join(LEAD_NAMES)}, 8 in the order {', '.join(STORED_LEAD_NAMES)}")


def encode(signal: Any, fs: Optional[float] = None, units: str = "auto", layout: str = "Compact",
           fields: Optional[Mapping[Union[int, str], Any]] = None, *,
           leads: Optional[Sequence[str]] = None, start: float = 0.0, quality: Optional[int] = None,
           max_error: Optional[float] = None, effort: Optional[int] = None) -> Record:
    """Makes a record from a signal and returns it (save it with :meth:`Record.save`).

    ``signal``: an array of (samples, leads), a pandas DataFrame (a column
    per lead, rows in time), an xarray DataArray of dims (lead, time) or an
    ``mne.io.Raw``; the last three bring their lead names, rate (from the time
    axis, ``attrs["fs"]`` or MNE's ``sfreq``) and units (their ``attrs["units"]``
    with ``units="auto"``; MNE's volts), and MNE its measurement date, as the
    record's date unless ``fields`` gives one. An array's columns are named by
    ``leads``; without it 12 columns are taken in the order of
    :data:`ecgplug.LEAD_NAMES` and 8 as I, II, V1 to V6. The record stores I,
    II and V1 to V6 (other columns are left out) and derives the limb leads.
    ``fs``: samples per second (500 unless the signal states it); other rates than 500 Hz are resampled.
    ``start``: where, in seconds, the 10 s a record holds begin in a longer
    signal. ``units``: ``"uV"``, ``"mV"``, ``"V"``, or ``"auto"``, the default
    (microvolts, but a signal that looks like millivolts is refused, as the
    tool refuses it without ``--units``). ``layout``:
    ``"Compact"`` or ``"Extended"`` (any case, as ``ecgplug encode --layout``). ``fields``: items to set, by name or code,
    as :meth:`Record.set` takes them. ``quality``: record size against
    fidelity, 1 (smallest records) to 100 (closest to the signal); None takes
    the encoder's default (50), as ``ecgplug encode --quality`` does.
    ``max_error``: instead of ``quality``, the largest difference in
    microvolts that any decoded sample of the twelve leads may have from the
    signal (III, aVR, aVL and aVF against what its I and II give, each lead's
    mean removed as the decoder removes it): the record is made at the lowest
    quality that keeps within it, as ``ecgplug encode --max-error`` does (a
    few encodes); RecordError when even quality 100 does not. ``effort``:
    encoding time against record size, 0 (milliseconds) to 8 (the longest
    search); None takes the encoder's default (4), as ``ecgplug encode
    --effort`` does.

    What the input rules change is reported as an :class:`EncodingWarning`
    (:class:`ClippingWarning` for clipped samples). RecordError with the
    reason for a signal that cannot be encoded: not numbers, nan or inf (with
    its row and lead), a missing stored lead, less than 10 s, a lead mostly
    beyond what a record holds.
    """
    signal, fs, units, leads, stated = signal_of(signal, fs, units, leads)
    given: Dict[Union[int, str], Any] = dict(stated)
    given.update(fields or {})
    try:
        array = np.asarray(signal, dtype=np.float64)
    except (TypeError, ValueError):
        raise RecordError("the signal must be an array of numbers") from None
    if array.ndim != 2:
        raise RecordError(f"the signal must be an array of (samples, leads); got shape {array.shape}")
    names = _lead_names(array.shape[1], leads)
    for name, value in (("fs", fs), ("start", start)):
        if isinstance(value, bool) or not isinstance(value, (int, float, np.integer, np.floating)):
            raise TypeError(f"{name} is a number, not {type(value).__name__}")
    if quality is not None:
        if isinstance(quality, bool) or not isinstance(quality, (int, np.integer)):
            raise TypeError(f"quality is a whole number, not {type(quality).__name__}")
        if not 1 <= quality <= 100:
            raise RecordError(f"quality runs from 1 (smallest records) to 100 (closest to the signal), not {quality}")
    if effort is not None:
        if isinstance(effort, bool) or not isinstance(effort, (int, np.integer)):
            raise TypeError(f"effort is a whole number, not {type(effort).__name__}")
        if not 0 <= effort <= 8:
            raise RecordError(f"effort runs from 0 (fastest) to 8 (smallest records), not {effort}")
    if max_error is not None:
        if isinstance(max_error, bool) or not isinstance(max_error, (int, float, np.integer, np.floating)):
            raise TypeError(f"max_error is a number, not {type(max_error).__name__}")
        if not (math.isfinite(max_error) and max_error > 0):
            raise RecordError(f"max_error is a positive number of microvolts, not {max_error}")
        if quality is not None:
            raise RecordError("give quality or max_error, not both")
    try:
        encoded = _encoder.encode(np.ascontiguousarray(array.T), list(names), float(fs), units, float(start),
                                  layout, "signal", 0 if quality is None else int(quality),
                                  0.0 if max_error is None else float(max_error),
                                  -1 if effort is None else int(effort))
    except (RuntimeError, ValueError) as problem:
        raise RecordError(str(problem)) from None
    for line in encoded.warnings:
        text = line.split(": warning: ", 1)[-1]
        kind = ClippingWarning if "clipped" in text else EncodingWarning
        warnings.warn(text, kind, stacklevel=2)
    record = Record(encoded.record)
    for key, value in given.items():
        record.set(key, value)
    return record
