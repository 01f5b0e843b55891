#!/usr/bin/env python3
"""The fixture real_home (real_home.py) on a small CMake tree, run by ctest as the tree's tests are:
two ctest runs at once in one build folder each keep their own temp folder, a run that passes
passes under both of ctest's repeat modes and its folder goes when it ends (and so does the folder
of a run stopped with Ctrl-C, SIGTERM or SIGKILL, and its test's processes), a compare that fails
says the same when ctest repeats it, a later run removes the folder a failed run kept, and a
server of the run still up at its end is named; a run killed while a test holds a file system
mounted in the run's folder leaves, after the next run, no mount, no loop device and no folder, and
a folder that cannot go fails the next run, saying why. A test program on the project's test main
(platform/testmain) that a Ctrl-C interrupts leaves nothing that reads as a leak: where ctest goes
on after it (started ignoring SIGINT, as a shell's background job is) the compare passes, the
program's server ending a moment after it, and the run's folder goes; run directly, it leaves
nothing in its TMPDIR, and what it started has ended (a server it held stopped, a program that
writes into HOME as it ends) before its folders go, whatever its test does meanwhile (a thread that
writes into HOME or lists folders, a test that takes SIGINT itself or waits in std::system()).

    real_home_test.py [generator [stop probe]]

The small tree is configured with the generator given (the one the build uses; Ninja when none is
given): CMake's own default would look for make, which the machine need not have. The stop probe
is the test program platform/testmain/tests/StopProbe.cpp builds; without it those cases are not
run."""
import glob
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import real_home  # noqa: E402
FIXTURE = os.path.join(HERE, "real_home.py")

TREE = """\
cmake_minimum_required(VERSION 3.25)
project(probe NONE)
enable_testing()
set(args {runs} ${{CMAKE_SOURCE_DIR}} ${{CMAKE_BINARY_DIR}})
add_test(NAME real_home_snapshot COMMAND python3 -B {fixture} snapshot ${{args}})
set_tests_properties(real_home_snapshot PROPERTIES FIXTURES_SETUP real_home)
add_test(NAME real_home_unchanged COMMAND python3 -B {fixture} compare ${{args}})
set_tests_properties(real_home_unchanged PROPERTIES FIXTURES_CLEANUP real_home)
add_test(NAME probe COMMAND python3 -B {probe})
set_tests_properties(probe PROPERTIES FIXTURES_REQUIRED real_home ENVIRONMENT VORNALT_TEST_RUNS_DIR={runs})
if(NOT "{stop_probe}" STREQUAL "")
  add_test(NAME stop_probe COMMAND {stop_probe})
  set_tests_properties(stop_probe PROPERTIES FIXTURES_REQUIRED real_home ENVIRONMENT VORNALT_TEST_RUNS_DIR={runs})
endif()
"""

