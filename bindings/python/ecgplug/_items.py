"""The item table: names and forms of every item, loaded from the JSON that the
build generates, and the conversions between an item's bytes and Python values.

Read forms give ``str`` (texts), ``int`` (bytes, numbers), ``datetime``
(dates; ``None`` when the stored parts are no calendar date), ``tuple``
(number pairs and lists, entry tables), ``bytes`` (raw bytes) and ``float``.
"""
from __future__ import annotations

import datetime as _dt
import json
import os
import struct
from dataclasses import dataclass, field
from typing import Any, Dict, Mapping, NamedTuple, Optional, Union

import numpy as np

from . import _host
from ._errors import RecordError

#: Layout names as the table keys them.
LAYOUTS = ("compact", "extended")


@dataclass(frozen=True)
class ItemForm:
    """How one layout reads or writes an item."""

    form: str
    size: Optional[int] = None        # read: bytes the item delivers
    entry_size: Optional[int] = None  # read "entries": bytes per entry
    width: Optional[int] = None       # write: see the write forms


@dataclass(frozen=True)
class Item:
    """One row of the item table."""

    code: int
    name: str
    unit: Optional[str] = None
    index: Optional[str] = None
    special: Optional[str] = None
    read: Mapping[str, ItemForm] = field(default_factory=dict)
    write: Mapping[str, ItemForm] = field(default_factory=dict)


def _form(entry: Mapping[str, Any]) -> ItemForm:
    """One layout's way of reading or writing, from its JSON object."""
    return ItemForm(form=entry["form"], size=entry.get("size"), entry_size=entry.get("entrySize"),
                    width=entry.get("width"))


class ItemTable:
    """The item table by code and by name (names match without regard to case)."""

    def __init__(self, document: Mapping[str, Any]):
        """Builds the table from its JSON document."""
        self.items: Dict[int, Item] = {}
        self._by_name: Dict[str, int] = {}
        for row in document["items"]:
            item = Item(code=int(row["code"]), name=str(row["name"]), unit=row.get("unit"),
                        index=row.get("index"), special=row.get("special"),
                        read={k: _form(v) for k, v in (row.get("read") or {}).items()},
                        write={k: _form(v) for k, v in (row.get("write") or {}).items()})
            self.items[item.code] = item
            self._by_name[item.name.lower()] = item.code
        #: Items by what they do (``"rhythmScale"``, ``"layoutProbe"``), as the generator names them.
        self.roles: Mapping[str, Any] = document.get("roles") or {}
        #: The lead names in each order the record format knows (waveBlockOrder,
        #: readingOrder, storedStreamOrder, derived), as the format's facts give them.
        self.leads: Mapping[str, Any] = document.get("leads") or {}

    @classmethod
    def load(cls, path: Union[str, os.PathLike]) -> "ItemTable":
        """Reads a table in the generated JSON form."""
        with open(path, "r", encoding="utf-8") as file:
            return cls(json.load(file))

    def find(self, key: Union[int, str]) -> Item:
        """The row for a code (``3470``) or a name (``"name"``); KeyError when none."""
        if isinstance(key, bool):
            raise KeyError(key)
        if isinstance(key, int):
            if key in self.items:
                return self.items[key]
        elif isinstance(key, str):
            code = self._by_name.get(key.lower())
            if code is None and key.isdigit():
                code = int(key)
            if code in self.items:
                return self.items[code]
        else:
            raise TypeError(f"an item is a code or a name, not {type(key).__name__}")
        raise KeyError(f"unknown item {key!r} (give a code such as 3470 or a name such as 'name')")


# --- reading ------------------------------------------------------------------

def _u16(data: bytes, at: int = 0) -> int:
    """The unsigned 16-bit number at `at`, low byte first (host order)."""
    return data[at] | data[at + 1] << 8


def decode_text(data: bytes) -> str:
    """Record bytes as characters, as the tool reads them (Windows-1252; a byte
    the code page leaves unassigned reads as the character of its number, so
    that every text writes back unchanged)."""
    return _host.record_text(bytes(data))


def encode_text(text: str) -> bytes:
    """Characters as record bytes (Windows-1252); RecordError for one the code page lacks."""
    data = _host.text_bytes(text)
    if data is None:
        raise RecordError(f"not a text the record's code page (Windows-1252) holds: {text!r}")
    return data


def _text(data: bytes) -> str:
    """Characters up to the first 0 byte."""
    return decode_text(data.split(b"\0", 1)[0])


def _date(data: bytes) -> Optional[_dt.datetime]:
    """A date item's year, month, day, hour and minute; None when they are no calendar date."""
    try:
        return _dt.datetime(_u16(data), data[2], data[3], data[4], data[5])
    except ValueError:
        return None


# Bytes each read form needs before it can be converted.
_LEAST_BYTES = {"byte": 1, "number": 2, "signed-number": 2, "number-pair": 4, "float": 4, "date": 6}


