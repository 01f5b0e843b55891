#!/usr/bin/env python3
"""An FTP server (Debian's python3-pyftpdlib) on 127.0.0.1 for the program's upload tests.

usage: ftp_peer.py HOME [BYTES_PER_SECOND]. User "uploader", password "secret", every right in
HOME. Names are read as UTF-8 the way pyftpdlib does by default: a byte that is no UTF-8 becomes
U+FFFD. With BYTES_PER_SECOND, uploads are read no faster than that, so that a test can stop one
part way. Prints "port N" and serves until stdin closes.
"""
import logging, sys, threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer

logging.basicConfig(level=logging.WARNING, stream=sys.stderr)
authorizer = DummyAuthorizer()
authorizer.add_user("uploader", "secret", sys.argv[1], perm="elradfmwMT")


class Handler(FTPHandler):
    pass


Handler.authorizer = authorizer
Handler.masquerade_address = "127.0.0.1"
Handler.auth_failed_timeout = 0.05
if len(sys.argv) > 2:
    class Slow(ThrottledDTPHandler):
        pass

    Slow.read_limit = int(sys.argv[2])
    Handler.dtp_handler = Slow

server = FTPServer(("127.0.0.1", 0), Handler)
print("port %d" % server.address[1], flush=True)
threading.Thread(target=server.serve_forever, kwargs={"timeout": 0.2, "handle_exit": False}, daemon=True).start()
sys.stdin.read()
server.close_all()
