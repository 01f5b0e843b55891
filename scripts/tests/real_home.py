#!/usr/bin/env python3
"""Guards the machine around a test run (the CTest fixture "real_home").

  real_home.py snapshot <runs-folder> <skip>...
      records every file under the real HOME (but the skipped folders and ~/.cache) in the run's
      own folder, which it makes; removes the folders of runs whose ctest has ended (taking down
      first what a killed run left mounted in them), and fails, naming the folder and why, when
      one cannot go; the run's own folder is removed once its ctest ends, however it ends
      (stopped too);
  real_home.py compare <runs-folder> <skip>...
      fails, naming them, when files under HOME were added, removed or changed since the snapshot,
      when the tests left anything in the run's folder (but what they share in its "shared"
      folder) or mounted there, or when a process of the run is still up half a minute on (a server a test started
      that outlived it); a compare that fails keeps the run's folder. A test program the run
      interrupted (Ctrl-C to a ctest that goes on, as one started ignoring SIGINT does) removed its
      own folders as it ended (platform/testmain), and its servers end a moment after it.

A run is one ctest process: its folder is <runs-folder>/run-<pid>-<start time> of the nearest
ancestor process named ctest (platform/testmain finds it the same way), so two ctest runs in one
build tree (two terminals, an editor's runner) never empty each other's folder. A compare that
fails keeps the run's folder as it is, so a repeat of it (ctest --repeat) says the same, and the
folder is there to look at until a later run removes it. Otherwise the folder goes once the ctest
has ended, from a process of its own that the snapshot starts: ctest repeats a test that passed
(--repeat until-fail), and each repeat of the compare needs the snapshot; and a run stopped with
Ctrl-C, SIGTERM or SIGKILL runs no compare (its test programs end with their ctest, platform/testmain).

Every test program runs with its own HOME and XDG folders, so a change here means a test or a
program it started wrote into the user's own folders.
"""
import ctypes
import errno
import fcntl
import glob
import json
import os
import re
import resource
import select
import shutil
import signal
import stat
import sys
import tempfile
import time

STATE = "real-home.json"
KEPT = "kept-for-a-look"  # written by a compare that failed, removed by one that passed


def process(pid):
    """(name, parent, start time) of a process, None when it is gone."""
    try:
        with open(f"/proc/{pid}/stat", encoding="utf-8", errors="replace") as f:
            text = f.read()
    except OSError:
        return None
    name = text[text.find("(") + 1:text.rfind(")")]
    fields = text[text.rfind(")") + 1:].split()
    return name, int(fields[1]), fields[19]


def ctest_run():
    """"<pid>-<start time>" of the nearest ancestor named ctest, None when there is none."""
    pid = os.getppid()
    while pid > 1:
        found = process(pid)
        if found is None:
            return None
        name, parent, start = found
        if name == "ctest":
            return f"{pid}-{start}"
        pid = parent
    return None


def end_with_ctest():
    """As the test main does for a test program: SIGTERM when the ctest that started this process
    ends (stopped with SIGTERM or SIGKILL, it says nothing to its tests)."""
    run = ctest_run()
    if run is None or int(run.split("-", 1)[0]) != os.getppid():
        return
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG
    if int(run.split("-", 1)[0]) != os.getppid():
        sys.exit(2)


def keep_to_the_run():
    """For a test ctest runs (or run directly), as the test main does for a test program: it ends
    with its ctest, and its temp folder (TMPDIR, for what it starts too) is a folder of its own in
    the run's folder, held by the process started while the test runs in a child of it. Once the
    test has ended, or on a stop (Ctrl-C, SIGTERM, a closed terminal, the end of its ctest), the
    folder goes; on a stop or a crash, once everything the test started has ended (it stays below
    the holder, a ctest or a server it started in a session of its own too). Returns in the child."""
    end_with_ctest()
    runs, run = os.environ.get("VORNALT_TEST_RUNS_DIR"), ctest_run()
    base = os.path.join(runs, "run-" + run) if runs and run else tempfile.gettempdir()
    os.makedirs(base, exist_ok=True)
    folder = tempfile.mkdtemp(prefix="s-", dir=base)
    # What the test runs as another user (the demo as nobody) reaches its folders inside, as under /tmp.
    os.chmod(folder, 0o711)
    os.environ["TMPDIR"] = folder
    tempfile.tempdir = None
    hold(folder)


