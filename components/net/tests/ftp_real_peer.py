#!/usr/bin/env python3
# A real FTP server (Debian's python3-pyftpdlib) for the FTP client tests: anonymous with every
# permission in the folder named on the command line (user "norename", password "secret", with
# every one but renaming), MLST/MLSD, SIZE, REST, APPE and ALLO, times
# in UTC. Listens on the address given second (127.0.0.1 when none; "::1" for IPv6). Prints "port N"
# and serves until stdin closes.
import logging, sys, threading, warnings

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

logging.basicConfig(level=logging.WARNING, stream=sys.stderr)
warnings.simplefilter("ignore")  # write permission for anonymous users is what the tests want

authorizer = DummyAuthorizer()
authorizer.add_anonymous(sys.argv[1], perm="elradfmwMT")
# May store, overwrite and delete, but not rename.
authorizer.add_user("norename", "secret", sys.argv[1], perm="eladmwMT")


class Handler(FTPHandler):
    pass


Handler.authorizer = authorizer
Handler.use_gmt_times = True
Handler.permit_foreign_addresses = False

server = FTPServer((sys.argv[2] if len(sys.argv) > 2 else "127.0.0.1", 0), Handler)
print("port %d" % server.address[1], flush=True)
threading.Thread(target=server.serve_forever, kwargs={"handle_exit": False}, daemon=True).start()
sys.stdin.read()
server.close_all()
