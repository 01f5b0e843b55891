#!/usr/bin/env python3
"""Guards the machine around a test run (the CTest fixture "real_home").

  real_home.py snapshot <runs> <skip>...
      records every file under the real HOME (but the skipped folders and ~/.cache) in the run's
      own folder, which it makes; removes the folders of runs whose ctest has ended (kept for a
      look ones too), and notes those that cannot go; the run's own folder is removed once its
      ctest ends, however it ends (stopped too);
  real_home.py compare <runs> <skip>...
      fails, naming them, when files under HOME were added, removed or changed since the snapshot,
      when the tests left anything in the run's folder (but what they share in its "shared"
      folder) or mounted there, or when a process of the run is still up half a minute on (a
      server a test started that outlived it); a compare that fails keeps the run's folder. It
      tries again to remove the folders its snapshot could not, and names each that still cannot
      go ("cannot remove <folder>, left by an earlier run: <why>"), failing the run once its tests
      have run. A test program the run interrupted (Ctrl-C to a ctest that goes on, as one started
      ignoring SIGINT does) removed its own folders as it ended (platform/testmain), and its
      servers end a moment after it.

<runs> is the name of the build tree's runs ("vornalt-<hash of the build folder>", which CMake
also gives the tests as VORNALT_TEST_RUNS). Each user has a runs folder of their own,
<TMPDIR, or /tmp when that is unset or empty>/<runs>-<user's number> (runs_folder(); the test main
computes the same), so root and a plain user share a build tree without meeting each other's
folders. The snapshot makes it (0755: servers that drop to another user reach inside) and refuses,
with one line and removing nothing there, one that is a link, another user's or writable by group
or others, or that lies in a folder another user may change: every folder on the way (and where a
link on the way leads) is root's or this user's, and sticky where group or others may write it, and
a link on the way is root's or this user's. A TMPDIR that is relative or holds "." or ".." is refused
so too: the test main names the same folder only from a path from / without them, and holds its
folders to the same rules.

A run is one ctest process: its folder is <runs folder>/run-<pid>-<start time> of the nearest
ancestor process named ctest (platform/testmain finds it the same way), so two ctest runs in one
build tree (two terminals, an editor's runner) never empty each other's folder. A compare that
fails keeps the run's folder as it is, so a repeat of it (ctest --repeat) says the same, and the
folder is there to look at until a run that starts after it: only a snapshot removes the folders
of ended runs. Otherwise the folder goes once the ctest has ended, from a process of its own that
the snapshot starts: ctest repeats a test that passed (--repeat until-fail), and each repeat of
the compare needs the snapshot; and a run stopped with Ctrl-C, SIGTERM or SIGKILL runs no compare
(its test programs end with their ctest, platform/testmain).

Removing unmounts nothing and lets go of no loop device: the tests mount only in a mount namespace
of their own (platform/testmain), which goes with them. A folder is removed through handles on
folders held open, never by its path looked up again: no link is followed at any depth (a run's
name that is a link loses the link alone), a folder its owner may not write or search is given its
owner's rwx through its handle, and a folder on another mount than its parent's (another file
system, or a bind mount of the same one) is named ("<path> is a file system mounted there, left
whole") and left whole, not emptied. A folder 64 deep is moved up into the folder being removed and
taken down from there, so a tree of any depth (another user's, in a test's 01777 temp folder) goes
with no more handles than that.

Every test program runs with its own HOME and XDG folders, so a change here means a test or a
program it started wrote into the user's own folders.
"""
import ctypes
import errno
import fcntl
import json
import os
import pwd
import re
import resource
import select
import signal
import stat
import sys
import tempfile
import time

STATE = "real-home.json"  # the snapshot, and the earlier runs' folders it could not remove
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
    name, run = os.environ.get("VORNALT_TEST_RUNS"), ctest_run()
    if name and run:
        try:
            base = runs_folder(name)
            runs = held_runs_folder(base, make=True)
        except Refused as refused:
            sys.exit(f"{os.path.basename(sys.argv[0])}: {refused}")
        base = os.path.join(base, "run-" + run)
        try:
            at = run_folder(runs, "run-" + run, make=True)
        finally:
            os.close(runs)
    else:
        base = tempfile.gettempdir()
        at = os.open(base, os.O_RDONLY | os.O_DIRECTORY | os.O_CLOEXEC)
    for _ in range(100):
        name = "s-" + os.urandom(6).hex()
        try:
            os.mkdir(name, 0o700, dir_fd=at)
            break
        except FileExistsError:
            continue
    made = os.open(name, HANDLE, dir_fd=at)
    # What the test runs as another user (the demo as nobody) reaches its folders inside, as under /tmp.
    os.fchmod(made, 0o711)
    os.close(made)
    folder = os.path.join(base, name)
    os.environ["TMPDIR"] = folder
    tempfile.tempdir = None
    hold(at, name, folder)
    os.close(at)


