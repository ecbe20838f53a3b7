#!/bin/bash
# bom-schema.sh SOURCE BUILD CONFIG: the bills of materials cmake/bom.py
# makes, of the native build's program and of the Windows exe, are valid
# CycloneDX 1.6, checked by Debian's python3-jsonschema against the schemas
# that CycloneDX's own library for JavaScript ships, fetched with npm at a
# pinned version and checked against its pinned hash, once into the build
# tree. Skipped (77), saying why, without npm, without the registry (npm's
# reason) or without jsonschema.
set -euo pipefail
source=$1 build=$2 config=$3
skip() { echo "skipped: $*" && exit 77; }
fail() { echo "FAILED: $*" >&2 && exit 1; }
library=@cyclonedx/cyclonedx-library@10.5.1
integrity=sha512-qI9SP3s0OmEaRdNbdcvwJ3POKXtKX8EJJdmUqhil2TrUNA3xN20Yc8sM73LcnzRHfiFcJVEY0WOmfNj9ZktesA==
dpkg-query --version >/dev/null 2>&1 || skip "the notices are read with dpkg-query (Debian: dpkg)"
python=/usr/bin/python3 # Debian's, with Debian's jsonschema
[ -x "$python" ] || skip "Debian's python3 is not installed"
"$python" -c 'import jsonschema' 2>/dev/null || skip "python3-jsonschema is not installed"

schemas=$build/tests/cyclonedx/package/res/schema
if [ ! -f "$schemas/bom-1.6.SNAPSHOT.schema.json" ]; then
    command -v npm >/dev/null || skip "npm is not installed, which fetches CycloneDX's schemas"
    rm -rf "$build/tests/cyclonedx"
    mkdir -p "$build/tests/cyclonedx"
    cd "$build/tests/cyclonedx"
    # Once, without retries: a registry out of reach is said in seconds, in
    # npm's own words (its reason, not its error code).
    if ! timeout -k 5 60 npm pack --loglevel=error --fetch-retries=0 --fetch-timeout=15000 \
        "$library" >npm.log 2>&1; then
        reason=$(sed -n 's/^npm \(error\|ERR!\) //p' npm.log | grep -m1 -vE '^(code|errno|syscall) ' ||
            tail -n 1 npm.log)
        skip "npm could not fetch $library: ${reason:-npm said nothing}"
    fi
    tarball=$(ls ./*.tgz)
    got="sha512-$(openssl dgst -sha512 -binary "$tarball" | base64 -w 0)"
    [ "$got" = "$integrity" ] || fail "$library is not the one pinned: $got"
    tar -xzf "$tarball"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
boms=()
for program in "$build/morvatel" "$build/$config/morvatel" "$build/tests/windows-x86/morvatel.exe"; do
    [ -f "$program" ] || continue
    dir=$(dirname "$program")
    notices=$build/notices/$config
    [ "$dir" = "$build/tests/windows-x86" ] && notices=$dir/notices/Release
    out=$work/$(basename "$program").cdx.json
    python3 "$source/cmake/bom.py" make "$notices/embedded.tsv" "$source/packaging/licences.tsv" \
        "$program" 1.0.0 1797325200 "$out"
    boms+=("$out")
done
((${#boms[@]})) || fail "no program built in $build"
"$python" "$source/tests/cyclonedx.py" "$schemas" "${boms[@]}"
# The validator says no to what is not valid: a licence SPDX does not know.
sed 's/"id": "MIT"/"id": "NOT-A-LICENCE"/' "${boms[0]}" >"$work/invalid.json"
if "$python" "$source/tests/cyclonedx.py" "$schemas" "$work/invalid.json" >"$work/said"; then
    fail "a bill of materials with an unknown licence was taken for valid"
fi
echo "and an unknown licence is refused: $(head -c 200 "$work/said")"