# The test of the small tree: finds its run's folder as a test program does, writes a file in it,
# and, when PROBE=together, waits until the other run has made its folder and seen this one's
# before it checks that its file is still there; PROBE=leave leaves its file behind, PROBE=alone
# removes it at once.
PROBE = """\
import os, sys, time
sys.path.insert(0, {here!r})
import real_home
if os.environ.get("PROBE") == "script":
    # A script test: its tree made with tempfile, and a program it started in a session of its own
    # (as it starts a ctest) that keeps writing there.
    real_home.keep_to_the_run()
    import subprocess, tempfile
    with tempfile.TemporaryDirectory() as tree:
        writer = subprocess.Popen([sys.executable, "-c", WRITER, tree], start_new_session=True,
                                  stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        while not os.path.exists(os.path.join(tree, "x")):
            time.sleep(0.01)
        with open(os.environ["SERVER_PID"] + ".part", "w") as f:
            f.write(str(writer.pid))
        os.rename(os.environ["SERVER_PID"] + ".part", os.environ["SERVER_PID"])
        time.sleep(600)
    sys.exit(1)
folder = os.path.join(os.environ["VORNALT_TEST_RUNS_DIR"], "run-" + real_home.ctest_run())
mine = os.path.join(folder, "t-probe")
os.makedirs(mine)
with open(os.path.join(mine, "file"), "w") as f:
    f.write("kept")
if os.environ.get("PROBE") == "leave":
    sys.exit(0)
if os.environ.get("PROBE") == "server":
    # A server that outlives its test, on its own as one whose peer was killed is: it has the
    # environment a test program gives what it starts.
    import subprocess
    os.remove(os.path.join(mine, "file"))
    os.rmdir(mine)
    server = subprocess.Popen([sys.executable, "-c", "import time; time.sleep(600)"], start_new_session=True,
                              stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              env=dict(os.environ, VORNALT_TEST_RUN_DIR=folder))
    with open(os.environ["SERVER_PID"], "w") as f:
        f.write(str(server.pid))
    sys.exit(0)
if os.environ.get("PROBE") == "stopped":
    # A test program under way when its run is stopped, with a server it tied to itself.
    real_home.end_with_ctest()
    import ctypes, signal, subprocess
    def tie(parent=os.getpid()):
        ctypes.CDLL(None).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG, as a test ties its servers
        if os.getppid() != parent:
            os._exit(1)
    server = subprocess.Popen([sys.executable, "-c", "import time; time.sleep(600)"], preexec_fn=tie,
                              stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              env=dict(os.environ, VORNALT_TEST_RUN_DIR=folder))
    with open(os.environ["SERVER_PID"] + ".part", "w") as f:
        f.write("%d %d" % (os.getpid(), server.pid))
    os.rename(os.environ["SERVER_PID"] + ".part", os.environ["SERVER_PID"])
    time.sleep(600)
    sys.exit(1)
if os.environ.get("PROBE") == "mounted":
    # A test program whose tests kept the machine's mount namespace (a root it could not leave),
    # killed while its test holds a file system image mounted on a loop device in its folder.
    import subprocess
    image, at = os.path.join(mine, "image"), os.path.join(mine, "mounted")
    os.makedirs(at)
    with open(image, "wb") as f:
        f.truncate(4 << 20)
    path = dict(os.environ, PATH=os.environ.get("PATH", "") + ":/usr/sbin:/sbin")
    made = subprocess.run(["sh", "-c", 'mkfs.ext4 -q -F "$0" && mount -o loop "$0" "$1"', image, at], env=path,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    said = str(os.getpid()) if made.returncode == 0 else "skip: no loop device could be mounted: " + made.stdout.strip()
    if made.returncode == 0:
        with open(os.path.join(at, "inside"), "w") as f:
            f.write("kept")
        held = open(os.path.join(at, "inside"))
    with open(os.environ["SERVER_PID"] + ".part", "w") as f:
        f.write(said)
    os.rename(os.environ["SERVER_PID"] + ".part", os.environ["SERVER_PID"])
    time.sleep(600)
    sys.exit(1)
if os.environ.get("PROBE") == "alone":
    os.remove(os.path.join(mine, "file"))
    os.rmdir(mine)
    sys.exit(0)
base = os.path.dirname(os.environ["VORNALT_TEST_RUNS_DIR"])
runs = os.environ["VORNALT_TEST_RUNS_DIR"]
until = time.monotonic() + 120
def others():
    return [n for n in os.listdir(runs) if n.startswith("run-") and n != os.path.basename(folder)]
while not others() and time.monotonic() < until:
    time.sleep(0.05)
# Seen now: once both have met, the other run may end and remove its folder before this one looks.
saw_other = bool(others())
open(os.path.join(base, "met-" + os.path.basename(folder)), "w").close()
while len([n for n in os.listdir(base) if n.startswith("met-")]) < 2 and time.monotonic() < until:
    time.sleep(0.05)
if not saw_other:
    sys.exit("the other run never made its folder")
if not os.path.exists(os.path.join(mine, "file")):
    sys.exit("this run's file went while it ran")
os.remove(os.path.join(mine, "file"))
os.rmdir(mine)
"""

# What the script probe's program does in its folder until it is ended.
WRITER = """\
import os, sys
while True:
    try:
        for name in ("x", "y"):
            os.makedirs(os.path.join(sys.argv[1], name, "deeper"), exist_ok=True)
            open(os.path.join(sys.argv[1], name, "deeper", "file"), "w").close()
        os.remove(os.path.join(sys.argv[1], "y", "deeper", "file"))
    except OSError:
        pass
"""


