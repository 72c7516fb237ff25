"""One record held in memory as a host holds it, read and edited through the
library's two exports."""
from __future__ import annotations

import datetime
import os
import struct
import sys
import warnings
from typing import Any, Dict, Iterator, List, NamedTuple, Optional, Sequence, Tuple, Union

import numpy as np

from . import _batch, _host
from ._errors import ChecksumWarning, RecordError
from ._paths import path_bytes as _path_bytes
from ._items import Item, ItemTable, default_table, known_items, text_from_value, value_from_bytes

#: Leads in the order people read them: the columns of :meth:`Record.signal`.
LEAD_NAMES: Tuple[str, ...] = tuple(default_table().leads["readingOrder"])
#: The WaveBlock's lead order: I, II, the chest leads in stream order, then the
#: four leads the decoder derives from I and II.
WAVEBLOCK_LEAD_NAMES: Tuple[str, ...] = tuple(default_table().leads["waveBlockOrder"])
#: WaveBlock position of each column of :meth:`Record.signal`.
WAVEBLOCK_POSITION: Tuple[int, ...] = tuple(WAVEBLOCK_LEAD_NAMES.index(name) for name in LEAD_NAMES)

_UNITS = {"uV": 1.0, "µV": 1.0, "mV": 1e-3}
#: The text fields :attr:`Record.comments` lists, by item name, in this order.
_COMMENT_ITEMS = (("id", "id"), ("name", "name"), ("text", "variable-text"))
_ALL_POSITIONS = list(WAVEBLOCK_POSITION)

_HEADER_GROUPS = 6
#: A Record without __init__'s work, for read() and unpickling to fill in.
_new_record = object.__new__
_open_bytes = _host.open_bytes
_FS_ENCODING, _FS_ERRORS = sys.getfilesystemencoding(), sys.getfilesystemencodeerrors()


class Beats(NamedTuple):
    """The beat table: one entry per beat."""

    positions: np.ndarray  #: int64, where each beat lies, in samples at :attr:`Record.fs`
    types: np.ndarray      #: uint8, each beat's type bits (0x87 of the stored type byte)


class Marks(NamedTuple):
    """The mark table, as stored."""

    positions: np.ndarray  #: int64, each mark's stored position
    types: np.ndarray      #: uint8, each mark's type byte


