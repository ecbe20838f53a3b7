#!/usr/bin/env python3
"""paste.py [PROGRAM]: the CPU time that pasting a long number costs the line
editor, beside GNU readline's (bash's `read -e`) in the same run.

Each is started on a pseudo-terminal of 80 columns and 24 rows (TERM=xterm),
given 10 KB then 100 KB of digits as a terminal hands over a paste, in
pieces of 4 KiB, with its output read as it comes; once it has been quiet
for half a second it gets Enter (and morvatel its key). The figures are the
child's user and system CPU time, from the kernel, and how long after the
last piece it went quiet. PROGRAM defaults to the release build
(cmake --preset default && cmake --build --preset default)."""

import os
import pty
import select
import struct
import sys
import termios
import fcntl
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PROGRAM = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build/default/morvatel")
PROMPT = "Calcul de la morvatel de : "


def drain(fd, quiet):
    """Reads what the child writes until it has been quiet for `quiet` s."""
    while True:
        ready, _, _ = select.select([fd], [], [], quiet)
        if not ready:
            return
        try:
            if not os.read(fd, 65536):
                return
        except OSError:
            return


def run(argv, size, after_enter):
    pid, fd = pty.fork()
    if pid == 0:
        os.execve(argv[0], argv, {"TERM": "xterm", "LANG": "C.UTF-8", "PATH": "/usr/bin:/bin"})
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
    drain(fd, 0.5)
    text = ("1." + "0123456789" * (size // 10))[:size].encode()
    for at in range(0, len(text), 4096):
        os.write(fd, text[at:at + 4096])
        # Its answer read meanwhile, so that it never waits on a full output.
        while select.select([fd], [], [], 0)[0]:
            if not os.read(fd, 65536):
                break
    pasted = time.monotonic()
    drain(fd, 0.5)
    quiet = time.monotonic() - pasted - 0.5
    os.write(fd, b"\r")
    for key in after_enter:
        drain(fd, 0.3)
        os.write(fd, key)
    drain(fd, 0.3)
    _, status, usage = os.wait4(pid, 0)
    os.close(fd)
    return usage.ru_utime + usage.ru_stime, max(quiet, 0.0), status


def main():
    if not os.access(PROGRAM, os.X_OK):
        sys.exit(f"{PROGRAM}: not built")
    bash = ["/bin/bash", "--norc", "--noprofile", "-c", f'read -e -r -p "{PROMPT}" x; echo']
    print(f"{'editor':<28} {'paste':>8} {'CPU s':>8} {'quiet after s':>14}")
    for size in (10_000, 100_000):
        for name, argv, keys in (("morvatel", [PROGRAM], [b"x"]),
                                 ("GNU readline (bash read -e)", bash, [])):
            cpu, quiet, status = run(argv, size, keys)
            note = "" if os.WIFEXITED(status) else "  (did not end normally)"
            print(f"{name:<28} {size // 1000:>6}KB {cpu:>8.3f} {quiet:>14.3f}{note}")


main()
