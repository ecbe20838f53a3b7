"""cyclonedx.py SCHEMAS BOM...: validates each bill of materials against
CycloneDX 1.6's JSON schema, found in the folder SCHEMAS with the schemas it
refers to (as the CycloneDX library for JavaScript ships them), with
Debian's python3-jsonschema. Says what is wrong, and exits 1, if one is not
valid; exits 77 (skipped) without jsonschema."""

import json
import os
import sys

try:
    import jsonschema
except ImportError:
    print("skipped: python3-jsonschema is not installed")
    sys.exit(77)

schemas, boms = sys.argv[1], sys.argv[2:]
store = {}
for name in ("bom-1.6", "spdx", "jsf-0.82"):
    with open(os.path.join(schemas, f"{name}.SNAPSHOT.schema.json"), encoding="utf-8") as file:
        schema = json.load(file)
    # Found by the name that refers to it, and by its own identifier.
    store[f"http://cyclonedx.org/schema/{name}.SNAPSHOT.schema.json"] = schema
    store[schema.get("$id", name)] = schema
main = store["http://cyclonedx.org/schema/bom-1.6.SNAPSHOT.schema.json"]
resolver = jsonschema.RefResolver.from_schema(main, store=store)
validator = jsonschema.Draft7Validator(main, resolver=resolver,
                                       format_checker=jsonschema.FormatChecker())
failed = False
for path in boms:
    with open(path, encoding="utf-8") as file:
        bom = json.load(file)
    errors = sorted(validator.iter_errors(bom), key=lambda error: list(error.path))
    for error in errors:
        where = "/".join(str(part) for part in error.path)
        print(f"{path}: /{where}: {error.message}")
    failed = failed or bool(errors)
    if not errors:
        print(f"{path}: a valid CycloneDX 1.6 bill of materials")
sys.exit(1 if failed else 0)
