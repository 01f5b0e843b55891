#!/usr/bin/env python3
"""The fixture real_home (real_home.py) on a small CMake tree, run by ctest as the tree's tests are:
two ctest runs at once in one build folder each keep their own temp folder, a run that passes
passes under both of ctest's repeat modes and its folder goes when it ends (and so does the folder
of a run stopped with Ctrl-C, SIGTERM or SIGKILL, and its test's processes), a compare that fails
says the same when ctest repeats it, a folder a failed run kept stays while a run that started
before it ends and goes with the next run, and a server of the run still up at its end is named.
What an earlier run left that cannot go fails the next run once its tests have run, saying why: a
file system mounted in it (left mounted and whole) or a file made immutable; a run's name that is
a link loses the link alone. A runs folder that is not the user's alone (a link, another user's,
one others may write or that lies in a folder others may change) fails the snapshot saying so,
and nothing there is removed; so does a TMPDIR that is relative or holds "." or "..", or that leads
through another user's link, and nothing is made where it leads; root and a plain user share a build
tree, each with their own runs folder. A tree another user made 5,000 folders deep in an earlier
run's folder goes with the next run, which may have 1,024 files open. A test program on the
project's test main (platform/testmain) that a Ctrl-C interrupts leaves nothing that reads as a leak: where ctest goes on after it (started ignoring SIGINT, as a
shell's background job is) the compare passes, the program's server ending a moment after it, and
the run's folder goes; run directly, it leaves nothing in its TMPDIR, and what it started has
ended (a server it held stopped, a program that writes into HOME as it ends) before its folders
go, whatever its test does meanwhile (a thread that writes into HOME or lists folders, a test that
takes SIGINT itself or waits in std::system()). What it mounts lives in a mount namespace of its
own, and goes with it however it stops.

    real_home_test.py [generator [stop probe]]

The small tree is configured with the generator given (the one the build uses; Ninja when none is
given): CMake's own default would look for make, which the machine need not have. The stop probe
is the test program platform/testmain/tests/StopProbe.cpp builds; without it those cases are not
run."""
import glob
import os
import re
import resource
import shutil
import signal
import stat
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
set_tests_properties(probe PROPERTIES FIXTURES_REQUIRED real_home ENVIRONMENT VORNALT_TEST_RUNS={runs})
if(NOT "{stop_probe}" STREQUAL "")
  add_test(NAME stop_probe COMMAND {stop_probe})
  set_tests_properties(stop_probe PROPERTIES FIXTURES_REQUIRED real_home ENVIRONMENT VORNALT_TEST_RUNS={runs})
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
runs = real_home.runs_folder()
folder = os.path.join(runs, "run-" + real_home.ctest_run())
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
if os.environ.get("PROBE") == "wait":
    # A run under way until the test is told to end: its start is marked beside the test's HOME.
    os.remove(os.path.join(mine, "file"))
    os.rmdir(mine)
    base = os.path.dirname(os.environ["SERVER_PID"])
    open(os.path.join(base, "waiting"), "w").close()
    until = time.monotonic() + 120
    while not os.path.exists(os.path.join(base, "go")) and time.monotonic() < until:
        time.sleep(0.05)
    sys.exit(0)
if os.environ.get("PROBE") == "alone":
    os.remove(os.path.join(mine, "file"))
    os.rmdir(mine)
    sys.exit(0)
base = os.path.dirname(os.environ["SERVER_PID"])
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


# Makes a tree as deep as its second argument says in the folder open as its first, a handle at a
# time, each folder of it read-only: its owner's remover gives one rwx before it moves it up.
DEEP = """\
import os, sys
at = int(sys.argv[1])
for level in range(int(sys.argv[2])):
    os.mkdir("d", dir_fd=at)
    below = os.open("d", os.O_RDONLY | os.O_DIRECTORY, dir_fd=at)
    if level:
        os.fchmod(at, 0o555)
    os.close(at)
    at = below
os.fchmod(at, 0o555)
"""

NOBODY = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--inh-caps=-all"]


