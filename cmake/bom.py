#!/usr/bin/env python3
"""The bill of materials of a download, and how current it is.

bom.py make TABLE LICENCES DOWNLOAD VERSION EPOCH OUT
    writes to OUT the bill of materials (CycloneDX 1.6, JSON) of the release
    file DOWNLOAD: the program it holds, at VERSION, with the file's SHA-256,
    and each source package of other people's code it embeds, from TABLE
    (embedded.sh's table of the program's link): its exact Debian version,
    the binary packages it came in, its licences (LICENCES: a source package,
    or a shell pattern of them, then its licences, tab-separated; an SPDX
    expression, or "name:" and the licence's name where SPDX has none, a
    semicolon between them), and the source a package was itself made from
    (Built-Using). Its time is EPOCH, the release's, and its serial number
    derives from the file's hash: the same download gives the same bytes.

bom.py status BOM...
    lists, for each bill of materials, each embedded source package with the
    version in the release and the version this machine's apt now offers for
    the package it came in, and says BEHIND where apt offers a newer one
    (status 1 then). Where the package's architecture is not this machine's
    and this machine's has a newer version, which Debian fixed for one but
    not the other (armel has no security archive), the line says so.

bom.py lacks ROOT BOM...
    names each binary package whose version a bill of materials records and
    this machine does not have installed, a tab-separated line each: the
    download (the bill's name without .cdx.json), the source package, the
    package with the version recorded, and the version here ("none"). A
    package is looked up in the list of ROOT/.packages first (the private
    root where install-deps.sh unpacks what cannot be installed), then in
    dpkg's database. A file made with another version cannot give the same bytes.
"""

import datetime
import fnmatch
import hashlib
import json
import os
import subprocess
import sys
import uuid
from urllib.parse import quote

# morvatel's own namespace for the serial numbers (never change it).
NAMESPACE = uuid.UUID("7c4a1f2e-3b5d-4e8a-9f60-1d2c3b4a5e6f")


def read_table(path):
    rows = []
    with open(path, encoding="utf-8") as table:
        for line in table:
            fields = line.rstrip("\n").split("\t")
            if len(fields) != 6:
                sys.exit(f"bom.py: {path}: not a line of embedded.sh's table: {line!r}")
            package, version, source, source_version, built_using, _ = fields
            rows.append((package, version, source, source_version, built_using))
    if not rows:
        sys.exit(f"bom.py: {path} is empty")
    return rows


def read_licences(path):
    licences = []
    with open(path, encoding="utf-8") as table:
        for line in table:
            if not line.strip() or line.startswith("#"):
                continue
            pattern, text = line.rstrip("\n").split("\t", 1)
            licences.append((pattern, text))
    return licences


def licences_of(source, licences, path):
    for pattern, text in licences:
        if fnmatch.fnmatchcase(source, pattern):
            result = []
            for item in text.split(";"):
                item = item.strip()
                if item.startswith("name:"):
                    result.append({"license": {"name": item[len("name:"):].strip()}})
                elif " " in item:
                    result.append({"expression": item})
                else:
                    result.append({"license": {"id": item}})
            return result
    sys.exit(f"bom.py: {path} gives no licence for the source package {source}, which is embedded")


def purl(source, version):
    return f"pkg:deb/debian/{quote(source, safe='')}@{quote(version, safe='')}?arch=source"


def source_component(source, version, licences, path):
    return {
        "type": "library",
        "bom-ref": purl(source, version),
        "name": source,
        "version": version,
        "purl": purl(source, version),
        "licenses": licences_of(source, licences, path),
    }


def made_from(built_using):
    """The sources of a Built-Using field: [(name, version)]."""
    result = []
    for relation in filter(None, (part.strip() for part in built_using.split(","))):
        name, _, rest = relation.partition(" (= ")
        result.append((name, rest.rstrip(")")))
    return result