PR_SET_PDEATHSIG, PR_SET_CHILD_SUBREAPER = 1, 36


def hold(folder):
    """Runs the test in a child (returns there) and holds `folder` until it ends, then ends as it
    ended, or by the stop that ended it."""
    stops = [s for s in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP) if signal.getsignal(s) != signal.SIG_IGN]
    before = signal.pthread_sigmask(signal.SIG_BLOCK, stops + [signal.SIGCHLD])
    # Started with SIGCHLD ignored, the system would reap the test unseen.
    signal.signal(signal.SIGCHLD, signal.SIG_DFL)
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(PR_SET_CHILD_SUBREAPER, 1)
    holder = os.getpid()
    sys.stdout.flush()
    sys.stderr.flush()
    test = os.fork()
    if test == 0:
        libc.prctl(PR_SET_PDEATHSIG, signal.SIGKILL)
        if os.getppid() != holder:
            os._exit(2)
        signal.pthread_sigmask(signal.SIG_SETMASK, before)
        return
    status, stop = None, None
    while status is None and stop is None:
        heard = signal.sigwaitinfo(stops + [signal.SIGCHLD]).si_signo
        if heard != signal.SIGCHLD:
            stop = heard
        while status is None:
            # The test, or what it started, left to this process when its parent ended.
            try:
                pid, ended = os.waitpid(-1, os.WNOHANG)
            except ChildProcessError:
                break
            if pid == 0:
                break
            if pid == test:
                status = ended
    if stop is not None and status is None:
        os.kill(test, signal.SIGKILL)
        status = os.waitpid(test, 0)[1]
    if stop is not None or os.WIFSIGNALED(status):
        end_everything_below(holder)
    remove_tree(folder)
    if stop is None and os.WIFSIGNALED(status):
        stop = os.WTERMSIG(status)
    if stop is not None:
        # Ends by the signal, as the run ended, with no core of its own.
        resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
        if stop != signal.SIGKILL:  # whose action cannot be set, nor needs to be
            signal.signal(stop, signal.SIG_DFL)
        signal.pthread_sigmask(signal.SIG_UNBLOCK, [stop])
        os.kill(holder, stop)
        os._exit(128 + stop)
    os._exit(os.WEXITSTATUS(status) if os.WIFEXITED(status) else 2)


def end_everything_below(top, grace=10):
    """SIGTERM and SIGCONT to every process below `top` (one held stopped hears its SIGTERM only
    once it runs), SIGKILL to what is still up `grace` seconds later; returns once none runs."""
    told, killed = set(), False
    until = time.monotonic() + grace
    while True:
        children = {}
        for name in os.listdir("/proc"):
            if name.isdigit() and running((int(name), None)):
                _, parent, start = process(name) or (None, None, None)
                children.setdefault(parent, []).append((int(name), start))
        told = {found for found in told if running(found)}
        below, at = [], [top] + [p[0] for p in told]
        while at:
            for found in children.get(at.pop(), []):
                below.append(found)
                at.append(found[0])
        for found in below:
            if found not in told:
                told.add(found)
                for number in (signal.SIGKILL if killed else signal.SIGTERM, signal.SIGCONT):
                    try:
                        os.kill(found[0], number)
                    except OSError:
                        pass
        while True:
            try:
                if os.waitpid(-1, os.WNOHANG)[0] == 0:
                    break
            except ChildProcessError:
                break
        if not told:
            return
        if time.monotonic() > until:
            if killed:
                return
            killed, until = True, time.monotonic() + grace
            for found in told:
                try:
                    os.kill(found[0], signal.SIGKILL)
                except OSError:
                    pass
        time.sleep(0.02)