class Record:
    """One 12-lead ECG record, held in memory.

    Make one with :func:`ecgplug.read` (a file or bytes), from ``bytes``,
    ``bytearray`` or any buffer (``Record(data)``), or with
    :func:`ecgplug.encode`. Every value comes from the library through its two
    exports: fields by item, the waveforms by one decode per record state.

    ``strict`` (the default) refuses bytes that are not a whole record with a
    :class:`RecordError`; ``strict=False`` keeps them, so that :attr:`valid`
    and :attr:`checksum_ok` can be asked. Bytes the tool's ``check`` calls no
    record (such as two or more stacked "HDR" prefixes) stay none: not
    :attr:`valid`, of no :attr:`layout`, no fields, and :meth:`to_bytes` gives
    them back as they came.

    A record whose stored checksum disagrees with its bytes (damaged) warns with
    :class:`ChecksumWarning` when it is made; with ``strict`` its
    :meth:`signal` and :meth:`reference_beats` then raise :class:`RecordError`
    unless they are called with ``checksum=False``.

    One Record may be shared by threads: each operation (a read, a set with its
    roll-back, the checksum, :meth:`to_bytes`, a decode) runs whole under the
    record's own lock, so no thread sees another's edit half done.
    """

    # What a record read from bytes holds unless told otherwise, set here once
    # so that making one sets only what differs (read() runs under the GIL).
    _source: Optional[str] = None
    _table: Optional[ItemTable] = None
    _strict: bool = True
    _usable: bool = True  # the probe found a layout: no edit leaves a record of neither
    _microvolts: Optional[float] = None  # per decoded rhythm unit, item 3722

    def __init__(self, data: Union[bytes, bytearray, memoryview, Any], *, strict: bool = True,
                 source: Optional[str] = None, table: Optional[ItemTable] = None):
        """See the class."""
        self._open(data, strict, source, table, 3)

    def _open(self, data: Any, strict: bool, source: Optional[str], table: Optional[ItemTable],
              stacklevel: int, damaged: Optional[bool] = None, warn: bool = True) -> None:
        """Makes the record from a buffer, a Host, or what _host.open_file
        gave; a damaged one warns at `stacklevel` unless `warn` is False or
        `damaged` (what an earlier Record knew) is given."""
        if isinstance(data, tuple):  # (host, trouble) as _host.open_file gave them
            host, trouble = data
        elif isinstance(data, _host.Host):
            # As the tool opens a record: item 5000 (which also removes "HDR"
            # prefixes), the layout, why the bytes are no whole record.
            host = data
            valid, _, problem = host.probe()
            trouble = None if valid and not problem else (valid, problem, False)
        else:
            try:
                view = memoryview(data)
            except TypeError:
                raise TypeError(f"a record is made from bytes or a buffer, not {type(data).__name__}") from None
            try:
                # bytes as they are (copied without the GIL), any other buffer as bytes
                flat = data if type(data) is bytes else view.cast("B") if view.ndim != 1 or view.format != "B" else view
                host, trouble = _host.open_bytes(flat)
            except (ValueError, TypeError) as refused:
                raise RecordError(f"{source}: {refused}" if source else str(refused)) from None
        self._host = host
        if source is not None:
            self._source = source
        if table is not None:
            self._table = table
        if strict is not True:
            self._strict = strict
        if trouble is not None or damaged is not None or isinstance(data, _host.Host):
            self._opened(trouble, strict, stacklevel + 1, damaged, warn)

    def _opened(self, trouble: Optional[Tuple[bool, Optional[str], bool]], strict: bool, stacklevel: int,
                damaged: Optional[bool] = None, warn: bool = True) -> None:
        """What opening found, for a record that is not whole, of no layout, or
        damaged: RecordError with `strict` for a problem, otherwise the damage
        noted (`damaged`, what an earlier Record knew) or warned at `stacklevel`."""
        valid, problem, found_damaged = (True, None, None) if trouble is None else trouble
        if not valid:
            self._usable = False
        if strict and problem:
            raise RecordError(self._label() + problem)
        if damaged is not None:
            self._host.note_damage(damaged)
        elif warn and valid and (self._host.damaged_when_read() if found_damaged is None else found_damaged):
            warnings.warn(self._label() + "the stored checksum disagrees with the record's bytes: damaged, its "
                          "samples and fields are not to be trusted", ChecksumWarning, stacklevel=stacklevel)

    # --- what the record is ----------------------------------------------------

    @property
    def valid(self) -> bool:
        """True when the record has either layout (item 5000)."""
        return self._host.valid()

    @property
    def layout(self) -> Optional[str]:
        """``"Compact"``, ``"Extended"``, or None for bytes of neither layout (the names
        ``ecgplug info`` gives)."""
        return self._host.layout()

    @property
    def checksum_ok(self) -> bool:
        """True when the stored checksum equals the one the library recomputes (item 5001)."""
        return self._host.checksum_ok()


    @property
    def _damaged_when_read(self) -> bool:
        """Whether the stored checksum disagreed with the record as it was read."""
        return self._host.damaged_when_read()

    @property
    def fs(self) -> int:
        """Samples per second of the decoded leads (item 3721: 500)."""
        return self._number(known_items().sample_rate, "the sample rate")

    @property
    def signal_units(self) -> Tuple[str, ...]:
        """The unit of each column of :meth:`signal` by default: microvolts."""
        return ("uV",) * len(LEAD_NAMES)

    @property
    def units(self) -> List[str]:
        """The unit of each column of :attr:`p_signal`, as wfdb's ``units``: millivolts.

        (:meth:`signal` gives microvolts by default: :attr:`signal_units`.)"""
        return ["mV"] * len(LEAD_NAMES)

    @property
    def n_sig(self) -> int:
        """The number of leads, as wfdb's ``n_sig``: 12."""
        return len(LEAD_NAMES)

    @property
    def sig_len(self) -> int:
        """Samples per lead, as wfdb's ``sig_len``: 5000 (10 s at 500 Hz)."""
        return _host.RHYTHM_SAMPLES

    @property
    def base_datetime(self) -> Optional[datetime.datetime]:
        """When the recording was taken (the ``date`` item), as wfdb's ``base_datetime``; None if not stated."""
        value = self["date"] if "date" in self else None
        return value if isinstance(value, datetime.datetime) else None

    @property
    def comments(self) -> List[str]:
        """The record's texts as wfdb's header comments: ``"NAME: VALUE"`` for each
        of the id, the name and the variable text that holds something."""
        lines = []
        for label, item in _COMMENT_ITEMS:
            value = self[item] if item in self else None
            if isinstance(value, str) and value.strip():
                lines.append(f"{label}: {value.strip()}")
        return lines

    @property
    def lead_names(self) -> Tuple[str, ...]:
        """The columns of :meth:`signal`: I, II, III, aVR, aVL, aVF, V1 to V6.

        The library's WaveBlock holds I, II, V1 to V6, III, aVR, aVL, aVF;
        :data:`ecgplug.WAVEBLOCK_POSITION` maps each column to its position there.
        """
        return LEAD_NAMES

    @property
    def sig_name(self) -> List[str]:
        """The lead names as a list, as wfdb calls them."""
        return list(LEAD_NAMES)

    @property
    def source(self) -> Optional[str]:
        """The file the record was read from, if any."""
        return self._source

    # --- waveforms -------------------------------------------------------------

    def _scale(self, units: str, reference: bool) -> Tuple[bool, float]:
        """(raw, scale): whether raw units are asked, and the scale to the asked units."""
        if units == "raw":
            return True, 1.0
        if units not in _UNITS:
            raise RecordError(f"units must be 'uV', 'mV' or 'raw', not {units!r}")
        if self._microvolts is None:  # the scale is a constant: asked once
            code = known_items().rhythm_scale
            data = self._host.read(code)
            if data is None or len(data) < 4:
                raise RecordError(self._label() + f"the record states no scale (item {code})")
            self._microvolts = struct.unpack_from("<f", data)[0]
        # The reference beats come out at half the rhythm's scale.
        return False, self._microvolts * (2.0 if reference else 1.0) * _UNITS[units]

    @staticmethod
    def _columns(leads: Optional[Sequence[str]]) -> List[int]:
        """WaveBlock positions of the asked leads, all twelve in reading order by default.

        Lead names are spelled as the tool's ``--leads`` takes them: I, II, III,
        aVR, aVL, aVF, V1 to V6, in any case, each once."""
        if leads is None:
            return _ALL_POSITIONS
        if isinstance(leads, (str, bytes)) or not isinstance(leads, Sequence):
            raise TypeError("leads is a sequence of lead names, e.g. ['II', 'V5']")
        for lead in leads:
            if not isinstance(lead, str):
                raise TypeError(f"a lead is a name such as 'II' or 'aVF', not {type(lead).__name__}")
            if "," in lead or not lead:
                raise RecordError(f"{lead!r} is not a lead (I, II, III, aVR, aVL, aVF, V1 to V6)")
        columns = _host.select_leads(",".join(leads))
        if isinstance(columns, str):
            raise RecordError(columns)
        return columns

    @staticmethod
    def _window(start: Optional[int], stop: Optional[int], length: int) -> Tuple[int, int]:
        """The asked samples as (start, stop) within 0 to `length`."""
        if start is None and stop is None:
            return 0, length
        start = 0 if start is None else start
        stop = length if stop is None else stop
        for name, value in (("start", start), ("stop", stop)):
            if isinstance(value, bool) or not isinstance(value, (int, np.integer)):
                raise TypeError(f"{name} is a sample number, not {type(value).__name__}")
        start, stop = int(start), int(stop)
        if not 0 <= start < stop <= length:
            raise RecordError(f"samples {start} to {stop} lie outside 0 to {length} (start < stop)")
        return start, stop

    def _samples(self, reference: bool, units: str, leads, start, stop, out) -> np.ndarray:
        """The rhythm or the reference beats as one new array, or into `out`."""
        if not self._usable:
            raise RecordError(self._label() + "not a record of either layout: no waveforms")
        raw, scale = self._scale(units, reference)
        length = _host.REFERENCE_SAMPLES if reference else _host.RHYTHM_SAMPLES
        columns = self._columns(leads)
        first, last = self._window(start, stop, length)
        if out is not None:
            _check_out(out, (last - first, len(columns)), raw)
        try:
            return self._host.samples(reference, columns, first, last, raw, scale, out)
        except RuntimeError as problem:
            raise RecordError(self._label() + str(problem)) from None

    def signal(self, units: str = "uV", *, leads: Optional[Sequence[str]] = None,
               start: Optional[int] = None, stop: Optional[int] = None,
               out: Optional[np.ndarray] = None, checksum: bool = True) -> np.ndarray:
        """The 12 decoded leads: an array of (samples, leads), 5000 x 12 by default.

        ``units``: ``"uV"`` (float64 microvolts), ``"mV"`` (float64 millivolts)
        or ``"raw"`` (int16 decoded units, 1.25 uV each as item 3722 states).
        ``leads``: lead names (``["II", "V5"]``, any case, as the tool's
        ``--leads`` takes them), in the order wanted (wfdb's ``channels``).
        ``start``, ``stop``: the samples ``start`` to ``stop - 1`` (wfdb's
        ``sampfrom``, ``sampto``). Columns follow :attr:`lead_names` (I, II,
        III, aVR, aVL, aVF, V1 to V6); each lead's samples are contiguous in
        memory (column-major; ``np.ascontiguousarray`` gives row-major). The
        record decodes once (without the GIL); each call makes one new array
        and nothing else. ``checksum``: a record read with ``strict`` whose
        stored checksum disagreed with its bytes (damaged) raises RecordError
        unless this is False.
        ``out``: an array to fill instead (float64, or int16 for ``"raw"``, of
        the shape asked, any layout), returned; reusing one spares the
        allocation and the first touch of fresh memory, which on many
        machines costs more than the fill itself.
        RecordError when the waveforms do not decode.
        """
        if leads is None and start is None and stop is None:
            # The common call in one step, the decode and the fill in one
            # release of the GIL; None sends it the general way, which says why.
            unit = 1.0 if units == "uV" else 1e-3 if units == "mV" else None
            if unit is not None:
                whole = self._host.rhythm(out, unit, checksum and self._strict)
                if whole is not None:
                    return whole
        self._refuse_damage(checksum)
        return self._samples(False, units, leads, start, stop, out)

    def reference_beats(self, units: str = "uV", *, leads: Optional[Sequence[str]] = None,
                        start: Optional[int] = None, stop: Optional[int] = None,
                        out: Optional[np.ndarray] = None, checksum: bool = True) -> np.ndarray:
        """Each lead's reference beat: an array of (600, 12), columns as :meth:`signal`.

        The reference beats come out at half the rhythm's scale: one raw unit
        is 2.5 uV. Arguments as for :meth:`signal`.
        """
        self._refuse_damage(checksum)
        return self._samples(True, units, leads, start, stop, out)

    def _refuse_damage(self, checksum: bool) -> None:
        """RecordError for the samples of a damaged record read with ``strict``, unless `checksum` is False."""
        if checksum and self._strict and self._damaged_when_read:
            raise RecordError(self._label() + "the stored checksum disagreed with the record's bytes when it was "
                              "read (damaged); pass checksum=False to decode it anyway")

    @property
    def p_signal(self) -> np.ndarray:
        """:meth:`signal` in millivolts, as wfdb's ``p_signal``, whose :attr:`units` say mV."""
        return self.signal("mV")

    # --- beats, marks, header groups ------------------------------------------

    def _number(self, code: int, what: str) -> int:
        """A 16-bit number item, or RecordError naming `what`."""
        data = self._host.read(code)
        if data is None or len(data) < 2:
            raise RecordError(self._label() + f"the record states no {what} (item {code})")
        return data[0] | data[1] << 8

    @property
    def beats(self) -> Beats:
        """The beat table: each beat's position in samples and its type bits."""
        known = known_items()
        count = self._number(known.beat_count, "beat table")
        if count == 0:
            return Beats(np.zeros(0, np.int64), np.zeros(0, np.uint8))
        distances = self._host.read(known.beat_intervals)
        types = self._host.read(known.beat_types)
        if distances is None or types is None:
            raise RecordError(self._label() + "the beat table cannot be read")
        # Thousandths of a second, a first position and then signed distances.
        steps = np.frombuffer(distances, dtype="<u2").astype(np.int64)
        steps[1:] = np.where(steps[1:] >= 32768, steps[1:] - 65536, steps[1:])
        milliseconds = np.cumsum(steps)
        positions = milliseconds * self.fs // 1000
        return Beats(positions, np.frombuffer(types, dtype="<u2").astype(np.uint8))

    @property
    def marks(self) -> Marks:
        """The mark table: each mark's stored position and type byte."""
        known = known_items()
        count = self._number(known.mark_count, "mark table")
        positions = np.zeros(count, np.int64)
        types = np.zeros(count, np.uint8)
        for entry in range(count):
            position = self._host.read(known.mark_positions, entry)
            kind = self._host.read(known.mark_types, entry)
            if position is None or kind is None:
                raise RecordError(self._label() + f"mark {entry} cannot be read")
            positions[entry] = position[0] | position[1] << 8
            types[entry] = kind[0]
        return Marks(positions, types)

    @property
    def header_groups(self) -> List[Dict[str, Any]]:
        """The values of each header group the record holds, by item name, group 0 first."""
        items = [item for item in self._items.items.values()
                 if item.index == "header-group" and self._read_form(item)]
        groups = []
        for group in range(_HEADER_GROUPS):
            values = {item.name: self._element(item, group) for item in items}
            if all(value is None for value in values.values()):
                break
            groups.append(values)
        return groups

    # --- fields ----------------------------------------------------------------

    def _label(self) -> str:
        """"SOURCE: " for messages, or nothing."""
        return f"{self._source}: " if self._source else ""

    @property
    def _items(self) -> ItemTable:
        """The item table, loaded on first use."""
        if self._table is None:
            self._table = default_table()
        return self._table

    def _read_form(self, item: Item):
        """How this record's layout reads the item, or None."""
        layout = self.layout
        return item.read.get(layout.lower()) if layout else None

    def _element(self, item: Item, index: int) -> Any:
        """One element of an item (index selects it), typed; None when it does not answer."""
        form = self._read_form(item)
        data = self._host.read(item.code, index)
        return None if form is None or data is None else value_from_bytes(form, data)

    def _value(self, item: Item) -> Any:
        """An item's value as `fields` and `record[...]` give it."""
        form = self._read_form(item)
        if form is None:
            raise KeyError(f"item {item.code} ({item.name}) cannot be read in {self.layout or 'these'} records")
        if form.form == "samples":
            self._refuse_damage(True)  # the waveforms by code, as signal() gives them
            self._decode()
            data = self._host.read(item.code)
            return None if data is None else np.frombuffer(data, dtype="<i2").copy()
        if item.index == "header-group":
            return tuple(self._element(item, group) for group in range(_HEADER_GROUPS))
        if item.index == "mark-entry":
            count = self._host.read(known_items().mark_count)
            total = 0 if count is None else count[0] | count[1] << 8
            return tuple(self._element(item, entry) for entry in range(total))
        value = self._element(item, 0)
        if value is None and form.form == "number-list" and self._host.read(known_items().beat_count) is not None:
            return ()  # an empty beat table answers a size of 0
        return value

    def _decode(self) -> None:
        """Decodes now, or RecordError."""
        if not self._host.decode():
            raise RecordError(self._label() + "the waveforms do not decode")

    @property
    def fields(self) -> Dict[str, Any]:
        """Every readable item by its name: str, int, datetime, tuple, bytes or float.

        Items that the record does not answer read as None; indexed items
        (header groups, marks) give a tuple over their index. The decoded
        waveforms are left out: they come from :meth:`signal` and
        :meth:`reference_beats` (or ``record[3700]`` by code).
        """
        values = {}
        for item in self._items.items.values():
            form = self._read_form(item)
            if form is not None and form.form != "samples":
                values[item.name] = self._value(item)
        return values

    def __getitem__(self, key: Union[int, str]) -> Any:
        """One item's value by code (``record[3470]``) or name (``record["name"]``)."""
        return self._value(self._items.find(key))

    def __contains__(self, key: object) -> bool:
        """True for an item (code or name) that this record's layout reads."""
        try:
            return self._read_form(self._items.find(key)) is not None  # type: ignore[arg-type]
        except (KeyError, TypeError):
            return False

    def keys(self) -> Iterator[str]:
        """Names of the items this record's layout reads."""
        return iter(item.name for item in self._items.items.values() if self._read_form(item) is not None)

    def set(self, key: Union[int, str], value: Any) -> None:
        """Writes one item (by code or name) through the write catalogue.

        The value is checked against the item's write form, stored, and the
        checksum recomputed (item 5001). When the library refuses, or the
        record would be left of neither layout, the record stays as it was and
        RecordError says why.
        """
        item = self._items.find(key)
        layout = self.layout
        form = item.write.get(layout.lower()) if layout else None
        # The value's kind is checked here; whether it fits the item, as the
        # tool's `set` checks it, by the host layer.
        text = text_from_value(form, value) if form is not None else ""
        self._damaged_when_read  # known before the edit recomputes the checksum
        problem = self._host.set(item.code, text)
        if problem:
            raise RecordError(self._label() + problem)

    @property
    def text(self) -> str:
        """The variable text field (item 3602), without leading and trailing spaces.

        Assigning rewrites it (up to 255 Windows-1252 characters): the field is
        widened to 255 bytes and the record grows by up to 255 bytes.
        """
        value = self[known_items().variable_text]
        return "" if value is None else value

    @text.setter
    def text(self, value: str) -> None:
        self.set(known_items().variable_text, value)

    # --- other libraries' objects (pandas, xarray, MNE: optional) ----------------

    def to_dataframe(self, units: str = "mV", *, leads: Optional[Sequence[str]] = None) -> Any:
        """The leads as a pandas DataFrame: one column per lead (as :meth:`signal`),
        a TimedeltaIndex named ``time`` from the record's start; ``attrs`` hold
        ``units`` (by lead), ``fs``, ``id``, ``date`` and ``source``."""
        from ._interop import to_dataframe
        return to_dataframe(self, units, leads)

    def to_xarray(self, units: str = "mV", *, leads: Optional[Sequence[str]] = None) -> Any:
        """The leads as an xarray DataArray of dims (lead, time): lead names and
        seconds as coordinates; ``attrs`` hold ``units``, ``fs``, ``id``, ``date``
        and ``source``."""
        from ._interop import to_xarray
        return to_xarray(self, units, leads)

    def to_mne(self, *, leads: Optional[Sequence[str]] = None, verbose: Any = "error") -> Any:
        """The leads as an ``mne.io.RawArray`` in volts, every channel of type
        ``ecg``; each beat an annotation at its position (``"beat"``, or
        ``"beat type N"`` for type bits N); ``meas_date`` the record's date, its
        clock taken as UTC (the record states no time zone)."""
        from ._interop import to_mne
        return to_mne(self, leads, verbose)

    def plot(self, layout: str = "3x4", *, gain: float = 10.0, speed: float = 25.0, beats: bool = False,
             dpi: float = 100.0) -> Any:
        """The 12-lead page as ``ecgplug plot`` draws it (the same drawing code):
        ``layout`` "3x4" (with the lead II rhythm strip), "6x2" or "12x1",
        ``gain`` in mm/mV, ``speed`` in mm/s, ``beats`` to mark the beat table.
        Returns an :class:`ecgplug.Plot`, which Jupyter shows inline."""
        from ._plotting import Plot
        return Plot(self, layout, gain, speed, beats, dpi)

    def _repr_html_(self) -> str:
        """The essentials as a table, for notebooks."""
        from ._plotting import record_html
        return record_html(self)

    # --- bytes and files ---------------------------------------------------------

    def to_bytes(self) -> bytes:
        """The bytes :meth:`save` writes: the record's first totalLength bytes, between
        whatever the source held around them (an "HDR" prefix the library removes
        in memory, bytes behind the record), so that an edit changes nothing else."""
        return self._host.to_bytes()

    def save(self, path: Union[str, bytes, "os.PathLike[str]"], *, force: bool = False,
             backup: bool = True) -> None:
        """Writes the record to ``path``: the whole file or nothing.

        The checksum is recomputed first (item 5001) and the bytes of
        :meth:`to_bytes` go to a temporary file in the target's folder that is
        then renamed over it (a symbolic link is kept and its file replaced).
        A replaced file keeps its mode and, run as root, its owner; with
        ``backup`` it is kept as ``PATH.~N~``, N one above the highest backup
        there (an existing backup is never replaced). The tool saves the same way.

        Refused with RecordError unless ``force``: a record whose stored
        checksum disagreed with its bytes when it was read (damaged: a fresh
        checksum would hide the damage), a read-only target, and a target that
        is not a record (an input such as a CSV, or no regular file). A record
        of neither layout is never saved. OSError (FileNotFoundError,
        IsADirectoryError, ...) when the target cannot be written.
        """
        encoded = _path_bytes(path)
        target = os.fsdecode(encoded)
        if self._damaged_when_read and not force:
            raise RecordError(self._label() + "the stored checksum disagreed with the record when it was read "
                              "(damaged?); save(..., force=True) to save it anyway")
        failure = self._host.save(encoded, force, backup)
        if failure is None:
            return
        kind, message, number = failure
        if kind == "file" and number:
            raise OSError(number, os.strerror(number), target)
        if kind == "file":
            raise OSError(f"{target}: {message}")
        raise RecordError((self._label() if kind == "record" else f"{target}: ") + message.replace(
            "without force", "without force=True"))

    def to_dicom(self, path: Union[str, bytes, "os.PathLike[str]"]) -> None:
        """Writes the record as ``ecgplug convert --to dicom`` does: ``path``
        (``NAME.dcm``) a DICOM 12-lead ECG waveform instance (the rhythm and the
        reference beats in decoded units, the beats as annotations; its UIDs
        derive from the record's bytes), and ``NAME.json`` beside it with the
        fields DICOM has no place for. Each file appears whole or not at all.
        RecordError when the record does not decode, OSError when a file cannot
        be written."""
        self._convert_to(path, ".dcm", "dicom")

    def to_aecg(self, path: Union[str, bytes, "os.PathLike[str]"]) -> None:
        """Writes the record as ``ecgplug convert --to aecg`` does: ``path``
        (``NAME.xml``) an HL7 annotated ECG with the rhythm and the reference
        beats as series. Errors as for :meth:`to_dicom`."""
        self._convert_to(path, ".xml", "aecg")

    def _convert_to(self, path: Union[str, bytes, "os.PathLike[str]"], suffix: str, to: str) -> None:
        target = os.fsdecode(os.fspath(path))
        folder, name = os.path.split(target)
        if not name.endswith(suffix) or name == suffix:
            raise ValueError(f"a {to} output is a NAME{suffix} file, not {target!r}")
        fault, problem = _batch.convert_record(self.to_bytes(), self._source or "", folder or ".",
                                               name[:-len(suffix)], to)
        if fault == "record":
            raise RecordError(self._label() + problem)
        if fault:
            raise OSError(problem)

    def __reduce__(self):
        """Pickles as the record's bytes (what :meth:`to_bytes` gives), for other processes."""
        return _rebuild, (self.to_bytes(), self._source, self._damaged_when_read, self._strict)

    def __repr__(self) -> str:
        """The layout, the size and the source."""
        where = f" from {self._source!r}" if self._source else ""
        return f"<ecgplug.Record {self.layout or 'of neither layout'}, {len(self.to_bytes())} bytes{where}>"


