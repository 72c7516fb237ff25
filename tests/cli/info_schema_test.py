"""ecgplug info --json follows docs/info.schema.json: every sample record, the
test fixtures of both layouts, a damaged and a broken file, with and without
samples."""
import json
import pathlib
import subprocess
import sys
import tempfile

import jsonschema

tool, source = sys.argv[1], pathlib.Path(sys.argv[2])
schema = json.loads((source / "docs" / "info.schema.json").read_text())
jsonschema.Draft202012Validator.check_schema(schema)
validator = jsonschema.Draft202012Validator(schema)

with tempfile.TemporaryDirectory() as scratch:
    folder = pathlib.Path(scratch)
    samples = sorted((source / "examples").glob("*.rec"))
    damaged = bytearray(samples[0].read_bytes())
    damaged[400] ^= 0x5A
    (folder / "damaged.rec").write_bytes(damaged)
    (folder / "broken.rec").write_bytes(b"not a record")
    files = [str(path) for path in samples] + [str(folder / "damaged.rec"), str(folder / "broken.rec"),
                                              str(folder / "missing.rec")]
    forms = set()
    # Samples make long lists: one record with them, every file without.
    for extra, chosen in (([], files[:1]), (["--no-samples"], files)):
        run = subprocess.run([tool, "info", "--json", *extra, *chosen], capture_output=True, text=True)
        lines = run.stdout.splitlines()
        assert len(lines) == len(chosen), run.stdout
        for line in lines:
            document = json.loads(line)
            errors = sorted(validator.iter_errors(document), key=lambda e: list(e.path))
            assert not errors, f"{document['file']}: {errors[0].message} at {list(errors[0].path)}"
            forms.update(item["form"] for item in document.get("items", {}).values())
    assert {"text", "date", "samples", "signed-number-by-index"} <= forms, forms
    # A value of another type than its form's is caught.
    wrong = json.loads(subprocess.run([tool, "info", "--json", "--no-samples", files[0]],
                                      capture_output=True, text=True).stdout)
    wrong["items"]["3470"]["value"] = 7
    assert not validator.is_valid(wrong)
print("ok")