def running(found):
    """Whether (pid, start time) still runs: not ended, nor given to a later process (a start time
    of None: any)."""
    try:
        with open(f"/proc/{found[0]}/stat", encoding="utf-8", errors="replace") as f:
            fields = f.read().rsplit(")", 1)[1].split()
    except (OSError, IndexError):
        return False
    return fields[0] not in ("Z", "X") and found[1] in (None, fields[19])


def alive(run):
    pid, start = run.split("-", 1)
    found = process(int(pid))
    return found is not None and found[0] == "ctest" and found[2] == start


def wait_for_end(run):
    pid = int(run.split("-", 1)[0])
    try:
        handle = os.pidfd_open(pid)
    except (AttributeError, OSError):
        handle = None
    if handle is None:
        while alive(run):
            time.sleep(0.5)
        return
    # Looked at once the handle is held: a number given to a later process is not waited for.
    if alive(run):
        waiting = select.poll()
        waiting.register(handle, select.POLLIN)
        waiting.poll()
    os.close(handle)


def unescaped(field):
    """A mount point as /proc/self/mountinfo spells it (a blank, a tab, a newline and a backslash
    as three octal digits)."""
    return re.sub(rb"\\([0-7]{3})", lambda m: bytes([int(m.group(1), 8)]), field)


def mounts_under(folder):
    """The mount points at and under `folder` in this process's table, the deepest first, and of
    those as deep the last mounted first (one mounted over another)."""
    top = os.fsencode(os.path.realpath(folder))
    try:
        with open("/proc/self/mountinfo", "rb") as f:
            points = [unescaped(line.split()[4]) for line in f]
    except (OSError, IndexError):
        return []
    inside = [p for p in reversed(points) if p == top or p.startswith(top + b"/")]
    return [os.fsdecode(p) for p in sorted(inside, key=lambda p: p.count(b"/"), reverse=True)]


LOOP_CLR_FD, MNT_DETACH = 0x4C01, 2


def let_go(folder):
    """Takes down what is mounted under `folder` (a test's file system image on a loop device, left
    by a test program killed where its tests had no mount namespace of their own), each at once,
    however busy, so the folder can go; and lets go of the loop devices of files in it (those a
    mount set up go with their file system, once it is no longer used). Returns the mount points it
    could not take down, with why."""
    libc = ctypes.CDLL(None, use_errno=True)
    # The loop devices first: one whose file lies on a file system mounted in the folder reads
    # another path once that is taken down.
    inside = os.path.realpath(folder) + "/"
    devices = []
    for backing in glob.glob("/sys/block/loop*/loop/backing_file"):
        try:
            with open(backing, encoding="utf-8", errors="surrogateescape") as f:
                if f.read().rstrip("\n").startswith(inside):
                    devices.append("/dev/" + backing.split("/")[3])
        except OSError:
            continue
    failed = []
    for point in mounts_under(folder):
        if libc.umount2(os.fsencode(point), MNT_DETACH) != 0:
            error = ctypes.get_errno()
            # EINVAL: no longer a mount point (it went with one over it).
            if error != errno.EINVAL:
                failed.append(f"{point} is mounted and cannot be taken down: {os.strerror(error)}")
    for name in devices:
        try:
            device = os.open(name, os.O_RDONLY | os.O_CLOEXEC)
        except OSError:
            continue
        try:
            # One still in use is let go as its last user closes it.
            fcntl.ioctl(device, LOOP_CLR_FD)
        except OSError:
            pass
        finally:
            os.close(device)
    return failed


def ours_alone(folder):
    """Whether the folder `folder` lies in is this user's, and no one else may write there."""
    try:
        found = os.lstat(os.path.dirname(os.path.abspath(folder)))
    except OSError:
        return False
    return stat.S_ISDIR(found.st_mode) and found.st_uid == os.geteuid() and not found.st_mode & 0o022