def _rebuild(data: bytes, source: Optional[str], damaged: bool, strict: bool = False) -> Record:
    """A pickled record back from its bytes, with the damage the original knew
    (warned already where it was read)."""
    record = _new_record(Record)
    record._open(data, False, source, None, 2, damaged)
    record._strict = strict
    return record


def _check_out(out: Any, shape: Tuple[int, ...], raw: bool) -> None:
    """Refuses an `out` that the samples asked for cannot fill exactly."""
    dtype = np.dtype(np.int16 if raw else np.float64)
    if not isinstance(out, np.ndarray):
        raise TypeError(f"out is a numpy array, not {type(out).__name__}")
    if out.dtype != dtype:
        raise ValueError(f"out must be of dtype {dtype} for these units, not {out.dtype}")
    if out.shape != shape:
        raise ValueError(f"out must have the shape {shape}, not {out.shape}")
    if not out.flags.writeable:
        raise ValueError("out is read-only")


def signals(records: Sequence["Record"], units: str = "uV", *,
            leads: Optional[Sequence[str]] = None, threads: Optional[int] = None,
            out: Optional[np.ndarray] = None, checksum: bool = True) -> np.ndarray:
    """The signals of many records as one array of (records, 5000, leads).

    Decodes on up to ``threads`` threads (all cores by default) with the GIL
    released once for all records, each thread into a WaveBlock of its own, so
    many records decode in parallel without holding a WaveBlock each.
    ``units`` and ``leads`` as for :meth:`Record.signal`; ``signals(rs)[i]``
    equals ``rs[i].signal()``. ``out``: an array of that shape to fill
    instead (float64, or int16 for ``"raw"``, any layout), returned: a batch
    loop that reuses it touches no fresh memory. RecordError naming the
    first record that does not decode, or (unless ``checksum=False``) the
    first damaged record read with ``strict``, as :meth:`Record.signal`.
    """
    records = list(records)
    for at, record in enumerate(records):
        if not isinstance(record, Record):
            raise TypeError(f"signals takes Records, not {type(record).__name__}")
        try:
            record._refuse_damage(checksum)
        except RecordError as damaged:
            raise RecordError(f"record {at}: {damaged}") from None
    if threads is not None and (isinstance(threads, bool) or not isinstance(threads, int) or threads < 1):
        raise ValueError("threads is a whole number of at least 1")
    columns = Record._columns(leads)
    scaled = [record._scale(units, False) for record in records]
    raw = units == "raw"
    if out is not None:
        _check_out(out, (len(records), _host.RHYTHM_SAMPLES, len(columns)), raw)
    try:
        return _host.signals([record._host for record in records], columns, raw, [scale for _, scale in scaled],
                             threads or os.cpu_count() or 1, out)
    except RuntimeError as problem:
        raise RecordError(str(problem)) from None