def ctest(build, home, probe, *extra, ignoring_sigint=False, tmpdir=None, nobody=False, files=None):
    """ctest run in `build` (with TMPDIR `tmpdir` when given; as the user nobody when `nobody`; with
    at most `files` open files when given)."""
    env = dict(os.environ, HOME=home, PROBE=probe, SERVER_PID=os.path.join(home, "..", "server.pid"),
               STOP_PROBE_READY=os.path.join(home, "..", "stop-probe.ready"))
    if tmpdir:
        env["TMPDIR"] = tmpdir
    # The stop probe runs only where it is asked for: it waits to be stopped.
    chosen = list(extra) if "-R" in extra else ["-E", "stop_probe", *extra]
    def started():
        if ignoring_sigint:
            signal.signal(signal.SIGINT, signal.SIG_IGN)
        if files:
            resource.setrlimit(resource.RLIMIT_NOFILE, (files, files))
    # A process group of its own, as a terminal gives the command it runs.
    return subprocess.Popen((NOBODY if nobody else []) + ["ctest", "--output-on-failure", *chosen], cwd=build, env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, start_new_session=True,
                            preexec_fn=started)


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


# Set for the test run again in a mount namespace of its own.
OWN_MOUNTS = "VORNALT_REAL_HOME_TEST_OWN_MOUNTS"
# Why it mounts nothing though it may: it could have no namespace of its own.
no_own_mounts = None