def run_folder(runs, name, make):
    """A handle on the run's folder `name` in the runs folder held by `runs`, made (0755) when
    `make` and it is missing."""
    if make:
        try:
            os.mkdir(name, 0o700, dir_fd=runs)
            made = os.open(name, HANDLE, dir_fd=runs)
            os.fchmod(made, 0o755)
            return made
        except FileExistsError:
            pass
    return os.open(name, HANDLE, dir_fd=runs)


PR_SET_PDEATHSIG, PR_SET_CHILD_SUBREAPER = 1, 36


def hold(at, name, folder):
    """Runs the test in a child (returns there) and holds its folder (`name` in the folder held by
    `at`, `folder` its path) until it ends, then removes it and ends as the test ended, or by the
    stop that ended it."""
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
    remove_tree(name, at, folder)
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
    pid, _, start = run.partition("-")
    if not pid.isdigit():
        return False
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
    """The mount points at and under `folder` in this process's table (a look only)."""
    top = os.fsencode(os.path.realpath(folder))
    try:
        with open("/proc/self/mountinfo", "rb") as f:
            points = [unescaped(line.split()[4]) for line in f]
    except (OSError, IndexError):
        return []
    return [os.fsdecode(p) for p in points if p == top or p.startswith(top + b"/")]


class Refused(Exception):
    """A runs folder that is not this user's alone: its one line says why."""


def why_not_from_root(variable, value):
    """Why the folder `value` (of `variable`) is refused, None when it is not: only a path from /
    with no "." or ".." names the same folder here and to the test main (a relative one names one
    below wherever each runs, a ".." after a link the folder the link's target lies in to the
    system and the link's own to a reader of the words)."""
    if value.startswith("/") and not {".", ".."} & set(value.split("/")):
        return None
    return f"{variable} {value} is not an absolute path without . or .."


def runs_folder(name=None):
    """This user's folder of runs of a build tree: `name` (VORNALT_TEST_RUNS, "vornalt-<hash of the
    build folder>") and the user's number, in TMPDIR, or the system's temp folder when that is
    unset or empty. The test main (platform/testmain) computes the same path. Raises Refused when
    TMPDIR is not a path from / without "." or ".."."""
    name = name or os.environ.get("VORNALT_TEST_RUNS")
    temp = os.environ.get("TMPDIR")
    mine = f"{name}-{os.geteuid()}"
    if not temp:
        # The system's temp folder is P_tmpdir, as the test main takes it.
        return f"/tmp/{mine}"
    why = why_not_from_root("TMPDIR", temp)
    if why:
        raise Refused(why)
    return os.path.join(temp, mine)


def user(uid):
    try:
        return f"{pwd.getpwuid(uid).pw_name} ({uid})"
    except KeyError:
        return str(uid)


HANDLE = os.O_RDONLY | os.O_DIRECTORY | os.O_NOFOLLOW | os.O_CLOEXEC
# A folder on the way, which this user may search and not read (0711).
ON_THE_WAY = os.O_PATH | os.O_DIRECTORY | os.O_NOFOLLOW | os.O_CLOEXEC


