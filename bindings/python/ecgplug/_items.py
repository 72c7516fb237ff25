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

from ._errors import RecordError

#: Layout names as the table keys them.
LAYOUTS = ("compact", "extended")
#: The record keeps two year digits: these years read back as written.
FIRST_YEAR, LAST_YEAR = 1981, 2027
#: The variable text field holds at most this many bytes.
VARIABLE_TEXT_BYTES = 255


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


# Record texts are in the host's code page, Windows-1252 as the tool takes it;
# its five unassigned bytes read as the Latin-1 characters of the same number.
_CHARACTERS = []
for _byte in range(256):
    try:
        _CHARACTERS.append(bytes([_byte]).decode("cp1252"))
    except UnicodeDecodeError:
        _CHARACTERS.append(chr(_byte))
_BYTES = {character: byte for byte, character in enumerate(_CHARACTERS)}


def decode_text(data: bytes) -> str:
    """Record bytes as characters (Windows-1252)."""
    return "".join(_CHARACTERS[byte] for byte in data)


def encode_text(text: str) -> bytes:
    """Characters as record bytes (Windows-1252); RecordError for one the code page lacks."""
    try:
        return bytes(_BYTES[character] for character in text)
    except KeyError as missing:
        raise RecordError(f"the record holds Windows-1252 characters only, not {missing.args[0]!r}") from None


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

def _whole(value: Any, low: int, high: int) -> int:
    """A whole number within low to high, or TypeError / RecordError."""
    if isinstance(value, bool) or not isinstance(value, int):
        try:
            import numpy as np
            if isinstance(value, np.integer):
                value = int(value)
        except ImportError:  # pragma: no cover - numpy is a dependency
            pass
    if isinstance(value, bool) or not isinstance(value, int):
        raise TypeError(f"expected a whole number from {low} to {high}, not {type(value).__name__}")
    if not low <= value <= high:
        raise RecordError(f"expected a whole number from {low} to {high}, got {value}")
    return value


def _record_text(value: Any, most: int) -> bytes:
    """A text as record bytes: Windows-1252, no 0 byte, at most `most` characters."""
    if not isinstance(value, str):
        raise TypeError(f"expected a str, not {type(value).__name__}")
    data = encode_text(value)
    if b"\0" in data:
        raise RecordError("a text cannot hold a 0 byte")
    if len(data) > most:
        raise RecordError(f"too long: at most {most} characters, got {len(data)}")
    return data


def _padded(data: bytes, width: int) -> bytes:
    """The bytes, 0-filled to `width`."""
    return data + b"\0" * (width - len(data))


def _byte_list(value: Any, count: int) -> bytes:
    """Exactly `count` bytes, from bytes or from numbers 0 to 255."""
    if isinstance(value, (bytes, bytearray, memoryview)):
        data = bytes(value)
    else:
        try:
            data = bytes(_whole(v, 0, 255) for v in value)
        except TypeError:
            raise TypeError(f"expected {count} bytes or {count} numbers from 0 to 255") from None
    if len(data) != count:
        raise RecordError(f"expected {count} numbers from 0 to 255, got {len(data)}")
    return data


def _date_value(value: Any) -> _dt.datetime:
    """A datetime from a datetime, a date or an ISO text, within the years a record keeps."""
    if isinstance(value, str):
        try:
            value = _dt.datetime.fromisoformat(value)
        except ValueError:
            raise RecordError("expected a date as YYYY-MM-DD or YYYY-MM-DDTHH:MM") from None
    elif isinstance(value, _dt.date) and not isinstance(value, _dt.datetime):
        value = _dt.datetime(value.year, value.month, value.day)
    if not isinstance(value, _dt.datetime):
        raise TypeError(f"expected a datetime, a date or an ISO text, not {type(value).__name__}")
    if value.second or value.microsecond:
        raise RecordError("the record keeps dates to the minute")
    if not FIRST_YEAR <= value.year <= LAST_YEAR:
        raise RecordError(f"the record keeps two year digits: years {FIRST_YEAR} to {LAST_YEAR} only")
    return value


def bytes_from_value(form: ItemForm, value: Any) -> bytes:
    """The bytes (and so the bufferSize) a write item takes for ``value``.

    Every value is checked against its form first, so that nothing is cut or
    wrapped silently: RecordError when it does not fit, TypeError for a value
    of the wrong kind.
    """
    kind, width = form.form, form.width or 0
    if kind in ("text", "padded-text"):
        return _padded(_record_text(value, width - 1), width)
    if kind == "fixed-text":
        return _padded(_record_text(value, width), width)
    if kind == "characters":
        data = _record_text(value, width)
        if len(data) != width:
            raise RecordError(f"expected exactly {width} character{'s' if width != 1 else ''}")
        return data
    if kind == "bytes":
        return _byte_list(value, width)
    if kind == "byte":
        return bytes([_whole(value, 0, 255)])
    if kind == "low-byte":
        return struct.pack("<H", _whole(value, 0, 255))
    if kind == "signed16":
        return struct.pack("<H", _whole(value, -32768, 65535) & 0xFFFF)
    if kind == "number-pair":
        try:
            first, second = value
        except (TypeError, ValueError):
            raise TypeError("expected two numbers, each 0 to 999") from None
        return struct.pack("<HHB", _whole(first, 0, 999), _whole(second, 0, 999), 0)
    if kind == "code":
        return bytes([ord("0") + _whole(value, 0, 2)])
    if kind == "date":
        date = _date_value(value)
        return struct.pack("<HBBBBBB", date.year, date.month, date.day, date.hour, date.minute, 0, 0)
    if kind == "variable-text":
        return _record_text(value, VARIABLE_TEXT_BYTES)
    raise RecordError(f"unknown write form {kind!r}")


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

__all__ = ["Item", "ItemForm", "ItemTable", "KnownItems", "value_from_bytes", "bytes_from_value", "default_table",
           "known_items"]
