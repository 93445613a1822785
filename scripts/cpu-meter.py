#!/usr/bin/env python3
"""Runs a command and writes the CPU time of it and everything it started to a file.

    cpu-meter.py <out-file> <command> [args...]

Writes "<user seconds> <system seconds>" to <out-file> when the command ends, and exits with its
status. The meter makes itself the reaper of the processes below it, so that a browser or server
the command started and left behind (reparented when its parent ended) is counted too when it
ends before the command; one still running then is not.
"""
import ctypes
import os
import resource
import signal
import subprocess
import sys

PR_SET_CHILD_SUBREAPER = 36


def main() -> int:
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    out, command = sys.argv[1], sys.argv[2:]
    try:
        ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
    except (OSError, AttributeError):
        pass  # then orphans go to init, and their time is not counted
    # A stop from outside ends the command the same way, and the meter after it.
    child = subprocess.Popen(command)
    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(sig, lambda s, _f: child.send_signal(s))
    status = None
    while status is None:
        try:
            pid, raw = os.wait()
        except ChildProcessError:
            break
        except InterruptedError:
            continue
        if pid == child.pid:
            status = os.waitstatus_to_exitcode(raw)
    # Orphans that ended meanwhile, without waiting for any still running.
    while True:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            break
        if pid == 0:
            break
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    with open(out, "w", encoding="ascii") as f:
        f.write(f"{usage.ru_utime:.2f} {usage.ru_stime:.2f}\n")
    if status is None:
        return 1
    return status if status >= 0 else 128 - status


if __name__ == "__main__":
    sys.exit(main())