def remove_tree(folder):
    """shutil.rmtree, also of a folder its owner may not write (a server's root kept read-only,
    left by a test program that was killed), which only root could empty as it is, and of one with
    file systems mounted in it. Returns why the folder is still there, None once it is gone."""
    # A link is no folder of ours: neither what it leads to nor what is mounted there is touched.
    if os.path.islink(folder):
        try:
            os.unlink(folder)
        except OSError as error:
            return f"{error.strerror}: {folder}"
        return None
    # Mounts are taken down only where no other user could swap the name for a link meanwhile.
    try:
        failed = let_go(folder) if ours_alone(folder) else []
    except OSError as error:
        failed = [f"{folder} cannot be looked at: {error.strerror}"]
    if failed:
        # What is still mounted is not ours to empty.
        return "; ".join(failed)
    errors = []

    def note(function, path, error):
        error = error[1] if isinstance(error, tuple) else error
        errors.append(f"{getattr(error, 'strerror', None) or error}: {path}")
    heard = {"onexc" if sys.version_info >= (3, 12) else "onerror": note}
    shutil.rmtree(folder, **heard)
    # A link is no folder of ours: what it leads to keeps its modes.
    if os.path.islink(folder) or not os.path.isdir(folder):
        return None

    def removable(path):
        try:
            mode = os.lstat(path).st_mode
            if stat.S_ISDIR(mode) and mode & stat.S_IRWXU != stat.S_IRWXU:
                os.chmod(path, stat.S_IMODE(mode) | stat.S_IRWXU)
        except OSError:
            pass
    removable(folder)
    for top, folders, _ in os.walk(folder):
        for name in folders:
            removable(os.path.join(top, name))
    errors.clear()
    shutil.rmtree(folder, **heard)
    if os.path.islink(folder) or not os.path.lexists(folder):
        return None
    return "; ".join(failed or errors[:1] or ["it is still there"])


def remove_when_ended(run, folder):
    """Removes the run's folder once its ctest has ended and the run's processes with it (a
    stopped run's servers end with their tests, a moment after), unless a compare failed, from a
    process of its own that holds nothing of the test's (ctest waits for the test's output to
    close). One such process a run: it holds a lock on the folder while it waits."""
    sys.stdout.flush()
    child = os.fork()
    if child:
        os.waitpid(child, 0)
        return
    try:
        os.setsid()
        if os.fork():
            os._exit(0)
        null = os.open(os.devnull, os.O_RDWR)
        for fd in (0, 1, 2):
            os.dup2(null, fd)
        os.closerange(3, os.sysconf("SC_OPEN_MAX"))
        lock = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
        try:
            fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except BlockingIOError:
            os._exit(0)
        wait_for_end(run)
        until = time.monotonic() + 60
        while left_running(folder) and time.monotonic() < until:
            time.sleep(0.1)
        # A test program ending as its ctest did may still be removing its own folders meanwhile.
        for _ in range(10):
            if not os.path.isdir(folder) or os.path.exists(os.path.join(folder, KEPT)):
                break
            remove_tree(folder)
            time.sleep(0.2)
    finally:
        os._exit(0)


def left_running(folder):
    """Processes of the run still up at its end (servers and peers its tests started that outlived
    them): their environment names the run's folder, as every test program's does and what it
    starts inherits, or their command line or working folder lies in it. "pid: command line" each."""
    mine, pid = {os.getpid()}, os.getppid()
    while pid > 1 and pid not in mine:
        mine.add(pid)
        found = process(pid)
        pid = found[1] if found else 1
    marker = ("VORNALT_TEST_RUN_DIR=" + folder).encode()
    inside = folder.encode() + b"/"
    left = []
    for name in os.listdir("/proc"):
        if not name.isdigit() or int(name) in mine:
            continue
        try:
            with open(f"/proc/{name}/stat", "rb") as f:
                if f.read().rsplit(b")", 1)[1].split()[0] == b"Z":
                    continue  # ended, not yet reaped
            with open(f"/proc/{name}/environ", "rb") as f:
                environment = f.read().split(b"\0")
            with open(f"/proc/{name}/cmdline", "rb") as f:
                command = f.read()
            cwd = os.readlink(f"/proc/{name}/cwd").encode()
        except (OSError, IndexError):
            continue  # gone meanwhile, or not ours to read
        if marker in environment or inside in command or (cwd + b"/").startswith(inside):
            left.append(f"{name}: " + command.replace(b"\0", b" ").decode(errors="replace").strip())
    return sorted(left, key=lambda line: int(line.split(":", 1)[0]))


