# openpgp.sh: throw-away OpenPGP keys for the tests, sourced by them (bash).
# Each test keeps its GnuPG homes in a short folder of its own under /tmp:
# GnuPG's agent makes its socket in its home, and a socket's path holds at
# most 107 bytes, wherever the build folder is.

# openpgp_key HOME [NAME]: a new GnuPG home HOME holding an ed25519 signing
# key, dated 2020-01-01 (older than any release a test makes, as a key must
# be older than what it signs); its public key, armoured, in HOME.asc; its
# fingerprint on standard output, nothing when gpg failed (what it said is
# then on standard error).
openpgp_key() {
    mkdir -m 700 "$1"
    GNUPGHOME=$1 faketime "2020-01-01 00:00:00" gpg --batch --quiet --passphrase '' \
        --quick-gen-key "${2:-Morvatel test} <test@morvatel.invalid>" ed25519 sign never 2>"$1.log" ||
        { cat "$1.log" >&2 && return 0; }
    GNUPGHOME=$1 gpg --batch --armor --export >"$1.asc"
    GNUPGHOME=$1 gpg --batch --with-colons --list-secret-keys 2>/dev/null |
        awk -F: '$1 == "fpr" { print $10; exit }'
}

# stop_agents HOME...: the agent GnuPG started for each HOME that exists
# ended, and waited for, as it ends on its own time: none is left running.
stop_agents() {
    for home in "$@"; do
        [ -d "$home" ] || continue
        gpgconf --homedir "$home" --kill all 2>/dev/null || true
        for _ in $(seq 50); do
            pgrep -f "gpg-agent --homedir $home " >/dev/null || break
            sleep 0.1
        done
    done
}
