#!/usr/bin/env python3
"""scripts/progress on a test run's output: a failing test's failed assertions are shown even when
its output starts with more lines than are shown of it (an X11 journey's steps), the start of its
output follows, a passing or skipped test shows nothing, and the log keeps every line; a run whose
folder the fixture refused shows that one line and what to do, nothing for each test; and under
each awk the machine has, a build's line is shown while the build goes on.

    progress_test.py"""
import os
import select
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import real_home  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
PROGRESS = os.path.join(HERE, "..", "progress")

STEPS = [f"[:7   {i:5.2f}s] step {i}" for i in range(80)]
ASSERTION = [
    "/src/app/x11_tests/ScreenSizeX11Tests.cpp:141: Failure",
    "The difference between g.x and work.x + (work.width - g.width) / 2 is 120, which exceeds 1, where",
    "g.x evaluates to 396,",
    "Google Test trace:",
    "/src/app/x11_tests/ScreenSizeX11Tests.cpp:130: 144",
]
RUN = [
    "Test project /build",
    "    Start 1: Good.One",
    "1/3 Test #1: Good.One .........................   Passed    0.10 sec",
    "    Start 2: Screens/Journey.Opens/UnderOpenbox",
    "2/3 Test #2: Screens/Journey.Opens/UnderOpenbox ***Failed   20.00 sec",
    "Running main() from the test main",
    *STEPS,
    *ASSERTION,
    "[  FAILED  ] Screens/Journey.Opens/UnderOpenbox (20000 ms)",
    "    Start 3: Skipping.One",
    "3/3 Test #3: Skipping.One .....................***Skipped   0.01 sec",
    "a note of the skipped test",
    "",
    "67% tests passed, 1 tests failed out of 3",
    "",
    "The following tests FAILED:",
    "\t  2 - Screens/Journey.Opens/UnderOpenbox (Failed)",
]

# The fixture refused the run's folder: every other test is "Not Run".
REFUSAL = ("real_home.py: the runs folder /t/vornalt-1-0 lies in /t, which others may change (mode 0777, not sticky);"
           " nothing there is removed, and no test of this run runs")
REFUSED = [
    "Test project /build",
    "    Start 1: real_home_snapshot",
    "1/4 Test #1: real_home_snapshot ...............***Failed    0.13 sec",
    REFUSAL,
    "",
    "    Start 3: Good.One",
    "Failed test dependencies: real_home_snapshot",
    "2/4 Test #3: Good.One .........................***Not Run   0.00 sec",
    "    Start 4: Good.Two",
    "Failed test dependencies: real_home_snapshot",
    "3/4 Test #4: Good.Two .........................***Not Run   0.00 sec",
    "    Start 2: real_home_unchanged",
    "4/4 Test #2: real_home_unchanged ..............***Failed    0.11 sec",
    REFUSAL,
    "",
    "0% tests passed, 4 tests failed out of 4",
    "",
    "The following tests FAILED:",
    "\t  1 - real_home_snapshot (Failed)",
    "\t  2 - real_home_unchanged (Failed)",
    "\t  3 - Good.One (Not Run)",
    "\t  4 - Good.Two (Not Run)",
    "Errors while running CTest",
]

# A test whose output quotes a refused run of its own small tree (real_home_test) failed: it is
# shown as failed, and no refusal is told.
QUOTED = [
    "Test project /build",
    "    Start 1: real_home_snapshot",
    "1/3 Test #1: real_home_snapshot ...............   Passed    0.13 sec",
    "    Start 3: real_home_keeps_each_runs_folder",
    "2/3 Test #3: real_home_keeps_each_runs_folder .***Failed  120.00 sec",
    "FAILED: a run whose TMPDIR is relative passed",
    "Test project /tmp/x/build",
    "1/2 Test #1: real_home_snapshot ...............***Failed    0.13 sec",
    REFUSAL,
    "",
    "    Start 2: real_home_unchanged",
    "3/3 Test #2: real_home_unchanged ..............   Passed    0.11 sec",
    "",
    "67% tests passed, 1 tests failed out of 3",
    "",
    "The following tests FAILED:",
    "\t  3 - real_home_keeps_each_runs_folder (Failed)",
    "Errors while running CTest",
]


def shown_as_they_come(awk):
    """Whether the first of a build's steps is shown before the next comes, `awk` being the awk."""
    with tempfile.TemporaryDirectory() as folder:
        os.symlink(awk, os.path.join(folder, "awk"))
        environment = dict(os.environ, PATH=folder + os.pathsep + os.environ["PATH"])
        progress = subprocess.Popen(["bash", PROGRESS, os.path.join(folder, "log.txt"), "test: build"],
                                    stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=environment)
        try:
            progress.stdin.write(b"[1/20] Building CXX object a.o\n")
            progress.stdin.flush()
            # A build step takes seconds to minutes; a minute here is for a loaded machine.
            ready, _, _ = select.select([progress.stdout], [], [], 60)
            if not ready or progress.stdout.readline() != b"test: build:   5% (1 of 20 steps)\n":
                return False
            with open(os.path.join(folder, "log.txt"), encoding="utf-8") as log:
                return log.read() == "[1/20] Building CXX object a.o\n"
        finally:
            progress.stdin.close()
            progress.wait()


