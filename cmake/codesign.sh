#!/bin/sh
# codesign.sh exe|msi IN OUT: OUT is IN signed with Authenticode when the
# release is signed, else IN as it is.
#
# - MORVATEL_CODESIGN_PKCS12 and MORVATEL_CODESIGN_PASSWORD_FILE: the
#   code-signing certificate with its key, and the file that holds its
#   password. The signature's time is SOURCE_DATE_EPOCH, so that the same
#   certificate gives the same bytes; MORVATEL_CODESIGN_TIMESTAMP_URL adds a
#   time-stamp from that authority (the bytes then differ at each signing,
#   and only the checker's way of comparing holds; see check-release.sh).
# - MORVATEL_ATTACH_EXE_SIGNATURE, MORVATEL_ATTACH_MSI_SIGNATURE: a signature
#   taken from a published file (osslsigncode extract-signature -pem), attached
#   instead; this is how a rebuild is compared with a signed release.
# The key and its password go to osslsigncode alone, never to a log.
set -eu
kind=$1 in=$2 out=$3
case $kind in
exe) attach=${MORVATEL_ATTACH_EXE_SIGNATURE:-} ;;
msi) attach=${MORVATEL_ATTACH_MSI_SIGNATURE:-} ;;
*) echo "usage: codesign.sh exe|msi IN OUT" >&2 && exit 2 ;;
esac
rm -f "$out.tmp"
if [ -n "$attach" ]; then
    # osslsigncode checks the signature it attaches, up to a root it trusts.
    # Whether Windows trusts the certificate is not the question here (the
    # OpenPGP signature of SHA256SUMS vouches for the files), only whether
    # the signature fits this file: the certificates it carries count as
    # roots, beside the system's (a time-stamp authority's among them).
    { cat /etc/ssl/certs/ca-certificates.crt 2>/dev/null || true
      openssl pkcs7 -in "$attach" -print_certs 2>/dev/null ||
          openssl pkcs7 -inform DER -in "$attach" -print_certs; } >"$out.roots"
    # The signature comes from a download: osslsigncode gets a minute with it.
    if ! timeout -k 5 60 osslsigncode attach-signature -CAfile "$out.roots" -TSA-CAfile "$out.roots" \
        -sigin "$attach" -in "$in" -out "$out.tmp" >"$out.log" 2>&1; then
        echo "codesign.sh: the published signature does not fit this $kind: it stays unsigned" >&2
        cp "$in" "$out.tmp"
    fi
    rm -f "$out.roots" "$out.log"
elif [ -n "${MORVATEL_CODESIGN_PKCS12:-}" ]; then
    if [ -z "${MORVATEL_CODESIGN_PASSWORD_FILE:-}" ]; then
        echo "codesign.sh: MORVATEL_CODESIGN_PKCS12 needs MORVATEL_CODESIGN_PASSWORD_FILE" >&2
        exit 1
    fi
    set -- -pkcs12 "$MORVATEL_CODESIGN_PKCS12" -readpass "$MORVATEL_CODESIGN_PASSWORD_FILE" \
        -h sha256 -n Morvatel -time "${SOURCE_DATE_EPOCH:-315619200}"
    if [ -n "${MORVATEL_CODESIGN_TIMESTAMP_URL:-}" ]; then
        set -- "$@" -ts "$MORVATEL_CODESIGN_TIMESTAMP_URL"
    fi
    osslsigncode sign "$@" -in "$in" -out "$out.tmp" >/dev/null
else
    cp "$in" "$out.tmp"
fi
mv "$out.tmp" "$out"