def read(source: Union[str, "os.PathLike[str]", "os.PathLike[bytes]", bytes, bytearray, memoryview], *,
         strict: bool = True) -> Record:
    """Reads a record from a file path or from bytes (``bytes``, ``bytearray``, any buffer).

    A path is a ``str`` or any ``os.PathLike`` (``pathlib.Path``, an
    ``os.DirEntry`` of ``os.scandir``, of str or of bytes), taken as open()
    takes it: a name that is no UTF-8 (as ``os.listdir`` gives it) opens too;
    an embedded NUL raises ValueError. ``bytes`` themselves are the record's
    bytes, not a path: ``read(os.fsdecode(name))`` reads the file a bytes name
    calls. FileNotFoundError (and the other OSErrors) for a file that cannot
    be read; RecordError for bytes that are not a whole record (unless
    ``strict=False``). A damaged record warns (:class:`ChecksumWarning`).
    """
    if type(source) is bytes:  # the common case first, told apart cheaply
        try:
            host, trouble = _open_bytes(source)
        except ValueError as refused:
            raise RecordError(str(refused)) from None
        path = None
    elif isinstance(source, (str, os.PathLike)):
        if type(source) is str and "\0" not in source:  # what os.fsencode does, without its checks
            encoded = source.encode(_FS_ENCODING, _FS_ERRORS)
            path = source
        else:
            encoded = _path_bytes(source)
            path = os.fsdecode(encoded)
        try:
            host, trouble = _host.open_file(encoded)
        except ValueError as problem:  # OSError passes: the file could not be read
            raise RecordError(f"{path}: {problem}") from None
    else:
        record = _new_record(Record)
        record._open(source, strict, None, None, 3)
        return record
    record = _new_record(Record)
    record._host = host
    if path is not None:
        record._source = path
    if strict is not True:
        record._strict = strict
    if trouble is not None:
        record._opened(trouble, strict, 3)
    return record
