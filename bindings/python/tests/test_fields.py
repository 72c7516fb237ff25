"""Fields by the item table: typed values equal to what the tool reads, edits
that read back, the variable text rewrite, and the form conversions."""
import datetime as dt
import json

import numpy as np
import pytest

import ecgplug
from ecgplug import _items
from conftest import frame_number


def tool_value(value, form):
    """A value of the tool's info --json, in the package's types."""
    if value is None:
        return None
    if form == "date":
        return dt.datetime.fromisoformat(value)
    if form == "bytes":
        return bytes(value)
    if form == "entries":
        return tuple(bytes(entry) for entry in value)
    if isinstance(value, list):
        return tuple(value)
    return value


def test_fields_equal_the_tool_info(tool, sample_path):
    items = json.loads(tool("info", sample_path, "--json", "--no-samples").stdout)["items"]
    fields = ecgplug.read(sample_path).fields
    table = _items.default_table()
    compared = 0
    for code, shown in items.items():
        item = table.find(int(code))
        if shown["form"] == "samples":
            continue
        expected = tool_value(shown["value"], shown["form"])
        got = fields[item.name]
        if isinstance(expected, float):
            assert got == pytest.approx(expected), item.name
        else:
            assert got == expected, item.name
        compared += 1
    assert compared > 60
    # What the tool leaves out because the record does not answer reads as None here.
    assert all(fields[name] is None for name in fields if str(table.find(name).code) not in items
               and not isinstance(fields[name], tuple))


def test_values_are_typed_by_form(compact_bytes):
    record = ecgplug.Record(compact_bytes)
    assert record[3470] == record["name"] == record["NAME"] == "DEIDENTIFIED HR06004"
    assert isinstance(record["date"], dt.datetime)
    assert isinstance(record[3607], tuple) and all(isinstance(e, bytes) and len(e) == 4 for e in record[3607])
    assert isinstance(record[3383], bytes) and len(record[3383]) == 10
    assert record[3003] == (0, 0) and record[3722] == 1.25 and record[3721] == 500
    assert isinstance(record[3700], np.ndarray) and record[3700].shape == (5000,)
    assert record["group-span"][0] > 0 and record["group-span"][1:] == (None,) * 5
    assert 3470 in record and "name" in record and 3016 not in record and 9999 not in record
    assert set(record.keys()) >= set(record.fields)


@pytest.mark.parametrize("key,error", [(9999, KeyError), ("no-such-item", KeyError), (3016, KeyError),
                                        (3.5, TypeError), (True, KeyError)])
def test_unknown_or_unreadable_items(compact_bytes, key, error):
    with pytest.raises(error):
        ecgplug.Record(compact_bytes)[key]


# name, value written, value read back; per layout
EDITS = [
    ("name", "Müller, Anna", "Müller, Anna"),
    ("id", "ABC123", "ABC123"),
    ("date", dt.datetime(2011, 5, 4, 9, 30), dt.datetime(2011, 5, 4, 9, 30)),
    ("date", "1999-12-31T23:59", dt.datetime(1999, 12, 31, 23, 59)),
    ("second-date", dt.date(2027, 1, 2), dt.datetime(2027, 1, 2)),
    (3003, (7, 123), (7, 123)),
    ("number-3582", 4660, 4660),
    ("number-3583", -2, 65534),
    ("byte-3010", 255, 255),
    ("number-3346", 200, 200),
    ("bytes-3005", b"\x01\x02", b"\x01\x02\x00\x00"),
    ("bytes-3006", [1, 2, 3], b"\x01\x02\x03"),
    ("digits-3208", "042", "042"),
    ("text-3382", "x" * 20, "x" * 20),
    ("table-3603", bytes(range(12)), bytes(range(12))),
]


@pytest.mark.parametrize("layout_bytes", ["compact_bytes", "extended_bytes"])
@pytest.mark.parametrize("key,value,expected", EDITS, ids=[f"{e[0]}={e[1]!r}" for e in EDITS])
def test_edits_read_back(request, layout_bytes, key, value, expected):
    record = ecgplug.Record(request.getfixturevalue(layout_bytes))
    signal = record.signal()
    record.set(key, value)
    assert record[key] == expected
    assert record.checksum_ok and record.valid
    again = ecgplug.Record(record.to_bytes())
    assert again[key] == expected and again.checksum_ok
    np.testing.assert_array_equal(again.signal(), signal)


def test_layout_specific_edits(compact_bytes, extended_bytes):
    extended = ecgplug.Record(extended_bytes)
    extended.set("text-3016", "twenty characters ok")
    assert extended["text-3016"] == "twenty characters ok"
    compact = ecgplug.Record(compact_bytes)
    compact.set("code-3004", 2)
    assert compact["code-3004"] == "2"
    with pytest.raises(ecgplug.RecordError, match="cannot be written in Compact records"):
        compact.set("text-3016", "x")
    with pytest.raises(ecgplug.RecordError, match="cannot be written"):
        compact.set("beat-count", 3)