def held_runs_folder(path, make):
    """A handle on the runs folder `path`, made (0755) when `make` and it is missing. Raises Refused
    when it is a link, another user's or writable by group or others, or when it lies in a folder
    another user may change: every folder on the way (and where a link on the way leads) is root's
    or this user's, and one that group or others may write is sticky; a link on the way is followed
    only when it is root's or this user's (another user's, made in a sticky folder, would lead
    wherever they like). The test main holds its folders to the same rule."""
    me = os.geteuid()
    parts = [p for p in os.path.abspath(path).split("/") if p][:-1]
    at, shown, links = os.open("/", ON_THE_WAY), "/", 0
    try:
        while True:
            found = os.fstat(at)
            if found.st_uid not in (0, me):
                raise Refused(f"the runs folder {path} lies in {shown}, which is {user(found.st_uid)}'s")
            if found.st_mode & 0o022 and not found.st_mode & stat.S_ISVTX:
                raise Refused(f"the runs folder {path} lies in {shown}, which others may change"
                              f" (mode {stat.S_IMODE(found.st_mode):04o}, not sticky)")
            if not parts:
                break
            part = parts.pop(0)
            try:
                below = os.open(part, ON_THE_WAY, dir_fd=at)
            except OSError as error:
                try:
                    link = os.stat(part, dir_fd=at, follow_symlinks=False)
                except OSError:
                    link = None
                if link is None or not stat.S_ISLNK(link.st_mode):
                    raise Refused(f"the runs folder {path} cannot be reached: {error.strerror}: "
                                  f"{os.path.join(shown, part)}") from None
                if link.st_uid not in (0, me):
                    raise Refused(f"the runs folder {path} is reached through {os.path.join(shown, part)},"
                                  f" a link of {user(link.st_uid)}'s")
                # A link on the way (its folder checked above): where it leads is checked too.
                links += 1
                target = os.readlink(part, dir_fd=at)
                if links > 40:
                    raise Refused(f"the runs folder {path} cannot be reached: too many links") from None
                parts[:0] = [p for p in target.split("/") if p]
                if target.startswith("/"):
                    os.close(at)
                    at, shown = os.open("/", ON_THE_WAY), "/"
                continue
            os.close(at)
            at, shown = below, os.path.normpath(os.path.join(shown, part))
        name = os.path.basename(os.path.abspath(path))
        if make:
            try:
                os.mkdir(name, 0o700, dir_fd=at)
                made = os.open(name, HANDLE, dir_fd=at)
                os.fchmod(made, 0o755)  # servers that drop to another user reach inside
                os.close(made)
            except FileExistsError:
                pass
            except OSError as error:
                raise Refused(f"the runs folder {path} cannot be made: {error.strerror}") from None
        try:
            runs = os.open(name, HANDLE, dir_fd=at)
        except OSError as error:
            if error.errno in (errno.ELOOP, errno.ENOTDIR):
                kind = "a link" if stat.S_ISLNK(os.stat(name, dir_fd=at, follow_symlinks=False).st_mode) else "no folder"
                raise Refused(f"the runs folder {path} is {kind}") from None
            raise Refused(f"the runs folder {path} cannot be opened: {error.strerror}") from None
    finally:
        os.close(at)
    found = os.fstat(runs)
    why = None
    if found.st_uid != me:
        why = f"is {user(found.st_uid)}'s, not {user(me)}'s"
    elif found.st_mode & 0o022:
        why = f"may be written by others (mode {stat.S_IMODE(found.st_mode):04o})"
    if why:
        os.close(runs)
        raise Refused(f"the runs folder {path} {why}")
    return runs


def mount_id(fd):
    with open(f"/proc/self/fdinfo/{fd}", encoding="ascii") as f:
        for line in f:
            if line.startswith("mnt_id:"):
                return int(line.split()[1])
    raise OSError(errno.ENOTSUP, "no mnt_id in /proc/self/fdinfo")


# How deep the remover goes holding a handle on each folder on the way: a folder deeper still is
# moved up into the folder being removed, under a fresh name, and taken down from there in a later
# round, so a tree thousands deep (another user's, in a test's temp folder) takes no more handles
# than this. The test main's remover holds to the same.
DEEPEST = 64


class Removal:
    """One removal under way: the file system it works in, the folder being removed once it is
    open (`top`, `top_shown` its path), whether this round moved a folder up, and why what is
    still there is."""

    def __init__(self, mount):
        self.mount, self.top, self.top_shown, self.moved = mount, None, None, False
        self.mounts, self.errors = [], []


def remove_tree(name, at, shown):
    """Removes `name` in the folder held open by `at` (`shown` is its path, for what it says)
    through folder handles: it follows no link at any depth (a link goes, not what it leads to)
    and never enters another file system, nor a bind mount of the same one; such a mount is left
    whole, named. A folder its owner may not write or search (a server's root kept read-only) is
    given its owner's rwx first. Returns why it is still there, None once it is gone."""
    removal = Removal(mount_id(at))
    removed(at, name, shown, removal, 0)
    if not removal.mounts and not removal.errors:
        return None
    return "; ".join(removal.mounts + removal.errors[:1])