def earlier_runs_removed(runs, run):
    """Removes the folders of ended runs (one killed with its remover, or kept for a look); returns
    a line for each that cannot go, with why."""
    stuck = []
    if os.path.isdir(runs):
        for name in sorted(os.listdir(runs)):
            if name.startswith("run-") and name != "run-" + run and not alive(name[4:]):
                why = remove_tree(os.path.join(runs, name))
                if why:
                    stuck.append(f"cannot remove {os.path.join(runs, name)}, left by an earlier run: {why}")
    return stuck


def walk(home, skip):
    found = {}
    for folder, dirs, files in os.walk(home):
        dirs[:] = [d for d in dirs if os.path.join(folder, d) not in skip]
        for name in files + [d for d in dirs if os.path.islink(os.path.join(folder, d))]:
            path = os.path.join(folder, name)
            try:
                st = os.lstat(path)
            except OSError:
                continue
            found[os.path.relpath(path, home)] = [st.st_size, st.st_mtime_ns]
        if not files and not dirs and folder != home:
            found[os.path.relpath(folder, home) + "/"] = [0, 0]
    return found


def main():
    if len(sys.argv) < 3 or sys.argv[1] not in ("snapshot", "compare"):
        sys.exit(__doc__)
    mode, runs = sys.argv[1], sys.argv[2]
    run = ctest_run()
    if run is None:
        sys.exit("real_home.py: not run by ctest (no ctest among its parents)")
    folder = os.path.join(runs, "run-" + run)
    state = os.path.join(folder, STATE)
    home = os.path.realpath(os.environ.get("HOME") or os.path.expanduser("~"))
    skip = {os.path.realpath(p) for p in sys.argv[3:]} | {os.path.join(home, ".cache"), os.path.realpath(runs)}
    now = walk(home, skip) if os.path.isdir(home) else {}
    if mode == "snapshot":
        # What cannot go yet is named by the compare, which tries again: the tests still run.
        earlier_runs_removed(runs, run)
        os.makedirs(folder, exist_ok=True)
        with open(state, "w", encoding="utf-8") as f:
            json.dump(now, f)
        remove_when_ended(run, folder)
        return 0
    try:
        with open(state, encoding="utf-8") as f:
            before = json.load(f)
    except OSError as error:
        print(f"no snapshot of HOME for this run ({error})")
        return 1
    problems = []
    for path in sorted(set(before) | set(now)):
        if path not in before:
            problems.append(f"added under HOME: {path}")
        elif path not in now:
            problems.append(f"removed under HOME: {path}")
        elif before[path] != now[path]:
            problems.append(f"changed under HOME: {path}")
    for name in sorted(set(os.listdir(folder)) - {"shared", STATE, KEPT}):
        problems.append(f"left in the tests' temp folder: {os.path.join(folder, name)}")
    for point in reversed(mounts_under(folder)):
        problems.append(f"left mounted in the tests' temp folder: {point}")
    # The servers of a test the run interrupted are told to end as it ends, and may take a moment.
    until = time.monotonic() + 30
    while left_running(folder) and time.monotonic() < until:
        time.sleep(0.1)
    for line in left_running(folder):
        problems.append(f"still running after the run's tests: {line}")
    stuck = earlier_runs_removed(runs, run)
    for line in problems + stuck:
        print(line)
    if problems:
        open(os.path.join(folder, KEPT), "w").close()
        print(f"the tests did not leave {home}, {folder} and the processes as they found them"
              f" ({folder} is kept for a look)")
        return 1
    if os.path.exists(os.path.join(folder, KEPT)):
        os.remove(os.path.join(folder, KEPT))
    print(f"nothing under {home} changed and the tests' temp folder is empty")
    remove_when_ended(run, folder)
    return 1 if stuck else 0


if __name__ == "__main__":
    sys.exit(main())
