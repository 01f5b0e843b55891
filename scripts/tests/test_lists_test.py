#!/usr/bin/env python3
"""Three ctest runs started together in one build folder, just after a test program was built
anew (so each run's list of its tests is to be written again): each run reads the whole list,
every test once and with its properties, and the fixture real_home's compare comes last in each.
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
    for failure in failures:
        print("FAILED:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
