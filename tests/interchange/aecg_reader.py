"""A reader of HL7 aECG files (PORT_MT020001), written for the tests from the
schema and its documentation, sharing nothing with the converter: series by
their code, each sequence set's time axis and its leads as origin + scale x
digits, and the beat annotations' times as sample numbers."""

import datetime
import xml.etree.ElementTree as ElementTree
from dataclasses import dataclass, field
from decimal import Decimal

import numpy as np

NS = {"hl7": "urn:hl7-org:v3"}
XSI_TYPE = "{http://www.w3.org/2001/XMLSchema-instance}type"


@dataclass
class SequenceSet:
    time_code: str
    head: object            # datetime for TIME_ABSOLUTE, seconds (Decimal) for TIME_RELATIVE
    increment_s: Decimal
    leads: dict = field(default_factory=dict)   # MDC lead code -> microvolts
    scales: dict = field(default_factory=dict)  # MDC lead code -> microvolts per digit


@dataclass
class Document:
    subject_id: str
    subject_name: str
    center: object
    rhythm: SequenceSet
    median: SequenceSet
    beats: list             # (sample, beat code or None)


def parse_ts(text):
    whole, _, fraction = text.partition(".")
    moment = datetime.datetime.strptime(whole, "%Y%m%d%H%M%S")
    return moment + datetime.timedelta(milliseconds=int((fraction + "000")[:3])) if fraction else moment


def _one(node, path):
    found = node.find(path, NS)
    assert found is not None, f"{path} missing under {node.tag}"
    return found


def _quantity(node, unit):
    assert node.get("unit") == unit, f"{node.tag} unit {node.get('unit')}"
    return Decimal(node.get("value"))


def _sequence_set(node):
    axis, leads, scales = None, {}, {}
    for sequence in node.findall("hl7:component/hl7:sequence", NS):
        code = _one(sequence, "hl7:code").get("code")
        value = _one(sequence, "hl7:value")
        kind = value.get(XSI_TYPE)
        if code.startswith("TIME_"):
            head = _one(value, "hl7:head")
            start = parse_ts(head.get("value")) if kind == "GLIST_TS" else _quantity(head, "s")
            axis = (code, start, _quantity(_one(value, "hl7:increment"), "s"))
        else:
            assert kind == "SLIST_PQ", kind
            origin = _quantity(_one(value, "hl7:origin"), "uV")
            scale = _quantity(_one(value, "hl7:scale"), "uV")
            digits = np.array(_one(value, "hl7:digits").text.split(), dtype=np.int64)
            leads[code] = float(origin) + float(scale) * digits
            scales[code] = float(scale)
    assert axis is not None, "a sequence set has a time sequence"
    return SequenceSet(*axis, leads, scales)


def _sample_of(boundary_value, axis):
    low = _one(boundary_value, "hl7:low")
    if axis.time_code == "TIME_ABSOLUTE":
        offset = Decimal((parse_ts(low.get("value")) - axis.head) / datetime.timedelta(milliseconds=1)) / 1000
    else:
        offset = _quantity(low, "s") - axis.head
    sample = offset / axis.increment_s
    assert sample == int(sample), f"a beat between samples: {sample}"
    return int(sample)


def read(path):
    root = ElementTree.parse(path).getroot()
    assert root.tag == "{urn:hl7-org:v3}AnnotatedECG"
    subject = _one(root, "hl7:componentOf/hl7:timepointEvent/hl7:componentOf/hl7:subjectAssignment/"
                         "hl7:subject/hl7:trialSubject")
    name = subject.find("hl7:subjectDemographicPerson/hl7:name", NS)
    center = _one(root, "hl7:effectiveTime/hl7:center")
    series = _one(root, "hl7:component/hl7:series")
    assert _one(series, "hl7:code").get("code") == "RHYTHM"
    rhythm = _sequence_set(_one(series, "hl7:component/hl7:sequenceSet"))
    derived = _one(series, "hl7:derivation/hl7:derivedSeries")
    assert _one(derived, "hl7:code").get("code") == "REPRESENTATIVE_BEAT"
    median = _sequence_set(_one(derived, "hl7:component/hl7:sequenceSet"))
    beats = []
    for annotation in series.findall("hl7:subjectOf/hl7:annotationSet/hl7:component/hl7:annotation", NS):
        if _one(annotation, "hl7:code").get("code") != "MDC_ECG_BEAT":
            continue
        value = annotation.find("hl7:value", NS)
        boundary = _one(annotation, "hl7:support/hl7:supportingROI/hl7:component/hl7:boundary")
        assert _one(boundary, "hl7:code").get("code") == rhythm.time_code
        beats.append((_sample_of(_one(boundary, "hl7:value"), rhythm), None if value is None else value.get("code")))
    return Document(_one(subject, "hl7:id").get("extension"), "" if name is None else (name.text or ""),
                    center.get("value") and parse_ts(center.get("value")), rhythm, median, beats)