def removed(at, name, shown, removal, depth):
    """Removes `name` in folder `at`, `depth` folders below the one being removed, noting in
    `removal` why not."""
    try:
        held = os.open(name, os.O_PATH | os.O_DIRECTORY | os.O_NOFOLLOW | os.O_CLOEXEC, dir_fd=at)
    except FileNotFoundError:
        return
    except OSError as error:
        if error.errno not in (errno.ELOOP, errno.ENOTDIR):
            removal.errors.append(f"{error.strerror}: {shown}")
            return
        try:
            os.unlink(name, dir_fd=at)
        except FileNotFoundError:
            pass
        except OSError as error:
            removal.errors.append(f"{error.strerror}: {shown}")
        return
    folder = None
    try:
        if mount_id(held) != removal.mount:
            removal.mounts.append(f"{shown} is a file system mounted there, left whole")
            return
        mode = os.fstat(held).st_mode
        # The handle names this very folder: what /proc/self/fd gives is it, whatever its name is now.
        # Before a move too: a folder moved to another parent is written (its "..").
        if mode & stat.S_IRWXU != stat.S_IRWXU:
            try:
                os.chmod(f"/proc/self/fd/{held}", stat.S_IMODE(mode) | stat.S_IRWXU)
            except OSError:
                pass
        if depth == DEEPEST:
            moved_up(at, name, shown, removal)
            return
        folder = os.open(f"/proc/self/fd/{held}", os.O_RDONLY | os.O_DIRECTORY | os.O_CLOEXEC)
        os.close(held)
        held = None
        if depth == 0:
            removal.top, removal.top_shown = folder, shown
        # What a round moved up is taken down in the next.
        while True:
            if depth == 0:
                removal.moved = False
            with os.scandir(folder) as listing:
                entries = []
                for entry in listing:
                    try:
                        entries.append((entry.name, entry.is_dir(follow_symlinks=False)))
                    except OSError:
                        entries.append((entry.name, True))
            for inside, is_folder in entries:
                if is_folder:
                    removed(folder, inside, os.path.join(shown, inside), removal, depth + 1)
                    continue
                try:
                    os.unlink(inside, dir_fd=folder)
                except FileNotFoundError:
                    pass
                except IsADirectoryError:
                    removed(folder, inside, os.path.join(shown, inside), removal, depth + 1)
                except OSError as error:
                    removal.errors.append(f"{error.strerror}: {os.path.join(shown, inside)}")
            if depth != 0 or not removal.moved:
                break
    except OSError as error:
        removal.errors.append(f"{error.strerror}: {shown}")
        return
    finally:
        if held is not None:
            os.close(held)
        if folder is not None:
            os.close(folder)
    try:
        os.rmdir(name, dir_fd=at)
    except FileNotFoundError:
        pass
    except OSError as error:
        if not removal.mounts and not removal.errors:
            removal.errors.append(f"{error.strerror}: {shown}")


def moved_up(at, name, shown, removal):
    """Moves the folder `name` in `at` into the folder being removed, under a fresh name: the same
    file system, held on both sides, so nothing is copied and no name on the way is looked up
    again."""
    for _ in range(100):
        fresh = "deep-" + os.urandom(6).hex()
        try:
            os.rename(name, fresh, src_dir_fd=at, dst_dir_fd=removal.top)
        except OSError as error:
            if error.errno in (errno.EEXIST, errno.ENOTEMPTY, errno.ENOTDIR):
                continue
            removal.errors.append(f"{error.strerror}: {shown} (more than {DEEPEST} folders deep, to be moved up"
                                  f" into {removal.top_shown} and removed there)")
            return
        removal.moved = True
        return


def remove_when_ended(run, runs, name, folder):
    """Removes the run's folder (`name` in the runs folder held by `runs`, `folder` its path) once
    its ctest has ended and the run's processes with it (a stopped run's servers end with their
    tests, a moment after), unless a compare failed, from a process of its own that holds nothing
    of the test's (ctest waits for the test's output to close). One such process a run: it holds a
    lock on the folder while it waits."""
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
        os.dup2(runs, 3)
        runs = 3
        os.closerange(4, os.sysconf("SC_OPEN_MAX"))
        lock = os.open(name, HANDLE, dir_fd=runs)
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
            if not exists(name, runs) or exists(KEPT, lock):
                break
            remove_tree(name, runs, folder)
            time.sleep(0.2)
    finally:
        os._exit(0)