def make(table_path, licences_path, download, version, epoch, out):
    rows = read_table(table_path)
    licences = read_licences(licences_path)
    with open(download, "rb") as file:
        digest = hashlib.sha256(file.read()).hexdigest()
    name = os.path.basename(download)
    sources = {}
    for package, package_version, source, source_version, built_using in rows:
        key = (source, source_version)
        if key not in sources:
            sources[key] = {"packages": set(), "made_from": set()}
        sources[key]["packages"].add(f"{package}={package_version}")
        sources[key]["made_from"].update(made_from(built_using))
    components = []
    for (source, source_version), found in sorted(sources.items()):
        component = source_component(source, source_version, licences, licences_path)
        component["properties"] = [
            {"name": "debian:binary-package", "value": package}
            for package in sorted(found["packages"])
        ]
        if found["made_from"]:
            ancestors = []
            for other, other_version in sorted(found["made_from"]):
                ancestor = source_component(other, other_version, licences, licences_path)
                # A reference names one component of the whole bill.
                ancestor["bom-ref"] += "#ancestor-of-" + source
                ancestors.append(ancestor)
            component["pedigree"] = {"ancestors": ancestors}
        components.append(component)
    time = datetime.datetime.fromtimestamp(int(epoch), datetime.timezone.utc)
    bom = {
        "$schema": "http://cyclonedx.org/schema/bom-1.6.schema.json",
        "bomFormat": "CycloneDX",
        "specVersion": "1.6",
        "serialNumber": "urn:uuid:" + str(uuid.uuid5(NAMESPACE, f"{name} {digest}")),
        "version": 1,
        "metadata": {
            "timestamp": time.strftime("%Y-%m-%dT%H:%M:%SZ"),
            "component": {
                "type": "application",
                "bom-ref": "morvatel",
                "name": "morvatel",
                "version": version,
                "description": f"the release file {name}",
                "hashes": [{"alg": "SHA-256", "content": digest}],
                "licenses": [{"license": {"id": "MIT"}}],
                "properties": [{"name": "morvatel:download", "value": name}],
            },
        },
        "components": components,
        "dependencies": [
            {"ref": "morvatel", "dependsOn": [c["bom-ref"] for c in components]},
        ]
        + [{"ref": c["bom-ref"]} for c in components],
    }
    with open(out, "w", encoding="utf-8") as file:
        json.dump(bom, file, indent=2, sort_keys=True, ensure_ascii=False)
        file.write("\n")


def candidate(package):
    """The version apt offers of PACKAGE (name:arch), or None."""
    try:
        policy = subprocess.run(["apt-cache", "policy", package], capture_output=True,
                                text=True, env=dict(os.environ, LC_ALL="C"), check=False).stdout
    except OSError:
        return None
    for line in policy.splitlines():
        line = line.strip()
        if line.startswith("Candidate:"):
            found = line.split(":", 1)[1].strip()
            return None if found == "(none)" else found
    return None


def newer(a, b):
    """Whether Debian version a is newer than b."""
    return subprocess.run(["dpkg", "--compare-versions", a, "gt", b], check=False).returncode == 0


def binary_packages(bom):
    """The binary packages a bill records: (component, package:arch, version)."""
    for component in bom.get("components", []):
        for prop in component.get("properties", []):
            if prop["name"] == "debian:binary-package":
                package, _, version = prop["value"].partition("=")
                yield component, package, version


def status(boms):
    host = subprocess.run(["dpkg", "--print-architecture"], capture_output=True, text=True,
                          check=True).stdout.strip()
    behind = False
    for path in boms:
        with open(path, encoding="utf-8") as file:
            bom = json.load(file)
        print(f"{bom['metadata']['component']['properties'][0]['value']}:")
        for component, package, version in binary_packages(bom):
            name, _, arch = package.partition(":")
            offered = candidate(package)
            line = f"  {component['name']} {component['version']} ({package} {version}): "
            if offered is None:
                line += "apt here offers no such package"
            elif newer(offered, version):
                line += f"BEHIND: apt offers {offered}"
                behind = True
            else:
                line += f"current (apt offers {offered})"
                if arch not in (host, "all"):
                    elsewhere = candidate(f"{name}:{host}")
                    if elsewhere and newer(elsewhere, version):
                        line += (f"; held back: {host} has {elsewhere}, which Debian"
                                 f" offers for {host} but not for {arch}")
            print(line)
    if behind:
        print("the release is BEHIND what apt now offers: make it again")
    return 1 if behind else 0


def unpacked(root):
    """The packages listed in ROOT/.packages: {package:arch: version}."""
    found = {}
    try:
        with open(os.path.join(root, ".packages"), encoding="utf-8") as table:
            for line in table:
                fields = line.rstrip("\n").split("\t")
                if len(fields) >= 3:
                    found[fields[1]] = fields[2]
    except FileNotFoundError:
        pass
    return found


def installed(package):
    """The version of PACKAGE (name:arch) that dpkg has installed, or None."""
    try:
        query = subprocess.run(["dpkg-query", "-W", "-f", "${db:Status-Status}\t${Version}", package],
                               capture_output=True, text=True, env=dict(os.environ, LC_ALL="C"),
                               check=False)
    except OSError:
        return None
    state, _, version = query.stdout.partition("\t")
    return version if query.returncode == 0 and state == "installed" else None


def lacks(root, boms):
    here = unpacked(root)
    for path in boms:
        with open(path, encoding="utf-8") as file:
            bom = json.load(file)
        download = os.path.basename(path).removesuffix(".cdx.json")
        for component, package, version in binary_packages(bom):
            have = here.get(package) or installed(package)
            if have != version:
                print(f"{download}\t{component['name']}\t{package} {version}\t{have or 'none'}")
    return 0


def main(argv):
    if len(argv) == 7 and argv[0] == "make":
        make(*argv[1:])
        return 0
    if len(argv) >= 2 and argv[0] == "status":
        return status(argv[1:])
    if len(argv) >= 2 and argv[0] == "lacks":
        return lacks(argv[1], argv[2:])
    print("usage: bom.py make TABLE LICENCES DOWNLOAD VERSION EPOCH OUT | bom.py status BOM..."
          " | bom.py lacks ROOT BOM...", file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
