"""`pip install ./bindings/python` builds the package from the repository with
CMake and installs it into a virtual environment made with
--system-site-packages, offline and with pip's defaults (an isolated build);
the installed package works from there on its own."""
import hashlib
import os
import re
import subprocess

import ecgplug
from conftest import REPOSITORY, SAMPLE_RECORDS

# Reads every record given and prints what the test compares, one line each.
_REPORT = """
import hashlib, importlib.metadata, importlib.util, sys
import ecgplug
print(ecgplug.__file__)
print(ecgplug.__version__, importlib.metadata.version("ecgplug"))
print(importlib.util.find_spec("ecgplug._bench") is None)
for path in sys.argv[1:]:
    record = ecgplug.read(path)
    print(record.layout, record.signal().shape, hashlib.sha256(record.signal("raw").tobytes()).hexdigest())
"""


def project_version():
    """The version in the top-level CMakeLists.txt, the one place it is written."""
    text = (REPOSITORY / "CMakeLists.txt").read_text()
    return re.search(r"project\(ecgplug VERSION ([0-9.]+)", text).group(1)


def expected_report():
    """What _REPORT prints after its first line, from the package under test."""
    version = project_version()
    lines = [f"{version} {version}", "True"]
    for path in SAMPLE_RECORDS:
        record = ecgplug.read(path)
        digest = hashlib.sha256(record.signal("raw").tobytes()).hexdigest()
        lines.append(f"{record.layout} {record.signal().shape} {digest}")
    return lines


def test_pip_installs_the_package_offline_with_its_defaults(tmp_path):
    venv = tmp_path / "venv"
    subprocess.run(["/usr/bin/python3", "-m", "venv", "--system-site-packages", str(venv)], check=True)
    python = venv / "bin" / "python"
    # Nothing from the caller's pip settings (find-links, no-build-isolation, ...)
    # helps; --no-index keeps every index out of reach. The build beside a test
    # run takes at most 6 jobs unless told otherwise.
    environment = {key: value for key, value in os.environ.items()
                   if key != "PYTHONPATH" and not key.startswith("PIP_")}
    environment.setdefault("CMAKE_BUILD_PARALLEL_LEVEL", str(min(os.cpu_count() or 1, 6)))
    installed = subprocess.run([str(python), "-m", "pip", "install", "--no-index", "--no-cache-dir",
                                "./bindings/python"], env=environment, cwd=REPOSITORY, capture_output=True, text=True)
    assert installed.returncode == 0, installed.stdout + installed.stderr
    shown = subprocess.run([str(python), "-c", _REPORT, *map(str, SAMPLE_RECORDS)], check=True, env=environment,
                           cwd=tmp_path, capture_output=True, text=True).stdout.splitlines()
    assert shown[0].startswith(str(venv)) and shown[0].endswith(os.path.join("ecgplug", "__init__.py"))
    assert shown[1:] == expected_report()
    assert ecgplug.__version__ == project_version()