def exists(name, at):
    try:
        os.stat(name, dir_fd=at, follow_symlinks=False)
    except FileNotFoundError:
        return False
    return True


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


def ended_runs(runs, run):
    """The folders of ended runs in the runs folder held by `runs`: killed with their remover, or
    kept for a look."""
    return [name for name in sorted(os.listdir(runs))
            if name.startswith("run-") and name != "run-" + run and not alive(name[4:])]


def removed_or_why(runs, shown, names):
    """Removes those of `names` (runs' folders) still in the runs folder held by `runs` (`shown`,
    its path); returns {name: why} for each that cannot go."""
    stuck = {}
    for name in names:
        why = remove_tree(name, runs, os.path.join(shown, name))
        if why:
            stuck[name] = why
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
    mode = sys.argv[1]
    run = ctest_run()
    if run is None:
        sys.exit("real_home.py: not run by ctest (no ctest among its parents)")
    try:
        shown = runs_folder(sys.argv[2])
        runs = held_runs_folder(shown, make=mode == "snapshot")
    except Refused as refused:
        print(f"real_home.py: {refused}; nothing there is removed, and no test of this run runs")
        return 1
    name = "run-" + run
    folder = os.path.join(shown, name)
    home = os.path.realpath(os.environ.get("HOME") or os.path.expanduser("~"))
    skip = {os.path.realpath(p) for p in sys.argv[3:]} | {os.path.join(home, ".cache"), os.path.realpath(shown)}
    now = walk(home, skip) if os.path.isdir(home) else {}
    if mode == "snapshot":
        # What cannot go yet is named by the compare, which tries again: the tests still run.
        stuck = removed_or_why(runs, shown, ended_runs(runs, run))
        at = run_folder(runs, name, make=True)
        state = os.open(STATE, os.O_WRONLY | os.O_CREAT | os.O_TRUNC | os.O_NOFOLLOW | os.O_CLOEXEC, 0o644, dir_fd=at)
        with open(state, "w", encoding="utf-8") as f:
            json.dump({"home": now, "left by earlier runs": sorted(stuck)}, f)
        os.close(at)
        remove_when_ended(run, runs, name, folder)
        return 0
    try:
        at = run_folder(runs, name, make=False)
        state = os.open(STATE, os.O_RDONLY | os.O_NOFOLLOW | os.O_CLOEXEC, dir_fd=at)
        with open(state, encoding="utf-8") as f:
            snapshot = json.load(f)
        before = snapshot["home"]
    except (OSError, ValueError, KeyError, TypeError) as error:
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
    for left in sorted(set(os.listdir(at)) - {"shared", STATE, KEPT}):
        problems.append(f"left in the tests' temp folder: {os.path.join(folder, left)}")
    for point in mounts_under(folder):
        problems.append(f"left mounted in the tests' temp folder: {point}")
    # The servers of a test the run interrupted are told to end as it ends, and may take a moment.
    until = time.monotonic() + 30
    while left_running(folder) and time.monotonic() < until:
        time.sleep(0.1)
    for line in left_running(folder):
        problems.append(f"still running after the run's tests: {line}")
    # Only those the snapshot could not remove: a folder kept by a run that started after this one
    # stays for a look until a run that starts after it.
    stuck = removed_or_why(runs, shown, snapshot.get("left by earlier runs", []))
    stuck = [f"cannot remove {os.path.join(shown, left)}, left by an earlier run: {why}" for left, why in stuck.items()]
    for line in problems + stuck:
        print(line)
    if problems:
        os.close(os.open(KEPT, os.O_WRONLY | os.O_CREAT | os.O_NOFOLLOW | os.O_CLOEXEC, 0o644, dir_fd=at))
        print(f"the tests did not leave {home}, {folder} and the processes as they found them"
              f" ({folder} is kept for a look)")
        return 1
    if exists(KEPT, at):
        os.unlink(KEPT, dir_fd=at)
    print(f"nothing under {home} changed and the tests' temp folder is empty")
    remove_when_ended(run, runs, name, folder)
    return 1 if stuck else 0


if __name__ == "__main__":
    sys.exit(main())
