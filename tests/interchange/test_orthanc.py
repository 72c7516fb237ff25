"""The DICOM instances in a real PACS: Debian's Orthanc started on free
loopback ports with a throwaway storage folder and configuration, the
instances sent with dcmtk's storescu, found again by C-FIND on patient and
date, retrieved by C-GET, and byte for byte what was sent; Orthanc stopped by
its process id."""

import json
import socket
import subprocess
import time
import urllib.request

import pytest

from conftest import dated, info, need, records, run

pydicom = pytest.importorskip("pydicom")

CALLED = "ECGPLUGPACS"
START_SECONDS = 15


def free_ports(count):
    """Ports nothing listens on now, all different (held together while asked for)."""
    probes = [socket.socket() for _ in range(count)]
    try:
        for probe in probes:
            probe.bind(("127.0.0.1", 0))
        return [probe.getsockname()[1] for probe in probes]
    finally:
        for probe in probes:
            probe.close()


@pytest.fixture(scope="module")
def pacs(tmp_path_factory):
    for program in ("Orthanc", "storescu", "findscu", "getscu"):
        need(program)
    folder = tmp_path_factory.mktemp("orthanc")
    dicom_port, http_port = free_ports(2)
    configuration = folder / "orthanc.json"
    configuration.write_text(json.dumps({
        "Name": "ecgplug-test", "StorageDirectory": str(folder / "storage"), "IndexDirectory": str(folder / "storage"),
        "DicomAet": CALLED, "DicomPort": dicom_port, "HttpPort": http_port, "HttpServerEnabled": True,
        "RemoteAccessAllowed": False, "AuthenticationEnabled": False, "Plugins": [], "DicomModalities": {},
        "DicomCheckCalledAet": True, "DicomAlwaysAllowStore": True, "DicomAlwaysAllowFind": True,
        "DicomAlwaysAllowGet": True, "StorageCompression": False}))
    log = open(folder / "orthanc.log", "w")
    server = subprocess.Popen(["Orthanc", str(configuration)], stdout=log, stderr=subprocess.STDOUT)
    try:
        deadline = time.monotonic() + START_SECONDS
        while True:
            assert server.poll() is None, (folder / "orthanc.log").read_text()
            try:
                urllib.request.urlopen(f"http://127.0.0.1:{http_port}/system", timeout=1).read()
                break
            except OSError:
                assert time.monotonic() < deadline, "Orthanc did not start"
                time.sleep(0.1)
        yield {"port": dicom_port, "http": http_port, "folder": folder}
    finally:
        server.terminate()
        try:
            server.wait(timeout=10)
        except subprocess.TimeoutExpired:
            server.kill()
            server.wait()
        log.close()


def test_store_find_and_retrieve_byte_for_byte(pacs, converted, tmp_path):
    chosen = [r for r in records() if dated(r) and r.stem.endswith(("-compact", "E07500", "HR06000"))]
    files = [converted("dicom") / f"{r.stem}.dcm" for r in chosen]
    run("storescu", "-xe", "-aec", CALLED, "127.0.0.1", pacs["port"], *files)
    stored = json.load(urllib.request.urlopen(f"http://127.0.0.1:{pacs['http']}/instances"))
    assert len(stored) == len(files)

    for record, sent in zip(chosen, files):
        items = info(record)["items"]
        patient, date = items["3001"]["value"], items["3009"]["value"][:10].replace("-", "")
        answers = tmp_path / f"find-{record.stem}"
        answers.mkdir()
        run("findscu", "-S", "-aec", CALLED, "-X", "-od", answers, "-k", "QueryRetrieveLevel=STUDY",
            "-k", f"PatientID={patient}", "-k", f"StudyDate={date}", "-k", "StudyInstanceUID",
            "127.0.0.1", pacs["port"])
        found = [pydicom.dcmread(answer) for answer in sorted(answers.iterdir())]
        instance = pydicom.dcmread(sent)
        # Records of one patient on one day (the two layouts of a sample) are
        # different records: different studies, each found.
        assert instance.StudyInstanceUID in [answer.StudyInstanceUID for answer in found]
        assert all(answer.PatientID == patient and answer.StudyDate == date for answer in found)

        retrieved = tmp_path / f"get-{record.stem}"
        retrieved.mkdir()
        run("getscu", "-S", "-aec", CALLED, "-od", retrieved, "-k", "QueryRetrieveLevel=STUDY",
            "-k", f"StudyInstanceUID={instance.StudyInstanceUID}", "127.0.0.1", pacs["port"])
        (got,) = retrieved.iterdir()
        assert got.read_bytes() == sent.read_bytes()
