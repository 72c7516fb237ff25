"""The build backend behind `pip install ./bindings/python`.

CMake builds the package's stage (the target ecgplug_python: the extension
modules, libecgplug.so beside them, item_table.json, the Python files) in a
build folder of its own, and this module packs that stage into a wheel. It
needs the standard library and CMake only, so pip's isolated build has nothing
to download and works offline.

Config settings (``pip install --config-settings KEY=VALUE ./bindings/python``):
  build-dir   the CMake build folder; default build/python-wheel in the
              repository, kept between installs so that the next one rebuilds
              only what changed. It is configured for the wheel (no tests, no
              benchmarks): give a folder of its own, not a development build.
"""
import base64
import hashlib
import pathlib
import re
import shutil
import subprocess
import sys
import sysconfig
import zipfile

PACKAGE_SOURCE = pathlib.Path(__file__).resolve().parents[1]
REPOSITORY = PACKAGE_SOURCE.parents[1]
# Staged with the benchmarks only, and never installed.
_NOT_SHIPPED = re.compile(r"_bench\b")
# Every file gets this time stamp: the same build makes the same wheel.
_ZIP_TIME = (1980, 1, 1, 0, 0, 0)


class UnsupportedOperation(Exception):
    """Raised for what this backend does not build (pip then says so)."""


def get_requires_for_build_wheel(config_settings=None):
    """Nothing to install before the build (CMake is a system tool here) but,
    before Python 3.11, a reader of pyproject.toml."""
    return [] if sys.version_info >= (3, 11) else ["tomli"]


def build_sdist(sdist_directory, config_settings=None):
    """No source archive: the package builds from the whole repository."""
    raise UnsupportedOperation("ecgplug builds from a checkout of its repository; there is no sdist")


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    """Builds the stage with CMake and writes the wheel; its file name."""
    stage = _build(pathlib.Path((config_settings or {}).get("build-dir") or REPOSITORY / "build" / "python-wheel"))
    project = _project()
    version = _staged_version(stage)
    name = project["name"]
    tag = _wheel_tag()
    info = f"{name}-{version}.dist-info"
    files = [(f"ecgplug/{path.name}", path.read_bytes(), path.stat().st_mode)
             for path in sorted(stage.iterdir()) if path.is_file() and not _NOT_SHIPPED.match(path.name)]
    files.append((f"{info}/METADATA", _metadata(project, version).encode(), 0o644))
    files.append((f"{info}/WHEEL", _wheel_file(tag).encode(), 0o644))
    wheel_name = f"{name}-{version}-{tag}.whl"
    _write_wheel(pathlib.Path(wheel_directory) / wheel_name, files, f"{info}/RECORD")
    return wheel_name


def _project():
    """The [project] table of pyproject.toml."""
    try:
        import tomllib
    except ModuleNotFoundError:  # before Python 3.11
        import tomli as tomllib  # type: ignore[no-redef]
    return tomllib.loads((PACKAGE_SOURCE / "pyproject.toml").read_text(encoding="utf-8"))["project"]


def _build(build):
    """Configures and builds the package's stage in `build`; the staged package folder."""
    build = build.resolve()
    configure = ["cmake", "-S", str(REPOSITORY), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                 f"-DECGPLUG_PYTHON={sys.executable}", "-DECGPLUG_TESTS=OFF", "-DECGPLUG_BENCHMARKS=OFF"]
    if not (build / "CMakeCache.txt").exists() and shutil.which("ninja"):
        configure += ["-G", "Ninja"]
    # CMAKE_BUILD_PARALLEL_LEVEL, when set, limits the build's jobs.
    for command in (configure, ["cmake", "--build", str(build), "--target", "ecgplug_python"]):
        subprocess.run(command, check=True, stdout=sys.stderr)
    return build / "python" / "ecgplug"


def _staged_version(stage):
    """The version CMake wrote into the staged package (the project's)."""
    found = re.search(r'^__version__ = "([^"]+)"$', (stage / "_version.py").read_text(encoding="utf-8"), re.M)
    if not found:
        raise RuntimeError(f"no version in {stage / '_version.py'}")
    return found.group(1)


def _wheel_tag():
    """The tag of a wheel for this interpreter and platform, e.g. cp311-cp311-linux_x86_64."""
    interpreter = f"cp{sys.version_info.major}{sys.version_info.minor}"
    return f"{interpreter}-{interpreter}{sys.abiflags}-{re.sub(r'[-.]', '_', sysconfig.get_platform())}"


def _metadata(project, version):
    """The core metadata of the wheel, from pyproject.toml's [project]."""
    lines = ["Metadata-Version: 2.1", f"Name: {project['name']}", f"Version: {version}",
             f"Summary: {project['description']}", f"Requires-Python: {project['requires-python']}"]
    lines += [f"Requires-Dist: {requirement}" for requirement in project.get("dependencies", [])]
    return "\n".join(lines) + "\n"


def _wheel_file(tag):
    """The WHEEL file: a platform wheel (compiled modules), not a pure-Python one."""
    return f"Wheel-Version: 1.0\nGenerator: ecgplug_wheel\nRoot-Is-Purelib: false\nTag: {tag}\n"


def _write_wheel(path, files, record_name):
    """A wheel of `files` (name, bytes, mode), the RECORD of their hashes last."""
    record = []
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as wheel:
        for name, data, mode in files:
            _add(wheel, name, data, mode)
            digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
            record.append(f"{name},sha256={digest},{len(data)}")
        record.append(f"{record_name},,")
        _add(wheel, record_name, ("\n".join(record) + "\n").encode(), 0o644)


def _add(wheel, name, data, mode):
    """One file of the wheel, with its permission bits."""
    entry = zipfile.ZipInfo(name, date_time=_ZIP_TIME)
    entry.compress_type = zipfile.ZIP_DEFLATED
    entry.external_attr = (0o100000 | (mode & 0o777)) << 16
    wheel.writestr(entry, data)