def failure_shown_at_once():
    """Whether a failing test's line is shown while its output and the tests after it still come
    (a Ctrl-C may end the run before they do)."""
    with tempfile.TemporaryDirectory() as folder:
        progress = subprocess.Popen(["bash", PROGRESS, os.path.join(folder, "log.txt"), "test: tests"],
                                    stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        try:
            progress.stdin.write(b"1/40 Test #1: A.Fails ...***Failed    1.00 sec\nits output\n")
            progress.stdin.flush()
            # The progress line comes first; a minute is for a loaded machine.
            shown = b""
            while b"\nFAILED 1/40 Test #1: A.Fails" not in shown:
                ready, _, _ = select.select([progress.stdout], [], [], 60)
                more = os.read(progress.stdout.fileno(), 4096) if ready else b""
                if not more:
                    return False
                shown += more
            return True
        finally:
            progress.stdin.close()
            progress.wait()


def main():
    real_home.keep_to_the_run()
    failures = []
    for name in ("mawk", "gawk", "original-awk"):
        awk = shutil.which(name)
        if awk and not shown_as_they_come(awk):
            failures.append(f"under {name} the build's first line is held back, on the screen or in the log, until more come")
    with tempfile.TemporaryDirectory() as folder:
        log = os.path.join(folder, "log.txt")
        shown = subprocess.run(["bash", PROGRESS, log, "test: tests"], input="\n".join(RUN) + "\n",
                               capture_output=True, text=True, check=True).stdout
        with open(log, encoding="utf-8") as f:
            kept = f.read()
    lines = shown.splitlines()

    def at(text):
        return next((i for i, line in enumerate(lines) if line.strip() == text.strip()), -1)

    for line in ASSERTION:
        if at(line) < 0:
            failures.append(f"the assertion line {line!r} is not shown")
    if at(STEPS[0]) < 0:
        failures.append("the start of the failing test's output is not shown")
    elif at(ASSERTION[0]) > at(STEPS[0]):
        failures.append("the assertion comes after the start of the output")
    if at(STEPS[-1]) >= 0:
        failures.append("more of the failing test's output is shown than its start")
    for hidden in ("Good.One", "a note of the skipped test"):
        if hidden in shown:
            failures.append(f"{hidden!r} is shown")
    if "FAILED 2/3 Test #2" not in shown or "67% tests passed" not in shown:
        failures.append("the failing test's line or the summary is missing")
    if kept != "\n".join(RUN) + "\n":
        failures.append("the log does not hold the whole output")
    # A refused run: the refusal's line once, what to do, and nothing for each test.
    with tempfile.TemporaryDirectory() as folder:
        refused = subprocess.run(["bash", PROGRESS, os.path.join(folder, "log.txt"), "test: tests"],
                                 input="\n".join(REFUSED) + "\n", capture_output=True, text=True, check=True).stdout
    if refused.count(REFUSAL) != 1 or "test: tests: no test ran: mend what that line names" not in refused:
        failures.append("a refused run does not show the refusal's line once and what to do")
    for hidden in ("FAILED", "Good.One", "Good.Two", "real_home_snapshot"):
        if hidden in refused:
            failures.append(f"a refused run shows {hidden!r}")
    if not failure_shown_at_once():
        failures.append("a failing test's line is held back until the next test ends")
    # The small tree's run counts other tests than this run (real_home_test's "-R real_home" runs)
    # or as many (its runs without -R, beside `scripts/test -R real_home`).
    for inner in ("1/2", "1/3"):
        with tempfile.TemporaryDirectory() as folder:
            quoted = subprocess.run(["bash", PROGRESS, os.path.join(folder, "log.txt"), "test: tests"],
                                    input="\n".join(QUOTED).replace("\n1/2 Test #1", "\n" + inner + " Test #1") + "\n",
                                    capture_output=True, text=True, check=True).stdout
        if "no test ran" in quoted or "\t  3 - real_home_keeps_each_runs_folder (Failed)" not in quoted \
                or not quoted.count("FAILED 2/3 Test #3: real_home_keeps_each_runs_folder"):
            failures.append(f"a test whose output quotes a refused run ({inner}) is not shown as failed:\n" + quoted)
    if failures[-1:] and "refused run" in failures[-1]:
        print("what a refused run showed:\n" + refused)
    for failure in failures:
        print("FAILED:", failure)
    if failures:
        print("what was shown:\n" + shown)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