def ctest(build, home, probe, *extra, ignoring_sigint=False):
    env = dict(os.environ, HOME=home, PROBE=probe, SERVER_PID=os.path.join(home, "..", "server.pid"),
               STOP_PROBE_READY=os.path.join(home, "..", "stop-probe.ready"))
    # The stop probe runs only where it is asked for: it waits to be stopped.
    chosen = list(extra) if "-R" in extra else ["-E", "stop_probe", *extra]
    # A process group of its own, as a terminal gives the command it runs.
    return subprocess.Popen(["ctest", "--output-on-failure", *chosen], cwd=build, env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, start_new_session=True,
                            preexec_fn=(lambda: signal.signal(signal.SIGINT, signal.SIG_IGN)) if ignoring_sigint else None)


def wait_for_file(path, run=None):
    """Whether the file came (two minutes at most, and not after `run` ended)."""
    until = time.monotonic() + 120
    while not os.path.exists(path) and (run is None or run.poll() is None) and time.monotonic() < until:
        time.sleep(0.05)
    return os.path.exists(path)


def gone(pid):
    """Whether the process ended (a minute at most to wait)."""
    until = time.monotonic() + 60
    while time.monotonic() < until:
        try:
            with open(f"/proc/{pid}/stat") as f:
                if f.read().rsplit(")", 1)[1].split()[0] == "Z":
                    return True
        except OSError:
            return True
        time.sleep(0.05)
    return False


def mounted_under(folder, pid="self"):
    """The mount points under `folder` in the mount table of process `pid` (this one by default)."""
    inside = os.path.realpath(folder) + "/"
    try:
        with open(f"/proc/{pid}/mountinfo", encoding="utf-8", errors="surrogateescape") as f:
            points = [line.split()[4].encode().decode("unicode_escape") for line in f]
    except OSError:
        return []
    return [point for point in points if point.startswith(inside)]


def root_is_a_mount_point():
    with open("/proc/self/mountinfo", encoding="utf-8", errors="surrogateescape") as f:
        return any(line.split()[4] == "/" for line in f)


def may_mount():
    """Why this process cannot mount a file system, None when it can (CAP_SYS_ADMIN)."""
    with open("/proc/self/status") as f:
        effective = int(next(line for line in f if line.startswith("CapEff:")).split()[1], 16)
    return None if effective & (1 << 21) else "mounting needs CAP_SYS_ADMIN"


def holding(folder):
    """The processes (but this one) that hold `folder` open: the one a run starts to remove its
    folder once it ends holds a lock on it."""
    found = []
    for fd in glob.glob("/proc/[0-9]*/fd/*"):
        try:
            if os.readlink(fd) == folder and int(fd.split("/")[2]) != os.getpid():
                found.append(int(fd.split("/")[2]))
        except (OSError, ValueError):
            pass
    return found


def loop_devices_of(folder):
    """The loop devices whose file lies under `folder`, once the system has had ten seconds to let
    go of those no longer used (it does so a moment after the last user)."""
    inside = os.path.realpath(folder) + "/"

    def held():
        found = []
        for backing in glob.glob("/sys/block/loop*/loop/backing_file"):
            try:
                with open(backing) as f:
                    if f.read().startswith(inside):
                        found.append("/dev/" + backing.split("/")[3])
            except OSError:
                pass
        return found
    until = time.monotonic() + 10
    while held() and time.monotonic() < until:
        time.sleep(0.1)
    return held()


