"""The type stubs (*.pyi) agree with the modules as they run: mypy's stubtest
over the package under test, with the allowlist of what no stub can fix."""
import ast
import importlib
import inspect
import os
import pathlib
import subprocess
import sys

import pytest

import ecgplug

HERE = pathlib.Path(__file__).resolve().parent


def test_the_stubs_match_the_modules(tmp_path):
    pytest.importorskip("mypy.stubtest", reason="mypy is not installed (Debian python3-mypy)")
    package_root = pathlib.Path(ecgplug.__file__).resolve().parents[1]
    environment = dict(os.environ, PYTHONPATH=str(package_root), MYPY_CACHE_DIR=str(tmp_path / "cache"))
    checked = subprocess.run([sys.executable, "-m", "mypy.stubtest", "--concise",
                              "--mypy-config-file", str(HERE.parent / "pyproject.toml"),
                              "--allowlist", str(HERE / "stubtest_allowlist.txt"), "ecgplug"],
                             env=environment, cwd=tmp_path, capture_output=True, text=True)
    assert checked.returncode == 0, checked.stdout + checked.stderr


def _split_parameters(text):
    """A signature's parameters, split at the commas outside brackets."""
    parts, depth, current = [], 0, ""
    for character in text:
        if character in "[(":
            depth += 1
        elif character in "])":
            depth -= 1
        if character == "," and depth == 0:
            parts.append(current.strip())
            current = ""
        else:
            current += character
    return [part for part in parts + [current.strip()] if part]


def _bound_parameters(function):
    """(name, has a default) of each parameter that pybind11's docstring states, `self` left out;
    for a plain C function, those of the signature it states (__text_signature__)."""
    if getattr(function, "__text_signature__", None):
        return [(name, parameter.default is not inspect.Parameter.empty)
                for name, parameter in inspect.signature(function).parameters.items() if name != "self"]
    first = (function.__doc__ or "").splitlines()[0]
    inside = first[first.index("(") + 1:first.rindex(") ->")]
    return [(part.split(":")[0].strip(), "=" in part) for part in _split_parameters(inside)
            if part.split(":")[0].strip() != "self"]


def _stub_parameters(node):
    """(name, has a default) of each parameter of a stub's function, `self` left out."""
    arguments = node.args.posonlyargs + node.args.args
    defaults = [False] * (len(arguments) - len(node.args.defaults)) + [True] * len(node.args.defaults)
    return [(argument.arg, default) for argument, default in zip(arguments, defaults) if argument.arg != "self"]


def _is_property(node):
    """Whether a stub's function is a property (its getter states no parameters)."""
    return any(ast.unparse(decorator) == "property" or ast.unparse(decorator).endswith(".setter")
               for decorator in node.decorator_list)


@pytest.mark.parametrize("module", ["_host", "_encoder", "_bench"])
def test_the_compiled_functions_take_the_parameters_their_stubs_name(module):
    """stubtest cannot see a compiled function's parameters: pybind11's docstrings state them."""
    try:
        compiled = importlib.import_module(f"ecgplug.{module}")
    except ImportError:
        pytest.skip(f"ecgplug.{module} is not built")
    stub = ast.parse(pathlib.Path(compiled.__file__).with_name(f"{module}.pyi").read_text())
    compared = 0

    def compare(nodes, owner):
        nonlocal compared
        for node in nodes:
            if isinstance(node, ast.ClassDef):
                compare(node.body, getattr(owner, node.name))
            elif isinstance(node, ast.FunctionDef) and not _is_property(node):
                bound = getattr(owner, node.name)
                assert _stub_parameters(node) == _bound_parameters(bound), f"{module}: {node.name}"
                compared += 1

    compare(stub.body, compiled)
    assert compared > 0
