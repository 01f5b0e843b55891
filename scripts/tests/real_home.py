#!/usr/bin/env python3
"""Guards the machine around a test run (the CTest fixture "real_home").

  real_home.py snapshot <state-file> <temp-folder> <skip>...
      records every file under the real HOME (but the skipped folders and ~/.cache) and empties the
      temp folder the tests are given;
  real_home.py compare <state-file> <temp-folder> <skip>...
      fails, naming them, when files under HOME were added, removed or changed since the snapshot, or
      when the tests left anything in their temp folder (but what they share in its "shared"
      folder); then removes that folder and the state file.

Every test program runs with its own HOME and XDG folders, so a change here means a test or a
program it started wrote into the user's own folders.
"""
import json
import os
import shutil
import sys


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
    if len(sys.argv) < 4 or sys.argv[1] not in ("snapshot", "compare"):
        sys.exit(__doc__)
    mode, state, temp = sys.argv[1], sys.argv[2], sys.argv[3]
    home = os.path.realpath(os.environ.get("HOME") or os.path.expanduser("~"))
    skip = {os.path.realpath(p) for p in sys.argv[4:]} | {os.path.join(home, ".cache")}
    now = walk(home, skip) if os.path.isdir(home) else {}
    if mode == "snapshot":
        shutil.rmtree(temp, ignore_errors=True)
        os.makedirs(temp)
        with open(state, "w", encoding="utf-8") as f:
            json.dump(now, f)
        return 0
    with open(state, encoding="utf-8") as f:
        before = json.load(f)
    problems = []
    for path in sorted(set(before) | set(now)):
        if path not in before:
            problems.append(f"added under HOME: {path}")
        elif path not in now:
            problems.append(f"removed under HOME: {path}")
        elif before[path] != now[path]:
            problems.append(f"changed under HOME: {path}")
    if os.path.isdir(temp):
        for name in sorted(set(os.listdir(temp)) - {"shared"}):
            problems.append(f"left in the tests' temp folder: {os.path.join(temp, name)}")
    shutil.rmtree(temp, ignore_errors=True)
    os.remove(state)
    for line in problems:
        print(line)
    if problems:
        print(f"the tests did not leave {home} and {temp} as they found them")
        return 1
    print(f"nothing under {home} changed and the tests' temp folder is empty")
    return 0


if __name__ == "__main__":
    sys.exit(main())
