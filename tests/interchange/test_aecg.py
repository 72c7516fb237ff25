"""HL7 aECG output checked by xmllint against HL7's schema and read back by
the tests' own reader (aecg_reader.py)."""

import datetime
from decimal import Decimal

import numpy as np
import pytest

import aecg_reader
from conftest import AECG_SCHEMA, need_schema, LEAD_NAMES, dated, expected_beats, info, microvolts, need, record_id, records, run

MDC_NAMES = {name: "MDC_ECG_LEAD_" + name.upper() for name in LEAD_NAMES}


def test_every_file_validates_against_the_schema(converted):
    need("xmllint")
    need_schema()
    files = sorted(converted("aecg").glob("*.xml"))
    assert len(files) == len(records())
    done = run("xmllint", "--noout", "--nonet", "--schema", AECG_SCHEMA, *files, check=False)
    assert done.returncode == 0, done.stderr
    assert done.stderr.count(" validates") == len(files), done.stderr


@pytest.mark.parametrize("record", records(), ids=record_id)
def test_samples_subject_and_beats_read_back(converted, record):
    document = aecg_reader.read(converted("aecg") / f"{record.stem}.xml")
    for series, reference, step in ((document.rhythm, False, 1.25), (document.median, True, 2.5)):
        decoded = microvolts(record, reference=reference)
        assert list(series.leads) == [MDC_NAMES[name] for name in LEAD_NAMES]
        assert series.increment_s == Decimal("0.002")
        for name in LEAD_NAMES:
            assert series.scales[MDC_NAMES[name]] == step
            np.testing.assert_array_equal(series.leads[MDC_NAMES[name]], decoded[name], err_msg=name)
    assert document.median.time_code == "TIME_RELATIVE" and document.median.head == 0

    document_info = info(record)
    items = document_info["items"]
    assert (document.subject_id, document.subject_name) == (items["3001"]["value"], items["3470"]["value"])
    if dated(record):
        start = datetime.datetime.fromisoformat(items["3009"]["value"])
        assert document.rhythm.time_code == "TIME_ABSOLUTE"
        assert document.rhythm.head == start == document.center
    else:
        assert document.rhythm.time_code == "TIME_RELATIVE" and document.center is None

    beats = expected_beats(document_info)
    assert beats, "every record converted here has beats"
    assert document.beats == [(sample, "MDC_ECG_BEAT_NORMAL" if dominant else None) for sample, dominant in beats]
