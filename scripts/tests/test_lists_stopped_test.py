#!/usr/bin/env python3
"""A ctest stopped (SIGKILL) while it writes a test program's list after a build, and a list cut
short as such a stop left it in a tree: the next run lists every test of the program, and so does
each run after it. The small tree is the one of test_lists_test.py, read as the project reads its
lists (cmake/TestLists.cmake), with a list long enough to be written in many pieces.

    test_lists_stopped_test.py [generator]"""
import os
import re
import signal
import subprocess
import sys
import tempfile
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import test_lists_test as tree  # noqa: E402
import real_home  # noqa: E402

TESTS = 3000
LIST = "listed[1]_tests"
ENV = dict(os.environ)  # HOME is set to one of the test's own


def listed(build):
    """The number of tests a run of the tree would run, as ctest counts them."""
    output = subprocess.run(["ctest", "-N"], cwd=build, env=ENV, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            text=True, timeout=600).stdout
    found = re.search(r"^Total Tests: (\d+)", output, re.M)
    return int(found.group(1)) if found else output


def list_files(build):
    """The list and whatever the run writes it through, with their sizes."""
    sizes = {}
    for name in os.listdir(build):
        if name.startswith(LIST):
            try:
                sizes[name] = os.stat(os.path.join(build, name)).st_size
            except FileNotFoundError:
                pass
    return sizes


def killed_while_writing(build):
    """Starts ctest on a list out of date and kills it once it has written some of the list.
    True when the kill came while the list was being written."""
    os.utime(os.path.join(build, "listed"))
    before = list_files(build)
    run = subprocess.Popen(["ctest", "-N"], cwd=build, env=ENV, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           start_new_session=True)
    watchdog = threading.Timer(600, lambda: os.killpg(run.pid, signal.SIGKILL))
    watchdog.start()
    try:
        while run.poll() is None:
            now = list_files(build)
            if any(size > 0 and before.get(name) != size for name, size in now.items()):
                os.killpg(run.pid, signal.SIGKILL)
                break
        return run.wait() == -signal.SIGKILL
    finally:
        watchdog.cancel()


def main():
    real_home.keep_to_the_run()
    # The runs of the small tree keep to this test's own TMPDIR too.
    ENV.update(os.environ)
    generator = sys.argv[1] if len(sys.argv) > 1 else "Ninja"
    whole = TESTS + 2  # and the fixture's two steps
    failures = []
    with tempfile.TemporaryDirectory() as root:
        source, build = (os.path.join(root, n) for n in ("source", "build"))
        os.makedirs(source)
        ENV["HOME"] = os.path.join(root, "home")
        os.makedirs(ENV["HOME"])
        with open(os.path.join(source, "listed.c"), "w") as f:
            f.write(tree.PROGRAM.replace("i < %d;" % tree.TESTS, "i < %d;" % TESTS))
        with open(os.path.join(source, "CMakeLists.txt"), "w") as f:
            f.write(tree.TREE.format(fixture=tree.FIXTURE, root=tree.ROOT))
        subprocess.run(["cmake", "-S", source, "-B", build, "-G", generator], check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["cmake", "--build", build], check=True, stdout=subprocess.DEVNULL)

        # A stop at some moment of the writing: the runs after it find every test.
        kills = sum(killed_while_writing(build) for _ in range(3))
        if kills == 0:
            failures.append("no run was stopped while it wrote the list")
        for n in range(2):
            count = listed(build)
            if count != whole:
                failures.append(f"run {n + 1} after the stops lists {count} tests of {whole}")

        # A list cut short at a line's end, newer than the program, as an earlier stop left it.
        path = os.path.join(build, LIST + ".cmake")
        with open(path) as f:
            lines = f.readlines()
        with open(path, "w") as f:
            f.writelines(lines[:len(lines) // 3])
        for n in range(2):
            count = listed(build)
            if count != whole:
                failures.append(f"run {n + 1} after a cut list lists {count} tests of {whole}")

        # The list written again is the one the program gives: every test runs, with its properties.
        output = subprocess.run(["ctest", "-j4", "-R", "Shortcuts000[0-9]$|real_home"], cwd=build, env=ENV,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=600).stdout
        ran = re.findall(r"^\s*\d+/(\d+) Test\s+#\d+: (\S+)\s.*Passed", output, re.M)
        if len(ran) != 12 or ran[-1][1] != "real_home_unchanged":
            failures.append("a run of ten of its tests and the fixture:\n" + output[-3000:])
    for failure in failures:
        print("FAILED:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
