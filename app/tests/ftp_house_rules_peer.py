#!/usr/bin/env python3
"""An FTP server (Debian's python3-pyftpdlib) on 127.0.0.1 with house rules, for the upload tests.

usage: ftp_house_rules_peer.py HOME [--keep-names] [--hold-renames GATE] [--hold-upload NAME GATE]

User "uploader", password "secret", every right in HOME. Prints "port N" and serves until stdin
closes.

--keep-names     a name the folder has already is never given up: a rename onto it or away from
                 it, an upload onto it and its deletion are refused (hidden names, those starting with ".", are
                 free), as on a host that keeps every file it was given.
--hold-renames   each RNTO first creates GATE.reached, then waits until GATE exists (the test
                 makes it) before it renames, so that a test can act while a rename is under way.
--hold-upload    an upload of NAME, or of a hidden name made from it (".NAME..."), first creates
                 GATE.reached, then waits until GATE exists before it answers, so that a test can
                 act while that upload is under way.
"""
import logging, os, sys, threading, time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

logging.basicConfig(level=logging.WARNING, stream=sys.stderr)
home = sys.argv[1]
keep_names = "--keep-names" in sys.argv
gate = sys.argv[sys.argv.index("--hold-renames") + 1] if "--hold-renames" in sys.argv else None
held_upload = sys.argv[sys.argv.index("--hold-upload") + 1 :][:2] if "--hold-upload" in sys.argv else None

authorizer = DummyAuthorizer()
authorizer.add_user("uploader", "secret", home, perm="elradfmwMT")


def kept(path):
    return keep_names and os.path.exists(path) and not os.path.basename(path).startswith(".")


def hold(at):
    open(at + ".reached", "a").close()
    while not os.path.exists(at):
        time.sleep(0.01)


class Handler(FTPHandler):
    def ftp_RNFR(self, path):
        if kept(path):
            self.respond("550 Rename refused: files here are kept.")
            return
        return FTPHandler.ftp_RNFR(self, path)

    def ftp_RNTO(self, path):
        if gate:
            hold(gate)
        if kept(path):
            self._rnfr = None
            self.respond("553 Rename refused: the name is taken.")
            return
        return FTPHandler.ftp_RNTO(self, path)

    def ftp_STOR(self, file, mode="w"):
        if held_upload:
            name = os.path.basename(file)
            if name == held_upload[0] or name.startswith("." + held_upload[0] + "."):
                hold(held_upload[1])
        if kept(file):
            self.respond("553 Overwrite refused: the name is taken.")
            return
        return FTPHandler.ftp_STOR(self, file, mode)

    def ftp_DELE(self, path):
        if kept(path):
            self.respond("550 Delete refused: files here are kept.")
            return
        return FTPHandler.ftp_DELE(self, path)


Handler.authorizer = authorizer
Handler.masquerade_address = "127.0.0.1"

server = FTPServer(("127.0.0.1", 0), Handler)
print("port %d" % server.address[1], flush=True)
threading.Thread(target=server.serve_forever, kwargs={"timeout": 0.2, "handle_exit": False}, daemon=True).start()
sys.stdin.read()
server.close_all()