def release(folder):
    """What a failed case left mounted under `folder`, and its loop devices, let go."""
    for point in reversed(mounted_under(folder)):
        subprocess.run(["umount", "-l", point], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for device in loop_devices_of(folder):
        subprocess.run(["losetup", "-d", device], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def runs_gone(runs):
    """Whether the runs' folders went: a run's folder goes just after its ctest ends."""
    until = time.monotonic() + 60
    while glob.glob(os.path.join(runs, "run-*")) and time.monotonic() < until:
        time.sleep(0.05)
    return glob.glob(os.path.join(runs, "run-*")) == []


def main():
    failures = []

    def check(ok, what, output=""):
        if not ok:
            failures.append(what + ("\n" + output if output else ""))

    real_home.keep_to_the_run()
    generator = sys.argv[1] if len(sys.argv) > 1 else "Ninja"
    stop_probe = sys.argv[2] if len(sys.argv) > 2 else ""
    with tempfile.TemporaryDirectory() as root:
        source, build, home = (os.path.join(root, n) for n in ("source", "build", "home"))
        runs = os.path.join(root, "runs")
        for folder in (source, home):
            os.makedirs(folder)
        with open(os.path.join(source, "probe.py"), "w") as f:
            f.write(PROBE.format(here=HERE).replace("WRITER", repr(WRITER)))
        with open(os.path.join(source, "CMakeLists.txt"), "w") as f:
            f.write(TREE.format(runs=runs, fixture=FIXTURE, probe=os.path.join(source, "probe.py"), stop_probe=stop_probe))
        subprocess.run(["cmake", "-S", source, "-B", build, "-G", generator], check=True, stdout=subprocess.DEVNULL)

        # Two runs at once: neither empties the other's folder, both pass, nothing stays.
        first, second = ctest(build, home, "together"), ctest(build, home, "together")
        for run in (first, second):
            output = run.communicate(timeout=300)[0]
            check(run.returncode == 0, "a run beside another failed", output)
        check(runs_gone(runs), "the runs' folders stayed: " + " ".join(glob.glob(os.path.join(runs, "run-*"))))

        # Each repeat mode runs the compare as it runs every test: once when it passes
        # (until-pass), every round when it passes (until-fail, how a flaky test is hunted).
        for mode, rounds in (("until-pass:3", 1), ("until-fail:3", 3)):
            run = ctest(build, home, "alone", "--repeat", mode)
            output = run.communicate(timeout=300)[0]
            check(run.returncode == 0, f"a run that left nothing failed under --repeat {mode}", output)
            passed = [line for line in output.splitlines() if "real_home_unchanged" in line and "Passed" in line]
            check(len(passed) == rounds, f"the compare did not pass {rounds} times under {mode}", output)
            check(runs_gone(runs), f"the folder of a run under {mode} stayed", output)

        # A file left behind fails the compare in every round of a repeat, with the same words.
        run = ctest(build, home, "leave", "--repeat", "until-pass:3")
        output = run.communicate(timeout=300)[0]
        check(run.returncode != 0, "a run that left a file passed", output)
        check("Traceback" not in output, "the compare broke on a repeat", output)
        check(output.count("left in the tests' temp folder") == 3, "the rounds did not say the same", output)
        kept = glob.glob(os.path.join(runs, "run-*"))
        check(len(kept) == 1, "the failed run's folder was not kept", output)

        # The next run removes it.
        run = ctest(build, home, "leave-nothing", "-R", "real_home")
        output = run.communicate(timeout=300)[0]
        check(run.returncode == 0, "a run of the fixture alone failed", output)
        check(runs_gone(runs), "the failed run's folder stayed", output)

        # A run stopped while a test and a server it started run: Ctrl-C (SIGINT to the terminal's
        # process group), SIGTERM to ctest alone, and a SIGKILL of it. The test and the server end,
        # and so does the run's folder with what the test had written there. So too for a script
        # test ("script"), whose temp folder a program it started in a session of its own keeps
        # writing in.
        pids = os.path.join(root, "server.pid")
        interrupt, kill = (lambda run: os.killpg(run.pid, signal.SIGINT)), (lambda run: os.kill(run.pid, signal.SIGKILL))
        for name, stop, probe in (("Ctrl-C", interrupt, "stopped"),
                                  ("SIGTERM", lambda run: os.kill(run.pid, signal.SIGTERM), "stopped"),
                                  ("SIGKILL", kill, "stopped"), ("Ctrl-C", interrupt, "script"), ("SIGKILL", kill, "script")):
            if os.path.exists(pids):
                os.remove(pids)
            run = ctest(build, home, probe)
            until = time.monotonic() + 120
            while not os.path.exists(pids) and run.poll() is None and time.monotonic() < until:
                time.sleep(0.05)
            if not os.path.exists(pids):
                run.kill()
                check(False, f"the test of a run to stop with {name} did not start", run.communicate()[0])
                continue
            with open(pids) as f:
                started = [int(pid) for pid in f.read().split()]
            made = os.path.join(runs, "run-*", "t-probe", "file") if probe == "stopped" else os.path.join(runs, "run-*", "**", "x", "deeper", "file")
            check(bool(glob.glob(made, recursive=True)), f"no file before the {name} ({probe})")
            stop(run)
            output = run.communicate(timeout=60)[0]
            for pid in started:
                if not gone(pid):
                    os.kill(pid, signal.SIGKILL)
                    check(False, f"a process of the run stopped with {name} ({probe}) still ran", output)
            check(runs_gone(runs), f"the folder of a run stopped with {name} ({probe}) stayed: "
                  + " ".join(glob.glob(os.path.join(runs, "run-*", "*"))), output)

        # A run killed while a test holds a file system image mounted on a loop device in the run's
        # folder, its tests having kept the machine's mount namespace: by a SIGKILL of the run's
        # process group, whose folder the run's remover takes as the run ends; by the same SIGKILL
        # with the remover killed too, whose folder the next run's snapshot takes; and a test killed
        # alone (as a ctest time-out kills it), whose mount the run's compare names, keeping the
        # folder for the next run. After the next run no mount, no loop device and no folder is
        # left, and that run passes. A folder that cannot go (a file in it made immutable) fails the
        # next run's snapshot, naming the folder and why.
        kills = (("a SIGKILL of the run's group", "group"), ("a SIGKILL of the run's group and of its remover", "remover"),
                 ("a SIGKILL of the test alone", "test"))
        for name, killed in kills if not may_mount() else ():
            if os.path.exists(pids):
                os.remove(pids)
            run = ctest(build, home, "mounted")
            if not wait_for_file(pids, run):
                run.kill()
                check(False, f"the test of a run to stop with {name} did not start", run.communicate()[0])
                continue
            with open(pids) as f:
                said = f.read()
            if said.startswith("skip"):
                print(f"not run: a run stopped with {name} while a test holds a mount: {said.strip()}")
                os.killpg(run.pid, signal.SIGKILL)
                run.communicate()
                runs_gone(runs)
                break
            test = int(said)
            folder = os.path.dirname(os.path.dirname(glob.glob(os.path.join(runs, "run-*", "t-probe", "mounted"))[0]))
            check(mounted_under(folder) != [], f"nothing mounted before {name}")
            if killed == "test":
                os.kill(test, signal.SIGKILL)
            else:
                removers = holding(folder)
                os.killpg(run.pid, signal.SIGKILL)
                if killed == "remover":
                    for pid in removers:
                        os.kill(pid, signal.SIGKILL)
                    check(removers != [], "no process held the run's folder to remove it")
            output = run.communicate(timeout=120)[0]
            if killed == "test":
                check(f"left mounted in the tests' temp folder: {os.path.join(folder, 't-probe', 'mounted')}" in output,
                      "the compare did not name the mount a killed test left", output)
            else:
                gone(test)
            # The remover takes the folder a moment after the run's end.
            if killed == "group":
                runs_gone(runs)
            following = ctest(build, home, "leave-nothing", "-R", "real_home")
            output = following.communicate(timeout=300)[0]
            check(following.returncode == 0, f"the run after {name} failed", output)
            for what, found in (("mount", mounted_under(runs)), ("loop device", loop_devices_of(runs)),
                                ("folder", [] if runs_gone(runs) else glob.glob(os.path.join(runs, "run-*")))):
                check(found == [], f"the run after {name} left a {what}: " + " ".join(found), output)
            release(runs)
            for left in glob.glob(os.path.join(runs, "run-*")):
                real_home.remove_tree(left)
        if may_mount():
            print(f"not run: runs killed while a test holds a mount: {may_mount()}")
        made = os.path.join(runs, "run-1-1", "t-kept")
        os.makedirs(made)
        kept = os.path.join(made, "immutable")
        open(kept, "w").close()
        try:
            immutable = subprocess.run(["chattr", "+i", kept], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        except OSError as error:
            immutable = subprocess.CompletedProcess([], 1, str(error))
        if immutable.returncode != 0:
            print("not run: a folder that cannot go: chattr +i: " + immutable.stdout.strip())
        else:
            try:
                following = ctest(build, home, "leave-nothing", "-R", "real_home")
                output = following.communicate(timeout=300)[0]
                check(following.returncode != 0, "a run that could not remove an earlier run's folder passed", output)
                check(f"cannot remove {os.path.dirname(made)}, left by an earlier run: Operation not permitted: {kept}"
                      in output, "the run did not say which folder it could not remove, and why", output)
                check("Not Run" not in output, "a folder an earlier run left kept the tests from running", output)
            finally:
                subprocess.run(["chattr", "-i", kept])
        real_home.remove_tree(os.path.dirname(made))
        # A run's name that is a link: only the link goes, never what is mounted where it leads.
        outside = os.path.join(root, "outside")
        os.makedirs(os.path.join(outside, "m"))
        if not may_mount() and subprocess.run(["mount", "-t", "tmpfs", "tmpfs", os.path.join(outside, "m")]).returncode == 0:
            try:
                os.symlink(outside, os.path.join(runs, "run-1-2"))
                following = ctest(build, home, "leave-nothing", "-R", "real_home")
                output = following.communicate(timeout=300)[0]
                check(following.returncode == 0, "the run after a run's name that is a link failed", output)
                check(mounted_under(outside) != [], "a run took down what was mounted where a run's link led", output)
                check(not os.path.lexists(os.path.join(runs, "run-1-2")), "the link stayed", output)
            finally:
                subprocess.run(["umount", "-l", os.path.join(outside, "m")])
        shutil.rmtree(outside)

        # A test program interrupted by Ctrl-C once it has written in its temp folder and started a
        # server that takes two seconds to end once told: where ctest dies with it, and where
        # ctest goes on to the compare. Nothing of it reads as a leak, and the run's folder goes.
        ready = os.path.join(root, "stop-probe.ready")
        for name, ignoring in (("Ctrl-C", False), ("Ctrl-C, ctest going on", True)):
            if not stop_probe:
                break
            if os.path.exists(ready):
                os.remove(ready)
            run = ctest(build, home, "none", "-R", "^stop_probe$", ignoring_sigint=ignoring)
            if not wait_for_file(ready, run):
                run.kill()
                check(False, f"the stop probe of a run to stop with {name} did not start", run.communicate()[0])
                continue
            with open(ready) as f:
                started = [int(pid) for pid in f.read().split()]
            check(bool(glob.glob(os.path.join(runs, "run-*", "t-*", "tmp", "written"))), f"no file before the {name}")
            os.killpg(run.pid, signal.SIGINT)
            output = run.communicate(timeout=120)[0]
            for pid in started:
                if not gone(pid):
                    os.kill(pid, signal.SIGKILL)
                    check(False, f"a process of the run stopped with {name} still ran", output)
            if ignoring:
                check("Exception: Interrupt" in output, "the stop probe was not interrupted", output)
                check(re.search(r"Test\s+#\d+: real_home_unchanged \.+\s+Passed", output) is not None,
                      f"the compare after a test stopped with {name} failed", output)
            check(runs_gone(runs), f"the folder of a run stopped with {name} stayed: "
                  + " ".join(glob.glob(os.path.join(runs, "run-*", "*"))), output)

        # Run directly, the program stopped by Ctrl-C leaves nothing in its TMPDIR and ends by the
        # signal, also when its test ends while the stop removes its folders ("gone"); and so does
        # one stopped by Ctrl-C or by SIGTERM alone while it holds its server stopped ("held"),
        # whose server ends with it; one whose program, interrupted too, writes into HOME as it
        # ends ("writes"); one whose own thread goes on writing into HOME ("thread", SIGHUP too: a
        # closed terminal) or listing folders as they go ("lister"); one whose test takes SIGINT
        # and SIGTERM as its own ("handler"); and one whose test waits in std::system() ("system").
        # One whose test holds a file system mounted on a loop device in its folder ("mount", root
        # alone) leaves no mount and no loop device either, however it ends: a Ctrl-C, a crash of
        # its tests' process, a SIGKILL of its whole group (which leaves its folder, but one that
        # can go).
        stops = (("waits", "Ctrl-C"), ("gone", "Ctrl-C"), ("held", "Ctrl-C"), ("held", "SIGTERM"), ("writes", "Ctrl-C"),
                 ("thread", "Ctrl-C"), ("thread", "SIGHUP"), ("lister", "Ctrl-C"), ("handler", "Ctrl-C"),
                 ("handler", "SIGTERM"), ("system", "Ctrl-C"), ("mount", "Ctrl-C"), ("mount", "a crash"),
                 ("mount", "SIGKILL to its group"))
        for end, name in stops if stop_probe else ():
            if end == "mount" and name == "SIGKILL to its group" and not root_is_a_mount_point():
                # A chroot's: its tests keep the machine's mount namespace, whose mounts only the
                # holder, or the next run, can take down (the killed runs above).
                print(f"not run: a direct run stopped with {name} ({end}): this root is no mount point")
                continue
            temp = os.path.join(root, "direct-" + end + "-" + name.replace(" ", "-"))
            os.makedirs(temp)
            if os.path.exists(ready):
                os.remove(ready)
            alone = {k: v for k, v in os.environ.items() if not k.startswith("VORNALT_TEST")}
            program = subprocess.Popen([stop_probe],
                                       env=dict(alone, HOME=home, TMPDIR=temp, STOP_PROBE_READY=ready, STOP_PROBE_END=end),
                                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                       start_new_session=True)
            if wait_for_file(ready, program):
                with open(ready) as f:
                    said = f.read()
                if said.startswith("skip"):
                    print(f"not run: a direct run stopped with {name} ({end}): {said.strip()}")
                    program.communicate(timeout=120)
                    real_home.remove_tree(temp)
                    continue
                tests, started = int(said.split()[0]), [int(pid) for pid in said.split()[1:]]
                check(bool(glob.glob(os.path.join(temp, "t-*", "tmp", "written"))), f"no file before a direct run's {name}")
                if end == "mount":
                    check(mounted_under(temp, tests) != [], f"nothing mounted before a direct run's {name}")
                number = {"Ctrl-C": signal.SIGINT, "SIGTERM": signal.SIGTERM, "SIGHUP": signal.SIGHUP}.get(name, signal.SIGKILL)
                if name == "Ctrl-C":
                    os.killpg(program.pid, number)
                elif name == "a crash":
                    os.kill(tests, number)
                elif name == "SIGKILL to its group":
                    os.killpg(program.pid, number)
                else:
                    os.kill(program.pid, number)
                try:
                    output = program.communicate(timeout=120)[0]
                except subprocess.TimeoutExpired:
                    os.killpg(program.pid, signal.SIGKILL)
                    output = program.communicate()[0] + "\n(killed: it did not end within two minutes of its stop)"
                for pid in started:
                    if not gone(pid):
                        os.kill(pid, signal.SIGCONT)
                        os.kill(pid, signal.SIGKILL)
                        check(False, f"a process of a program stopped with {name} ({end}) still ran", output)
                check(program.returncode == -number,
                      f"the stopped program ({end}) did not end by its {name}: {program.returncode}", output)
                if end == "mount":
                    for what, found in (("mount", mounted_under(temp)), ("loop device", loop_devices_of(temp))):
                        check(found == [], f"a direct run stopped with {name} ({end}) left a {what}: " + " ".join(found))
                    release(temp)
                if name == "SIGKILL to its group":
                    real_home.remove_tree(temp)
                    check(not os.path.exists(temp), f"the folder of a direct run stopped with {name} ({end}) cannot go")
                    os.makedirs(temp, exist_ok=True)
                left = [os.path.relpath(os.path.join(top, n), temp) for top, dirs, files in os.walk(temp) for n in dirs + files]
                check(left == [], f"a direct run stopped with {name} ({end}) left {len(left)} files and folders: "
                      + " ".join(left[:10]), output)
            else:
                program.kill()
                check(False, f"the stop probe run directly ({end}) did not start", program.communicate()[0])

        # A server of the run still up at its end is named, and fails the run.
        run = ctest(build, home, "server")
        output = run.communicate(timeout=300)[0]
        with open(os.path.join(root, "server.pid")) as f:
            server = int(f.read())
        try:
            check(run.returncode != 0, "a run that left a server up passed", output)
            check(f"still running after the run's tests: {server}: " in output, "the server was not named", output)
        finally:
            os.kill(server, 9)

    for failure in failures:
        print("FAILED:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