@pytest.mark.parametrize("key,value,error", [
    ("name", "x" * 41, ecgplug.RecordError),          # 40 characters at most
    ("name", "snow ☃", ecgplug.RecordError),          # not in Windows-1252
    ("name", "a\0b", ecgplug.RecordError),
    ("name", 5, TypeError),
    ("byte-3010", 256, ecgplug.RecordError),
    ("byte-3010", -1, ecgplug.RecordError),
    ("byte-3010", 1.0, TypeError),
    ("number-3582", 65536, ecgplug.RecordError),
    (3003, (1000, 0), ecgplug.RecordError),
    (3003, 5, TypeError),
    ("date", dt.datetime(2030, 1, 1), ecgplug.RecordError),  # two year digits: 1981 to 2027
    ("date", "yesterday", ecgplug.RecordError),
    ("date", dt.datetime(2011, 1, 1, 1, 1, 30), ecgplug.RecordError),
    ("digits-3208", "42", ecgplug.RecordError),       # exactly three characters
    ("bytes-3005", b"\x01", ecgplug.RecordError),
    ("code-3004", 3, ecgplug.RecordError),
    ("variable-text", "x" * 256, ecgplug.RecordError),
    ("no-such-item", 1, KeyError),
    ("checksum", 0, ecgplug.RecordError),             # kept up to date by every edit
    ("validity", 1, ecgplug.RecordError),
])
def test_values_that_do_not_fit_change_nothing(compact_bytes, key, value, error):
    record = ecgplug.Record(compact_bytes)
    before = record.to_bytes()
    with pytest.raises(error):
        record.set(key, value)
    assert record.to_bytes() == before


def test_an_edit_that_breaks_the_layout_is_undone(compact_bytes):
    record = ecgplug.Record(compact_bytes)
    before = record.to_bytes()
    with pytest.raises(ecgplug.RecordError, match="neither layout"):
        record.set("text-length", 0)  # the length byte alone, the text stays
    assert record.to_bytes() == before and record.valid


@pytest.mark.parametrize("layout_bytes,text_at", [("compact_bytes", 315), ("extended_bytes", 333)])
def test_variable_text_rewrite_grows_the_record(request, layout_bytes, text_at):
    data = request.getfixturevalue(layout_bytes)
    record = ecgplug.Record(data)
    signal = record.signal()
    old_length = data[text_at]
    record.text = "  HELLO  "
    grown = record.to_bytes()
    assert record.text == "HELLO"
    assert len(grown) == len(data) + 255 - old_length == frame_number(grown, 0)
    assert grown[text_at] == 255 and record.checksum_ok
    np.testing.assert_array_equal(record.signal(), signal)
    # The field is 255 bytes wide now: a second rewrite stays in place.
    record.text = "é" * 255
    assert len(record.to_bytes()) == len(grown) and record.text == "é" * 255
    again = ecgplug.Record(record.to_bytes())
    assert again.text == "é" * 255 and again.fields["variable-text"] == "é" * 255
    np.testing.assert_array_equal(again.signal(), signal)


# --- the form conversions, on a small table of every form ----------------------

FIXTURE_TABLE = {"items": [
    {"code": 1, "name": "t", "unit": None, "index": None, "special": None,
     "read": {"compact": {"form": "text", "size": 5}}, "write": {"compact": {"form": "text", "width": 5}}},
    {"code": 2, "name": "n", "read": {"extended": {"form": "number"}}, "write": {}},
]}


@pytest.mark.parametrize("form,data,value", [
    (_items.ItemForm("text"), b"AB\0CD", "AB"),
    (_items.ItemForm("text"), b"\xe9t\xe9 \x80 \x81", "été € \x81"),  # Windows-1252; 0x81 is unassigned
    (_items.ItemForm("variable-text"), b"x y\0\0", "x y"),
    (_items.ItemForm("byte"), b"\xff", 255),
    (_items.ItemForm("number"), b"\x34\x12", 0x1234),
    (_items.ItemForm("signed-number"), b"\xfa\xff", -6),
    (_items.ItemForm("bytes"), b"\x00\x01", b"\x00\x01"),
    (_items.ItemForm("entries", entry_size=2), b"\x01\x02\x03\x04", (b"\x01\x02", b"\x03\x04")),
    (_items.ItemForm("number-pair"), b"\x07\x00\x7b\x00\x00", (7, 123)),
    (_items.ItemForm("date"), b"\xdb\x07\x05\x04\x09\x1e\x00\x00", dt.datetime(2011, 5, 4, 9, 30)),
    (_items.ItemForm("date"), b"\x6c\x07\x00\x00\x00\x00\x00\x00", None),   # all-zero: no calendar date
    (_items.ItemForm("float"), b"\x00\x00\xa0\x3f", 1.25),
    (_items.ItemForm("number-list"), b"\x01\x00\x02\x00", (1, 2)),
    (_items.ItemForm("samples"), b"\xff\xff\x02\x00", (-1, 2)),
])
def test_read_forms(form, data, value):
    assert _items.value_from_bytes(form, data) == value


