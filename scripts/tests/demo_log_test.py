#!/usr/bin/env python3
"""scripts/demo shows the log where the program says it wrote it: beside the program, in the
state folder when it cannot write there (a folder or a log file it may not write), or on standard
error when it can write neither; and it ends as the program did. Only this run's lines are shown,
also from a checkout reached through a symbolic link (the program names the log with links
resolved). The demo runs as a user would run it, on a few pictures, with the built program in a
build folder of its own (the build and the installation are left out); as root it runs as nobody,
whom folders' modes bind; where nobody cannot reach the test's folder (a TMPDIR in a folder of
root's own, mode 0700), it skips saying so.

    demo_log_test.py <the built vornalt>"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import real_home  # noqa: E402

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
NOBODY = 65534
AS_ROOT = os.getuid() == 0
SKIPPED = 77


def picture(path, width, height):
    rows = b"".join(b"\0" + b"".join(bytes((x * 4 % 256, y * 5 % 256, 90)) for x in range(width))
                    for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def give(path, writable):
    """Makes a folder or a file writable for the demo's user, or not."""
    folder = os.path.isdir(path)
    if AS_ROOT:
        os.chown(path, NOBODY if writable else 0, NOBODY if writable else 0)
        os.chmod(path, 0o755 if folder else 0o644)
    else:
        os.chmod(path, (0o755 if writable else 0o555) if folder else (0o644 if writable else 0o444))


def run_demo(checkout, arguments, home, temp, build):
    command = [os.path.join(checkout, "scripts", "demo")] + arguments
    if AS_ROOT:
        command = ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups"] + command
    path = os.environ.get("PATH", "/usr/bin:/bin")
    env = {"PATH": path, "HOME": home, "TMPDIR": temp, "VORNALT_BUILD_DIR": build}
    return subprocess.run(command, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True, timeout=300)


def main():
    real_home.keep_to_the_run()
    program = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory() as root:
        os.chmod(root, 0o755)
        if AS_ROOT:
            reach = subprocess.run(["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups",
                                    "test", "-x", root], stdin=subprocess.DEVNULL)
            # 1 is test's "no"; setpriv failing to become nobody is no skip: the rows then say why.
            if reach.returncode == 1:
                print(f"skipped: the demo runs as nobody, who cannot reach {root}")
                return SKIPPED
        checkout, build, home, photos, temp = (os.path.join(root, n)
                                               for n in ("checkout", "build", "home", "photos", "tmp"))
        os.makedirs(os.path.join(checkout, "scripts"))
        for name in ("demo", "progress"):
            shutil.copy(os.path.join(SOURCE, "scripts", name), os.path.join(checkout, "scripts", name))
        for name in ("setup", "build"):
            with open(os.path.join(checkout, "scripts", name), "w") as f:
                f.write("#!/bin/sh\nexit 0\n")
            os.chmod(os.path.join(checkout, "scripts", name), 0o755)
        shutil.copytree(os.path.join(SOURCE, "data", "demo"), os.path.join(checkout, "data", "demo"))
        app = os.path.join(build, "app")
        os.makedirs(app)
        shutil.copy(program, app)
        for name in ("frames", "docs", "gallery_themes"):
            shutil.copytree(os.path.join(os.path.dirname(program), name), os.path.join(app, name))
        os.makedirs(photos)
        picture(os.path.join(photos, "a.png"), 64, 48)
        picture(os.path.join(photos, "b.png"), 40, 60)
        for folder in (build, temp):
            os.makedirs(folder, exist_ok=True)
            give(folder, True)
        os.chmod(temp, 0o1777)
        beside = os.path.join(app, "vornalt.log")
        state = os.path.join(home, ".local", "state", "vornalt", "vornalt.log")

        # A spelling of the checkout and the build folder through a link (a home that is one).
        linked = os.path.join(root, "linked")
        os.symlink(root, linked)

        # (case, the program's folder writable, a log file there writable, HOME writable, the log
        # named, the demo started through the link)
        cases = [
            ("beside the program", True, True, True, beside, False),
            ("the program's folder not writable", False, None, True, state, False),
            ("a log file there not writable", True, False, True, state, False),
            ("neither writable", False, None, False, "standard error", False),
            ("beside the program, through a link", True, True, True, os.path.realpath(beside), True),
        ]
        for case, app_writable, log_writable, home_writable, expected, through_link in cases:
            for path in (beside, os.path.join(build, "demo")):
                if os.path.isdir(path):
                    shutil.rmtree(path)
                elif os.path.exists(path):
                    os.remove(path)
            if os.path.isdir(home):
                shutil.rmtree(home)
            os.makedirs(home)
            give(home, home_writable)
            give(app, app_writable)
            if log_writable is not None:
                with open(beside, "w") as f:
                    f.write("[12/31/2020 10:00:00]an earlier run's line\r\n")
                give(beside, log_writable)
            spelled = linked if through_link else root
            done = run_demo(os.path.join(spelled, "checkout"), [photos], home, temp, os.path.join(spelled, "build"))
            output = done.stdout
            said = [line for line in output.splitlines() if line.startswith("log: ")]
            shown = output.split("\nlog: ", 1)[-1]
            problems = []
            if done.returncode != 0:
                problems.append(f"the demo ended with {done.returncode}")
            if "summary: 2 outputs from 2 files" not in output:
                problems.append("the two pictures were not fitted")
            if expected == "standard error":
                if said != ["log: standard error (this run's lines are above)"]:
                    problems.append(f"the log was named as {said}")
                if "Vornalt Log Opened" not in output.split("\nlog: ", 1)[0]:
                    problems.append("the log's lines were not on standard error")
            else:
                if said != [f"log: {expected} (this run's lines:)"]:
                    problems.append(f"the log was named as {said}, not {expected}")
                if "Vornalt Log Opened" not in shown or "Vornalt Log Closed" not in shown:
                    problems.append("this run's lines were not shown")
            if "an earlier run's line" in shown:
                problems.append("an earlier run's line was shown")
            if "cannot open" in output:
                problems.append("the demo read a file that is not there")
            if problems:
                failures.append(f"{case}: " + "; ".join(problems) + "\n" + output)
        give(app, True)
    for failure in failures:
        print("FAILED:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
