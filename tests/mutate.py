#!/usr/bin/env python3
"""mutate.py [FILE...]: changes the program one small thing at a time and
tells, for each change, whether the test suite notices.

Run by hand, never by CI: it takes long, as it runs the tests once a change. It copies
the files git tracks into a scratch folder, builds the test preset there
once, then for each change (a condition flipped, a call dropped, a flag or
a key of the table altered) rebuilds the program and runs the tests that can
see it: the native Linux ones for the POSIX files and the dialogue, the
Windows ones under wine for the Windows file. It prints a line a change:

    caught    src/editeur.cpp:70: '!=' -> '=='  (Keys/EditingTest....)
    SURVIVED  src/terminal_posix.cpp:88: call dropped
    no build  src/morvatel.cpp:40: 'true' -> 'false'

A survivor is a behaviour no test holds: either a test is missing, or the
change cannot be seen by anyone (say so where it is judged so). FILE
defaults to every source file and header under src/. Needs what the test command needs
(sh cmake/install-deps.sh --tests). MUTATE_DIR sets the scratch folder;
MUTATE_ONLY, a pattern, keeps only the changes whose description matches it.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# (pattern, replacement, description): each match on a line of code is one
# change of its own.
OPERATORS = [
    (r"==", "!=", None),
    (r"!=", "==", None),
    (r"(?<=[\w)\]]) < (?=[\w(])", " <= ", None),
    (r"(?<=[\w)\]]) > (?=[\w(])", " >= ", None),
    (r" <= ", " < ", None),
    (r" >= ", " > ", None),
    (r"&&", "||", None),
    (r"\|\|", "&&", None),
    (r"\btrue\b", "false", None),
    (r"\bfalse\b", "true", None),
    (r"(?<=\()!(?=[\w(*])", "", "negation dropped"),
    (r"\b1\b", "0", None),
    (r"\b0\b", "1", None),
    (r"\+\+", "--", None),
    (r"\bcontinue;", "break;", None),
    (r"\bbreak;", "continue;", None),
    (r"TCSAFLUSH", "TCSANOW", None),
    (r"ICANON \| ECHO", "ICANON", None),
    (r"SIG_IGN", "SIG_DFL", None),
    (r"static_cast<double>\((\w+)\)", r"\1", "root in single precision"),
    (r"octet_par_octet_ \? 1 :", "octet_par_octet_ ? 256 :", "the wait reads ahead"),
    (r"Action::gauche\}", "Action::droite}", None),
    (r"Action::droite\}", "Action::gauche}", None),
    (r"Action::debut\}", "Action::bout}", None),
    (r"Action::bout\}", "Action::debut}", None),
    (r"Action::mot_precedent\}", "Action::gauche}", None),
    (r"Action::mot_suivant\}", "Action::droite}", None),
    (r"Action::supprimer\}", "Action::rien}", None),
    (r"Action::valider\}", "Action::rien}", "the keypad's Enter dropped"),
    (r"ICANON \| ECHO \| IEXTEN", "ICANON | IEXTEN", "the editor's keys echoed"),
    # The key reader's timings and the terminal's answers.
    (r"apres_echappement = 200", "apres_echappement = 50", "Escape's wait back to 50 ms"),
    (r"apres_octet = 500", "apres_octet = 50", "a sequence's wait down to 50 ms"),
    (r"reponse = 2000", "reponse = 300", "the cursor report waited for 300 ms"),
    (r"question_\.attendue\(\) &&\s*", "", "reports taken unasked"),
    (r"a_la_fin = 5000", "a_la_fin = 0", "no wait for a report at the end"),
    (r"errno == ENOTTY", "errno == 0", "a terminal of no session taken for the background"),
    (r"return \{1, Genre::illisible\};", "return {n, Genre::illisible};", "a stray byte takes the next"),
    (r"ICANON \| ECHO, IXON\)", "ICANON | ECHO, 0)", "flow control kept at the wait"),
    (r"IXON \| ICRNL", "ICRNL", "flow control kept in the editor"),
    (r"taille == l\.debut", "l.curseur == l.debut", "Ctrl-D ends input at the line's start"),
    (r"colonne \+ largeur > colonnes && colonne > 0", "colonne + 1 > colonnes && colonne > 0",
     "double-width characters laid out as narrow ones"),
    (r'octets \+= " \\r";', "", "the row after a full one left unmade"),
    (r'octets \+= "\\x1b\[K";', "", "an erasing dropped"),
    (r"\*colonne >= apres", "*colonne > apres", "a cursor held at the margin taken for kept rows"),
    (r'"dumb",', "", "a dumb terminal edited"),
    # The keys' commands swapped for their neighbours', and the texts a
    # user reads changed: a line end dropped, a word's letter changed.
    (r"Action::couper_fin;", "Action::effacer_ligne;", "Ctrl-K as Ctrl-U"),
    (r"Action::effacer_ligne;", "Action::couper_fin;", "Ctrl-U as Ctrl-K"),
    (r"Action::effacer_mot;", "Action::effacer_ligne;", "Ctrl-W as Ctrl-U"),
    (r"Action::effacer_ecran;", "Action::rien;", "Ctrl-L does nothing"),
    (r"case L'\\x([0-9a-f]{2})':", lambda m: f"case L'\\x{(int(m.group(1), 16) + 1) % 32:02x}':",
     "a control key's letter moved on"),
    (r"return Action::effacer_ligne;", "return Action::couper_fin;", "Escape as Ctrl-K"),
    (r'(?<=[a-z])\\n"', '"', "a line end dropped from a text"),
    (r'(?<=")([A-Za-z ]*?)([a-z])(?=[a-z]* [a-z])', lambda m: m.group(1) + ("x" if m.group(2) != "x" else "y"),
     "a letter of a text changed"),
]

# MUTATE_ONLY: a pattern; only the changes whose description it matches.
ONLY = os.environ.get("MUTATE_ONLY")

# A whole statement dropped: calls and assignments on a line of their own.
STATEMENT = re.compile(r"^\s+(?!return\b|const\b|bool\b|int\b|char\b|std::string\b|float\b)"
                       r"(std::cout << .*|[\w:.\-<>\[\]]+(\(.*\)| = .*|\+\+|--));\s*$")


def code_lines(text):
    """Yields (index, line) for lines that are code, not comments or
    preprocessor lines."""
    for i, line in enumerate(text.split("\n")):
        stripped = line.strip()
        if not stripped or stripped.startswith(("//", "#", "/*", "* ", "*/")):
            continue
        yield i, line


def mutants(path):
    text = open(path).read()
    lines = text.split("\n")
    for i, line in code_lines(text):
        code = line.split("//")[0]
        for pattern, replacement, description in OPERATORS:
            for m in re.finditer(pattern, code):
                into = replacement(m) if callable(replacement) else m.expand(replacement)
                changed = code[: m.start()] + into + code[m.end():]
                new = lines[:i] + [changed] + lines[i + 1:]
                what = description or f"{m.group(0)!r} -> {into!r}"
                if ONLY and not re.search(ONLY, what):
                    continue
                yield i + 1, what, "\n".join(new)
        if STATEMENT.match(code) and not code.rstrip().endswith(("{", ",")) and not ONLY:
            new = lines[:i] + ["// " + line] + lines[i + 1:]
            yield i + 1, "statement dropped: " + code.strip(), "\n".join(new)


def run(command, cwd, limit):
    try:
        done = subprocess.run(command, cwd=cwd, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True, timeout=limit)
        return done.returncode, done.stdout
    except subprocess.TimeoutExpired as e:
        out = e.stdout or ""
        return -1, out.decode(errors="replace") if isinstance(out, bytes) else out


def main():
    if any(arg in ("-h", "--help") for arg in sys.argv[1:]):
        print(__doc__)
        return
    files = sys.argv[1:] or sorted(
        os.path.join("src", f) for f in os.listdir(os.path.join(ROOT, "src"))
        if f.endswith((".cpp", ".h")))
    scratch = os.environ.get("MUTATE_DIR") or tempfile.mkdtemp(prefix="morvatel-mutate-")
    tree = os.path.join(scratch, "tree")
    build = os.path.join(tree, "build", "test")
    if not os.path.isdir(build):
        tracked = subprocess.run(["git", "ls-files", "-z"], cwd=ROOT, check=True,
                                 stdout=subprocess.PIPE).stdout.decode().split("\0")
        for name in filter(None, tracked):
            os.makedirs(os.path.dirname(os.path.join(tree, name)), exist_ok=True)
            shutil.copy2(os.path.join(ROOT, name), os.path.join(tree, name))
        print(f"building the suite once in {tree} ...", flush=True)
        for command in (["cmake", "--preset", "test"], ["cmake", "--build", "--preset", "test"]):
            code, out = run(command, tree, 1800)
            if code != 0:
                sys.exit(out[-3000:] + "\nthe unchanged tree does not build")

    # A scratch folder kept from an earlier run is brought up to date first.
    code, out = run(["cmake", "--build", "--preset", "test"], tree, 1800)
    if code != 0:
        sys.exit(out[-3000:] + "\nthe unchanged tree does not build")

    # Every test of this machine's own build, by its labels, or every Windows
    # one (the release's tests make whole releases: not for each change).
    native = ["ctest", "-L", "^(unit|terminal)$", "-j2", "--stop-on-failure", "--timeout", "120"]
    windows = ["ctest", "-L", "^windows$", "-j2", "--stop-on-failure", "--timeout", "300"]
    code, out = run(native, build, 1800)
    if code != 0:
        sys.exit(out[-3000:] + "\nthe unchanged program fails its tests")

    counts = {"caught": 0, "SURVIVED": 0, "no build": 0}
    for name in files:
        path = os.path.join(tree, name)
        original = open(path).read()
        # The Windows file is seen by the Windows tests only; a file shared
        # by both platforms, by the Linux ones first, then the Windows ones.
        linux = ["morvatel", "morvatel_unit", "morvatel_linux", "morvatel_random"]
        win = ["morvatel-windows-x86", "morvatel_windows"]
        if "windows" in name:
            runs = [(win, windows)]
        elif "_WIN32" in original:
            runs = [(linux, native), (win, windows)]
        else:
            runs = [(linux, native)]
        try:
            for line, what, text in mutants(path):
                open(path, "w").write(text)
                verdict, by = "SURVIVED", ""
                for targets, tests in runs:
                    built, _ = run(["cmake", "--build", ".", "--target", *targets], build, 600)
                    if built != 0:
                        verdict = "no build"
                        break
                    failed, out = run(tests, build, 3600)
                    if failed != 0:
                        first = re.search(r"\d+ - (\S+) \(", out)
                        verdict, by = "caught", f"  ({first.group(1)})" if first else ""
                        break
                counts[verdict] += 1
                print(f"{verdict:9} {name}:{line}: {what}{by}", flush=True)
        finally:
            open(path, "w").write(original)
    run(["cmake", "--build", "."], build, 1800)
    print(", ".join(f"{n} {v}" for v, n in counts.items()))


if __name__ == "__main__":
    main()