def value_from_bytes(form: ItemForm, data: bytes) -> Any:
    """The Python value of the bytes an item delivered, by its read form."""
    if len(data) < _LEAST_BYTES.get(form.form, 0):
        raise RecordError(f"the item delivered {len(data)} bytes, too few for a {form.form}")
    kind = form.form
    if kind in ("text", "variable-text"):
        return _text(data)
    if kind == "byte":
        return data[0]
    if kind == "number":
        return _u16(data)
    if kind == "signed-number":
        return struct.unpack_from("<h", data)[0]
    if kind == "bytes":
        return bytes(data)
    if kind == "entries":
        size = form.entry_size or 1
        return tuple(bytes(data[at:at + size]) for at in range(0, len(data) - size + 1, size))
    if kind == "number-pair":
        return (_u16(data, 0), _u16(data, 2))
    if kind == "date":
        return _date(data)
    if kind == "float":
        return struct.unpack_from("<f", data)[0]
    if kind == "number-list":
        return tuple(_u16(data, at) for at in range(0, len(data) - 1, 2))
    if kind == "samples":
        return struct.unpack(f"<{len(data) // 2}h", data[:len(data) // 2 * 2])
    raise RecordError(f"unknown read form {kind!r}")


# --- writing ------------------------------------------------------------------
#
# A value becomes the text the tool's `set` takes for it; the host layer checks
# that text against the item's write form as it does for the tool, so that both
# take and refuse the same values. Only the value's kind is checked here.

_TEXT_FORMS = ("text", "fixed-text", "padded-text", "characters", "variable-text")
_NUMBER_FORMS = ("byte", "low-byte", "signed16", "code")


def _whole(value: Any) -> str:
    """A whole number's text, or TypeError."""
    if isinstance(value, bool) or not isinstance(value, (int, np.integer)):
        raise TypeError(f"expected a whole number, not {type(value).__name__}")
    return str(int(value))


def _date_text(value: Any) -> str:
    """A date's text: a datetime, a date or an ISO text as the tool takes it."""
    if isinstance(value, str):
        return value
    if isinstance(value, _dt.datetime):
        if value.second or value.microsecond:
            raise RecordError("the record keeps dates to the minute")
        return f"{value.year:04d}-{value.month:02d}-{value.day:02d}T{value.hour:02d}:{value.minute:02d}"
    if isinstance(value, _dt.date):
        return f"{value.year:04d}-{value.month:02d}-{value.day:02d}"
    raise TypeError(f"expected a datetime, a date or an ISO text, not {type(value).__name__}")


def text_from_value(form: ItemForm, value: Any) -> str:
    """The text the tool's ``set`` takes for ``value`` in an item of ``form``;
    TypeError for a value of the wrong kind."""
    kind = form.form
    if kind in _TEXT_FORMS:
        if not isinstance(value, str):
            raise TypeError(f"expected a str, not {type(value).__name__}")
        return value
    if kind in _NUMBER_FORMS:
        return _whole(value)
    if kind == "bytes":
        if isinstance(value, (bytes, bytearray, memoryview)):
            return ",".join(str(byte) for byte in bytes(value))
        try:
            return ",".join(_whole(number) for number in value)
        except TypeError:
            raise TypeError("expected bytes or numbers from 0 to 255") from None
    if kind == "number-pair":
        try:
            first, second = value
        except (TypeError, ValueError):
            raise TypeError("expected two numbers, each 0 to 999") from None
        return f"{_whole(first)},{_whole(second)}"
    if kind == "date":
        return _date_text(value)
    return ""  # a form that takes no value: the host layer says so


def bytes_from_value(form: ItemForm, value: Any) -> bytes:
    """The bytes (and so the bufferSize) a write item takes for ``value``.

    Every value is checked against its form first, so that nothing is cut or
    wrapped silently: RecordError when it does not fit, TypeError for a value
    of the wrong kind.
    """
    made = _host.value_bytes(form.form, form.width or 0, text_from_value(form, value))
    if isinstance(made, str):
        raise RecordError(made)
    return made


def default_table() -> ItemTable:
    """The table generated at build time and shipped inside the package."""
    global _DEFAULT
    if _DEFAULT is None:
        _DEFAULT = ItemTable.load(os.path.join(os.path.dirname(__file__), "item_table.json"))
    return _DEFAULT


_DEFAULT: Optional[ItemTable] = None


class KnownItems(NamedTuple):
    """Codes of the items the package asks for a purpose of its own, taken from
    the generated table by name or by role (see :func:`known_items`)."""

    rhythm_scale: int      # microvolts per decoded rhythm unit
    sample_rate: int
    beat_count: int
    beat_types: int
    beat_intervals: int    # first position, then distances, in 1/1000 s
    mark_count: int
    mark_positions: int
    mark_types: int
    variable_text: int
    extended_only: int     # known to the Extended catalogues only: its size query tells the layout
    compact_only: int      # the same for Compact

    @classmethod
    def of(cls, table: ItemTable) -> "KnownItems":
        """The codes in `table`; KeyError naming a name or role it lacks."""
        def named(name: str) -> int:
            return table.find(name).code

        def role(*path: str) -> int:
            value: Any = table.roles
            for key in path:
                if not isinstance(value, Mapping) or key not in value:
                    raise KeyError(f"the item table names no item for the role {'.'.join(path)}")
                value = value[key]
            return table.find(int(value)).code

        return cls(rhythm_scale=role("rhythmScale"), sample_rate=named("sample-rate"),
                   beat_count=named("beat-count"), beat_types=named("beat-types"),
                   beat_intervals=named("beat-intervals"), mark_count=named("mark-count"),
                   mark_positions=named("mark-positions"), mark_types=named("mark-types"),
                   variable_text=named("variable-text"), extended_only=role("layoutProbe", "extended"),
                   compact_only=role("layoutProbe", "compact"))


def known_items() -> KnownItems:
    """The codes of :class:`KnownItems` in the table shipped inside the package."""
    global _KNOWN
    if _KNOWN is None:
        _KNOWN = KnownItems.of(default_table())
    return _KNOWN


_KNOWN: Optional[KnownItems] = None

__all__ = ["Item", "ItemForm", "ItemTable", "KnownItems", "value_from_bytes", "bytes_from_value", "text_from_value",
           "default_table", "known_items"]
