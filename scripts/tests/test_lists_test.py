#!/usr/bin/env python3
"""Three ctest runs started together in one build folder, just after a test program was built
anew (so each run's list of its tests is to be written again): each run reads the whole list,
every test once and with its properties, and the fixture real_home's compare comes last in each.
As root, too: in a tree its owner built, a ctest run as root first leaves nothing that stops the
owner's build or ctest.
The small tree registers its program as the project's do (gtest_discover_tests, PRE_TEST, the
fixture as a property) and reads the lists as the project does (cmake/TestLists.cmake).

    test_lists_test.py [generator]"""
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import real_home  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
FIXTURE = os.path.join(HERE, "real_home.py")
TESTS = 300

TREE = """\
cmake_minimum_required(VERSION 3.25)
project(lists C)
enable_testing()
include(GoogleTest)
set(args vornalt-lists ${{CMAKE_SOURCE_DIR}} ${{CMAKE_BINARY_DIR}})
add_test(NAME real_home_snapshot COMMAND python3 -B {fixture} snapshot ${{args}})
set_tests_properties(real_home_snapshot PROPERTIES FIXTURES_SETUP real_home)
add_test(NAME real_home_unchanged COMMAND python3 -B {fixture} compare ${{args}})
set_tests_properties(real_home_unchanged PROPERTIES FIXTURES_CLEANUP real_home)
add_executable(listed listed.c)
gtest_discover_tests(listed DISCOVERY_MODE PRE_TEST
  PROPERTIES TIMEOUT 300 LABELS x11 FIXTURES_REQUIRED real_home ENVIRONMENT VORNALT_TEST_RUNS=vornalt-lists)
include({root}/cmake/TestLists.cmake)
vornalt_read_test_lists_whole(${{CMAKE_SOURCE_DIR}})
"""

# A test program as gtest lists it; its tests pass. Long names: the list is written in several
# pieces, as the project's long lists are.
PROGRAM = """\
#include <stdio.h>
#include <string.h>
int main(int argc, char** argv)
{
    if (argc > 1 && strcmp(argv[1], "--gtest_list_tests") == 0) {
        printf("ATestSuiteWhoseNameIsAsLongAsTheProjectsAre.\\n");
        for (int i = 0; i < %d; ++i)
            printf("  TheKeysTypedIntoABarsEditBoxReachItEvenWhenTheyAreShortcuts%%04d\\n", i);
    }
    return 0;
}
""" % TESTS


NOBODY = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--inh-caps=-all"]


def owners_tree_after_roots_run(generator):
    """A tree its owner built, where root ran ctest first (`sudo ctest`), and where an older tree's
    ctest as root had made the test lists' locks: the owner's build and the owner's ctest pass."""
    if os.geteuid() != 0:
        print("not run: a tree its owner shares with root: it needs root")
        return []
    with tempfile.TemporaryDirectory() as root:
        os.chmod(root, 0o755)
        source, build, temp, home = (os.path.join(root, n) for n in ("source", "build", "tmp", "home"))
        for folder in (source, build, temp, home):
            os.makedirs(folder)
        os.chmod(temp, 0o1777)
        with open(os.path.join(source, "listed.c"), "w") as f:
            f.write(PROGRAM)
        with open(os.path.join(source, "CMakeLists.txt"), "w") as f:
            f.write(TREE.format(fixture=FIXTURE, root=ROOT))
        for folder in (source, build, home):
            for at, folders, files in os.walk(folder):
                for name in [at] + [os.path.join(at, n) for n in folders + files]:
                    os.chown(name, 65534, 65534)

        def run(command, as_owner):
            env = dict(os.environ, TMPDIR=temp, HOME=home if as_owner else root)
            return subprocess.run((NOBODY if as_owner else []) + command, cwd=build, env=env,
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)

        reached = run(["cmake", "-S", source, "-B", build, "-G", generator], True)
        if reached.returncode != 0:
            print(f"not run: a tree its owner shares with root: the user nobody cannot configure it\n{reached.stdout}")
            return []
        built = run(["cmake", "--build", build], True)
        if built.returncode != 0:
            return [f"the owner's first build failed\n{built.stdout[-3000:]}"]
        # As a ctest run as root left them in an older tree, before configure made them.
        locks = [os.path.join(at, n) for at, _, files in os.walk(build) for n in files if n.endswith("_include.lock")]
        for lock in locks:
            os.remove(lock)
            open(lock, "w").close()
        os.utime(os.path.join(source, "CMakeLists.txt"))
        failures = []
        built = run(["cmake", "--build", build], True)
        if not locks or built.returncode != 0:
            failures.append(f"the owner's build after root's locks failed ({len(locks)} locks)\n{built.stdout[-3000:]}")
        for who, as_owner in (("root's", False), ("the owner's", True)):
            ran = run(["ctest", "-j4"], as_owner)
            passed = re.search(rf"100% tests passed, 0 tests failed out of {TESTS + 2}\b", ran.stdout)
            if ran.returncode != 0 or not passed:
                failures.append(f"{who} ctest in the owner's tree failed\n{ran.stdout[-3000:]}")
        return failures


def main():
    real_home.keep_to_the_run()
    generator = sys.argv[1] if len(sys.argv) > 1 else "Ninja"
    failures = []
    with tempfile.TemporaryDirectory() as root:
        source, build = (os.path.join(root, n) for n in ("source", "build"))
        os.makedirs(source)
        with open(os.path.join(source, "listed.c"), "w") as f:
            f.write(PROGRAM)
        with open(os.path.join(source, "CMakeLists.txt"), "w") as f:
            f.write(TREE.format(fixture=FIXTURE, root=ROOT))
        subprocess.run(["cmake", "-S", source, "-B", build, "-G", generator], check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["cmake", "--build", build], check=True, stdout=subprocess.DEVNULL)
        # Built after any list: every run finds its list out of date.
        os.utime(os.path.join(build, "listed"))
        started = []
        for n in range(3):
            home = os.path.join(root, f"home{n}")
            os.makedirs(home)
            started.append(subprocess.Popen(["ctest", "-j4"], cwd=build, env=dict(os.environ, HOME=home),
                                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True))
        for n, run in enumerate(started):
            output = run.communicate(timeout=600)[0]
            ended = re.findall(r"^\s*\d+/(\d+) Test\s+#\d+: (\S+)", output, re.M)
            names = [name for _, name in ended]
            problems = []
            if run.returncode != 0:
                problems.append("it failed")
            if len(names) != TESTS + 2 or len(set(names)) != len(names):
                problems.append(f"{len(names)} tests ran, {len(set(names))} of them different, of {TESTS + 2}")
            if not names or names[-1] != "real_home_unchanged":
                problems.append("the compare did not come last")
            if problems:
                failures.append(f"run {n + 1}: " + "; ".join(problems) + "\n" + output[-3000:])
        failures += owners_tree_after_roots_run(generator)
    for failure in failures:
        print("FAILED:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