@pytest.mark.parametrize("form,data", [(_items.ItemForm("number"), b"\x01"), (_items.ItemForm("date"), b"\0" * 5),
                                       (_items.ItemForm("no-such-form"), b"\0")])
def test_read_forms_refuse_short_or_unknown(form, data):
    with pytest.raises(ecgplug.RecordError):
        _items.value_from_bytes(form, data)


@pytest.mark.parametrize("form,value,data", [
    (_items.ItemForm("text", width=5), "AB", b"AB\0\0\0"),
    (_items.ItemForm("fixed-text", width=4), "ABCD", b"ABCD"),
    (_items.ItemForm("padded-text", width=4), "é€", b"\xe9\x80\0\0"),
    (_items.ItemForm("characters", width=3), "007", b"007"),
    (_items.ItemForm("bytes", width=2), (1, 255), b"\x01\xff"),
    (_items.ItemForm("byte"), np.uint8(7), b"\x07"),
    (_items.ItemForm("low-byte"), 200, b"\xc8\x00"),
    (_items.ItemForm("signed16"), -1, b"\xff\xff"),
    (_items.ItemForm("number-pair"), [45, 999], b"\x2d\x00\xe7\x03\x00"),
    (_items.ItemForm("code"), 1, b"1"),
    (_items.ItemForm("date"), "2011-05-04 09:30", b"\xdb\x07\x05\x04\x09\x1e\x00\x00"),
    (_items.ItemForm("variable-text"), "", b""),
])
def test_write_forms(form, value, data):
    assert _items.bytes_from_value(form, value) == data


def test_a_table_from_json(tmp_path):
    path = tmp_path / "items.json"
    path.write_text(json.dumps(FIXTURE_TABLE))
    table = _items.ItemTable.load(path)
    assert table.find(1).write["compact"].width == 5 and table.find("T").code == 1
    assert table.find("2").read["extended"].form == "number" and table.find(2).write == {}
    with pytest.raises(KeyError):
        table.find(3)


def test_the_items_the_package_asks_for_come_from_the_table_by_name_and_role():
    table = _items.default_table()
    known = _items.known_items()
    scale = table.find(known.rhythm_scale)
    assert scale.unit == "uV" and {form.form for form in scale.read.values()} == {"float"}
    for layout, code in (("extended", known.extended_only), ("compact", known.compact_only)):
        item = table.find(code)
        assert set(item.read) == set(item.write) == {layout} and item.read[layout].size > 0, layout
    assert table.find(known.variable_text).special == "text-rewrite"
    assert {table.find(code).special for code in (known.beat_count, known.beat_types, known.beat_intervals)} == \
        {"beat-table"}
    assert {table.find(code).special for code in (known.mark_count, known.mark_positions, known.mark_types)} == \
        {"mark-table"}
    assert table.find(known.sample_rate).unit == "Hz"


def table_with_roles(roles):
    """FIXTURE_TABLE with the items the package asks by name (codes 10 to 17) and `roles`."""
    names = ["sample-rate", "beat-count", "beat-types", "beat-intervals", "mark-count", "mark-positions",
             "mark-types", "variable-text"]
    named = [{"code": 10 + at, "name": name, "read": {}, "write": {}} for at, name in enumerate(names)]
    return {"items": [*FIXTURE_TABLE["items"], *named], "roles": roles}


@pytest.mark.parametrize("roles,missing", [
    ({}, "rhythmScale"),
    ({"rhythmScale": 1}, "layoutProbe.extended"),
    ({"rhythmScale": 1, "layoutProbe": {"extended": 2}}, "layoutProbe.compact"),
])
def test_a_table_without_a_role_names_the_role_it_lacks(roles, missing):
    with pytest.raises(KeyError, match=missing.replace(".", r"\.")):
        _items.KnownItems.of(_items.ItemTable(table_with_roles(roles)))


def test_the_codes_follow_the_table_they_come_from():
    known = _items.KnownItems.of(_items.ItemTable(table_with_roles({"rhythmScale": 1,
                                                                   "layoutProbe": {"extended": 2, "compact": 1}})))
    assert (known.rhythm_scale, known.extended_only, known.compact_only, known.variable_text) == (1, 2, 1, 17)


def test_the_embedded_table_names_every_code_once():
    table = _items.default_table()
    names = [item.name for item in table.items.values()]
    assert len(names) == len(set(names))
    assert table.find(3470).name == "name" and table.find(3602).special == "text-rewrite"
    for item in table.items.values():
        assert set(item.read) | set(item.write) <= {"compact", "extended"}, item.code
