"""Field texts that DICOM or XML cannot carry as they are: control characters,
a backslash (DICOM's value separator) and XML's special characters. Both files
stay valid and say what they can of the text."""

import shutil

import pytest

import aecg_reader
from conftest import AECG_SCHEMA, need_schema, SOURCE, need, run, run_tool

pydicom = pytest.importorskip("pydicom")

NAME = 'A\x01B\\C&<>"\tD'


@pytest.fixture(scope="module")
def awkward(tmp_path_factory):
    folder = tmp_path_factory.mktemp("awkward")
    record = folder / "awkward.rec"
    shutil.copyfile(SOURCE / "examples" / "HR06004-compact.rec", record)
    run_tool("set", record, "name", NAME)
    run_tool("set", record, "id", "ID\\1")
    for form in ("dicom", "aecg"):
        run_tool("convert", record, "-o", folder, "--to", form, "-q")
    return folder


def test_dicom_takes_no_backslash_or_control_character(awkward):
    instance = pydicom.dcmread(awkward / "awkward.dcm")
    assert str(instance.PatientName) == 'A B C&<>" D'
    assert instance.PatientID == "ID 1"
    need("dciodvfy")
    report = run("dciodvfy", awkward / "awkward.dcm", check=False)
    assert [line for line in (report.stdout + report.stderr).splitlines() if line.startswith("Error")] == []


def test_aecg_escapes_what_xml_escapes_and_drops_control_characters(awkward):
    document = aecg_reader.read(awkward / "awkward.xml")
    assert document.subject_name == 'A B\\C&<>"\tD'
    assert document.subject_id == "ID\\1"
    need("xmllint")
    need_schema()
    run("xmllint", "--noout", "--nonet", "--schema", AECG_SCHEMA, awkward / "awkward.xml")