def mounts_of_its_own():
    """As one who may mount, runs this test again in a private mount namespace of its own, so that
    what it mounts goes with it however it stops (a Ctrl-C between a mount and its clean-up) and
    never shows in the machine's table. Returns where it has one or cannot mount at all; where it
    can have none, the cases that mount are not run (may_mount() says why)."""
    global no_own_mounts
    if os.environ.pop(OWN_MOUNTS, None) or may_mount():
        return
    command = ["unshare", "--mount", "--propagation", "private"]
    try:
        probe = subprocess.run(command + ["true"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        said = probe.stdout.strip()
    except OSError as error:
        probe, said = None, str(error)
    if probe is not None and probe.returncode == 0:
        os.environ[OWN_MOUNTS] = "1"
        os.execvp(command[0], command + [sys.executable] + sys.orig_argv[1:])
    no_own_mounts = f"no mount namespace of its own: {said}"


def may_mount():
    """Why this process cannot mount a file system, None when it can (CAP_SYS_ADMIN)."""
    if no_own_mounts:
        return no_own_mounts
    with open("/proc/self/status") as f:
        effective = int(next(line for line in f if line.startswith("CapEff:")).split()[1], 16)
    return None if effective & (1 << 21) else "mounting needs CAP_SYS_ADMIN"


def remove(path):
    """What a case made, removed as the fixture removes a run's folder."""
    at = os.open(os.path.dirname(path), os.O_RDONLY | os.O_DIRECTORY)
    try:
        return real_home.remove_tree(os.path.basename(path), at, path)
    finally:
        os.close(at)


def as_root():
    """Why the cases that need root are not run here, None as root."""
    return None if os.geteuid() == 0 else "they need root"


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
    # The folders this test makes stand for TMPDIRs and runs folders that are refused, or not, for
    # what each case makes them; a user-private group's umask 002 would open them all to the group.
    os.umask(0o022)
    mounts_of_its_own()
    failures = []

    def check(ok, what, output=""):
        if not ok:
            failures.append(what + ("\n" + output if output else ""))

    real_home.keep_to_the_run()
    generator = sys.argv[1] if len(sys.argv) > 1 else "Ninja"
    stop_probe = sys.argv[2] if len(sys.argv) > 2 else ""
    with tempfile.TemporaryDirectory() as root:
        source, build, home = (os.path.join(root, n) for n in ("source", "build", "home"))
        # The small tree's runs: this user's folder of them is in this test's own TMPDIR.
        runs = real_home.runs_folder("vornalt-probe")
        for folder in (source, home):
            os.makedirs(folder)
        with open(os.path.join(source, "probe.py"), "w") as f:
            f.write(PROBE.format(here=HERE).replace("WRITER", repr(WRITER)))
        with open(os.path.join(source, "CMakeLists.txt"), "w") as f:
            f.write(TREE.format(runs="vornalt-probe", fixture=FIXTURE, probe=os.path.join(source, "probe.py"), stop_probe=stop_probe))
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

        # A kept folder stays for a look until a run that starts after it: a run under way when it
        # was kept ends and leaves it; the next run removes it.
        waiting, go = os.path.join(root, "waiting"), os.path.join(root, "go")
        first = ctest(build, home, "wait")
        if wait_for_file(waiting, first):
            second = ctest(build, home, "leave")
            output = second.communicate(timeout=300)[0]
            kept = glob.glob(os.path.join(runs, "run-*", "t-probe"))
            check(second.returncode != 0 and len(kept) == 1, "the run that left a file did not keep its folder", output)
            open(go, "w").close()
            output = first.communicate(timeout=300)[0]
            check(first.returncode == 0, "the run under way while another kept its folder failed", output)
            check(all(os.path.exists(k) for k in kept), "a run that started before a folder was kept removed it", output)
            following = ctest(build, home, "leave-nothing", "-R", "real_home")
            output = following.communicate(timeout=300)[0]
            check(following.returncode == 0 and runs_gone(runs), "the run after a kept folder did not remove it", output)
        else:
            first.kill()
            check(False, "the waiting run did not start", first.communicate()[0])
        for made in (waiting, go):
            if os.path.exists(made):
                os.remove(made)

        # A file system met in an earlier run's folder (a tmpfs, and a bind mount of a folder of the
        # same file system) is named by the next run, which fails once its tests have run, and is
        # left mounted and whole.
        mounts = (("a tmpfs", ["mount", "-t", "tmpfs", "tmpfs"]),
                  ("a bind mount", ["mount", "--bind", os.path.join(root, "bound")]))
        for name, command in mounts if not may_mount() else ():
            at = os.path.join(runs, "run-1-3", "t-mounted", "m")
            os.makedirs(at)
            os.makedirs(os.path.join(root, "bound"), exist_ok=True)
            mounted = subprocess.run(command + [at], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            if mounted.returncode != 0:
                print(f"not run: {name} met in an earlier run's folder: {' '.join(command)}: {mounted.stdout.strip()}")
                remove(os.path.join(runs, "run-1-3"))
                continue
            try:
                with open(os.path.join(at, "inside"), "w") as f:
                    f.write("kept")
                following = ctest(build, home, "leave-nothing", "-R", "real_home")
                output = following.communicate(timeout=300)[0]
                check(following.returncode != 0, f"a run that met {name} in an earlier run's folder passed", output)
                check(f"cannot remove {os.path.join(runs, 'run-1-3')}, left by an earlier run: {at} is a file system"
                      " mounted there, left whole" in output, f"the run did not name {name} it met", output)
                check("Not Run" not in output, f"{name} met kept the tests from running", output)
                check(mounted_under(runs) == [at], f"{name} met was taken down", output)
                check(os.path.exists(os.path.join(at, "inside")), f"{name} met was emptied", output)
            finally:
                subprocess.run(["umount", "-l", at])
            check(remove(os.path.join(runs, "run-1-3")) is None, f"the folder that held {name} cannot go")
        if may_mount():
            print(f"not run: a file system met in an earlier run's folder: {may_mount()}")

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
        remove(os.path.dirname(made))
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

        # A runs folder that is not this user's alone fails the snapshot, saying why in one line,
        # and nothing in it, nor where it leads, is removed: a link, another user's, one others may
        # write, one in a folder others may change (not sticky) or another user's. A plain user
        # cannot give a folder away: those cases are root's.
        def link(at):
            os.makedirs(os.path.join(root, "elsewhere"))
            os.symlink(os.path.join(root, "elsewhere"), at)

        def nobodys(at):
            os.makedirs(at)
            os.chown(at, 65534, 65534)

        def open_to_all(at, mode):
            os.makedirs(at)
            os.chmod(at, mode)
        mine = f"vornalt-probe-{os.geteuid()}"
        refusals = (("a link", "", link, "is a link"),
                    ("another user's", "", nobodys, "is nobody (65534)'s"),
                    ("writable by others", "", lambda at: open_to_all(at, 0o777), "may be written by others (mode 0777)"),
                    ("in a folder others may write, not sticky", "open", lambda at: open_to_all(os.path.dirname(at), 0o777),
                     "lies in {parent}, which others may change (mode 0777, not sticky)"),
                    ("in another user's folder", "nobodys", lambda at: nobodys(os.path.dirname(at)),
                     "lies in {parent}, which is nobody (65534)'s"))
        for name, under, make, words in refusals:
            if "nobody" in words and as_root():
                print(f"not run: a runs folder {name}: {as_root()}")
                continue
            temp = os.path.join(root, "refused", under)
            at = os.path.join(temp, mine)
            os.makedirs(os.path.dirname(temp), exist_ok=True)
            make(at)
            found = os.path.realpath(at)
            os.makedirs(os.path.join(found, "run-1-1"), exist_ok=True)
            open(os.path.join(found, "run-1-1", "file"), "w").close()
            run = ctest(build, home, "leave-nothing", "-R", "real_home", tmpdir=temp)
            output = run.communicate(timeout=300)[0]
            said = f"the runs folder {at} " + words.format(parent=temp)
            check(run.returncode != 0, f"a run whose runs folder is {name} passed", output)
            check(said in output and "Traceback" not in output, f"the snapshot did not say: {said}", output)
            check(os.path.exists(os.path.join(found, "run-1-1", "file")), f"a run removed what lay in a runs folder {name}", output)
            shutil.rmtree(os.path.join(root, "refused"))
            if os.path.lexists(os.path.join(root, "elsewhere")):
                shutil.rmtree(os.path.join(root, "elsewhere"))

        # Only a TMPDIR from / without "." or ".." names the same runs folder to the snapshot and to
        # the test main, and a link on the way is followed only where no other user may change it:
        # one relative, one with ".." after a folder not there or after a link (into another user's
        # folder), and one through another user's link in a sticky folder each fail the snapshot in
        # one line, and nothing is made where they lead. Before, the snapshot took the first by its
        # words from its own working folder, the ".." ones by their words where the system, and the
        # test main, go where the link leads, and followed another user's link.
        named = os.path.join(root, "named")
        for made in ("tmp", "theirs/inner", "sticky"):
            os.makedirs(os.path.join(named, made))
        os.chmod(os.path.join(named, "sticky"), 0o1777)
        os.symlink(os.path.join(named, "theirs", "inner"), os.path.join(named, "link"))
        os.symlink(os.path.join(named, "tmp"), os.path.join(named, "sticky", "link"))
        if not as_root():
            os.chown(os.path.join(named, "theirs"), 65534, 65534)
            os.lchown(os.path.join(named, "sticky", "link"), 65534, 65534)
        not_from_root = " is not an absolute path without . or .."
        unnamed = (("the working folder", ".", "TMPDIR ." + not_from_root),
                   ("relative", "tmp", "TMPDIR tmp" + not_from_root),
                   ("a folder not there, then ..", f"{named}/nothere/../tmp", f"TMPDIR {named}/nothere/../tmp" + not_from_root),
                   ("a link, then ..", f"{named}/link/../tmp", f"TMPDIR {named}/link/../tmp" + not_from_root),
                   ("another user's link in a sticky folder", f"{named}/sticky/link",
                    f"the runs folder {named}/sticky/link/{mine} is reached through {named}/sticky/link,"
                    " a link of nobody (65534)'s"))
        # ctest writes its own logs in the build folder: a runs folder is all that is looked for there.
        everything = lambda: sorted([os.path.join(top, n) for top, dirs, files in os.walk(named) for n in dirs + files]
                                    + glob.glob(os.path.join(build, "**", "vornalt-probe-*"), recursive=True))
        for name, temp, words in unnamed:
            if "nobody" in words and as_root():
                print(f"not run: a TMPDIR through {name}: {as_root()}")
                continue
            before = everything()
            run = ctest(build, home, "leave-nothing", "-R", "real_home", tmpdir=temp)
            output = run.communicate(timeout=300)[0]
            said = f"real_home.py: {words}; nothing there is removed, and no test of this run runs"
            check(run.returncode != 0, f"a run whose TMPDIR is {name} passed", output)
            # The snapshot's line, and the compare's, the same.
            lines = [line for line in output.splitlines() if "real_home.py" in line]
            check(len(lines) == 2 and set(lines) == {said} and "Traceback" not in output,
                  f"the snapshot did not say in one line: {said}", output)
            check(everything() == before, f"a run whose TMPDIR is {name} made or removed something: "
                  + " ".join(sorted(set(everything()) ^ set(before))), output)
        shutil.rmtree(named)

        # A tree another user made 5,000 folders deep in an earlier run's test temp folder (01777,
        # for servers that drop to another user) goes with the next run, which may have 1,024 files
        # open. Before, the remover held a handle on each folder on the way and ran out of them,
        # and every later run failed "Too many open files".
        tmp = os.path.join(runs, "run-1-5", "t-deep", "tmp")
        os.makedirs(tmp)
        os.chmod(tmp, 0o1777)
        held = os.open(tmp, os.O_RDONLY | os.O_DIRECTORY)
        try:
            made = subprocess.run(([] if as_root() else NOBODY) + [sys.executable, "-c", DEEP, str(held), "5000"],
                                  pass_fds=(held,), stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        finally:
            os.close(held)
        check(made.returncode == 0, "the tree 5,000 deep was not made", made.stdout)
        following = ctest(build, home, "leave-nothing", "-R", "real_home", files=1024)
        output = following.communicate(timeout=300)[0]
        check(following.returncode == 0, "the run after a tree 5,000 deep failed", output)
        check(not os.path.lexists(os.path.join(runs, "run-1-5")), "the tree 5,000 deep stayed", output)
        if os.path.lexists(os.path.join(runs, "run-1-5")):
            remove(os.path.join(runs, "run-1-5"))

        # Root and a plain user in one build tree (the user's, where the user ran ctest first): after
        # root's run, which keeps its folder, the user's run passes, and each runs folder holds its
        # own user's runs alone.
        shared = os.path.join(root, "shared")
        if not as_root():
            for folder in (shared, os.path.join(shared, "tmp"), os.path.join(shared, "home"), os.path.join(shared, "build")):
                os.makedirs(folder)
            os.chmod(root, 0o755)
            os.chmod(os.path.join(shared, "tmp"), 0o1777)
            for folder in ("home", "build"):
                os.chown(os.path.join(shared, folder), 65534, 65534)
            subprocess.run(NOBODY + ["cmake", "-S", source, "-B", os.path.join(shared, "build"), "-G", generator],
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        reached = None if as_root() else subprocess.run(
            NOBODY + ["test", "-r", FIXTURE, "-a", "-f", os.path.join(shared, "build", "CTestTestfile.cmake")])
        if as_root() or reached.returncode != 0:
            why = as_root() or f"the user nobody cannot reach {FIXTURE} or configure {os.path.join(shared, 'build')}"
            print(f"not run: root and a plain user in one build tree: {why}")
        else:
            temp = os.path.join(shared, "tmp")
            users = ctest(os.path.join(shared, "build"), os.path.join(shared, "home"), "alone", tmpdir=temp, nobody=True)
            output = users.communicate(timeout=300)[0]
            check(users.returncode == 0, "a plain user's first run in their tree failed", output)
            roots = ctest(os.path.join(shared, "build"), home, "leave", tmpdir=temp)
            output = roots.communicate(timeout=300)[0]
            kept = glob.glob(os.path.join(temp, "vornalt-probe-0", "run-*"))
            check(roots.returncode != 0 and len(kept) == 1, "root's run did not keep its folder", output)
            users = ctest(os.path.join(shared, "build"), os.path.join(shared, "home"), "alone", tmpdir=temp, nobody=True)
            output = users.communicate(timeout=300)[0]
            check(users.returncode == 0, "a plain user's run after root's in one tree failed", output)
            nobody_runs = os.path.join(temp, "vornalt-probe-65534")
            found = os.lstat(nobody_runs) if os.path.lexists(nobody_runs) else None
            check(found is not None and found.st_uid == 65534 and stat.S_IMODE(found.st_mode) == 0o755,
                  "the plain user's runs folder is not theirs, 0755", output)
            check(glob.glob(os.path.join(temp, "vornalt-probe-0", "run-*")) == kept,
                  "root's kept run went with a plain user's run", output)
            check(all(os.lstat(r).st_uid == 0 for r in kept), "root's runs folder holds another's run", output)
            check(runs_gone(nobody_runs), "the plain user's run stayed in their runs folder", output)
        if os.path.exists(shared):
            remove(shared)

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
                    remove(temp)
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
                    remove(temp)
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
