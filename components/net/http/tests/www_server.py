#!/usr/bin/env python3
"""openssl's test server serving FOLDER's files over TLS (HTTP/1.0, each body ended by the close).

Usage: www_server.py FOLDER CERT KEY [S_SERVER OPTIONS...]. Prints the server's port, then waits
for it; the server ends with this process.
"""
import ctypes
import os
import signal
import subprocess
import sys

folder, cert, key = sys.argv[1:4]


def tie(parent=os.getpid()):
    # PR_SET_PDEATHSIG: the server ends when this process does, however it ends; it may have
    # ended before the signal was asked for.
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGTERM)
    if os.getppid() != parent:
        os._exit(1)


server = subprocess.Popen(["openssl", "s_server", "-WWW", "-accept", "127.0.0.1:0", "-cert", cert, "-key", key]
                          + sys.argv[4:], cwd=folder, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, preexec_fn=tie)
for line in server.stdout:
    if line.startswith(b"ACCEPT"):
        print(int(line.rsplit(b":", 1)[1]), flush=True)
        break
else:
    print(0, flush=True)
    sys.exit(1)
# Its later words are read and dropped, so that it never waits on a full pipe.
for line in server.stdout:
    pass
server.wait()
