#!/usr/bin/env python3
# A real FTP server (Debian's python3-pyftpdlib) for the FTP client tests: anonymous with every
# permission in the folder named on the command line, MLST/MLSD, SIZE, REST, APPE and ALLO, times
# in UTC. Listens on the address given second (127.0.0.1 when none; "::1" for IPv6). Prints "port N"
# and serves until stdin closes. Every command line received is appended to <folder>.commands.
# Other users, all with password "secret" and the same folder:
#   reset      the data connection of an upload is reset after 64 KiB, with no reply;
#   room       writes fail with "No space left on device" once the folder written in would hold
#              more bytes than the number in the file <folder>.quota;
#   held       the server reads nothing of an upload while the file <folder>.hold exists;
#   doomed     the server process kills itself (SIGKILL) once an upload wrote as many bytes as the
#              number in the file <folder>.doom (start a server of its own for it).
import errno, logging, os, signal, socket, struct, sys, threading, warnings

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import DTPHandler, FTPHandler
from pyftpdlib.servers import FTPServer

logging.basicConfig(level=logging.WARNING, stream=sys.stderr)
warnings.simplefilter("ignore")  # write permission for anonymous users is what the tests want

authorizer = DummyAuthorizer()
authorizer.add_anonymous(sys.argv[1], perm="elradfmwMT")
authorizer.add_user("reset", "secret", sys.argv[1], perm="elradfmwMT")
authorizer.add_user("room", "secret", sys.argv[1], perm="elradfmwMT")
authorizer.add_user("held", "secret", sys.argv[1], perm="elradfmwMT")
authorizer.add_user("doomed", "secret", sys.argv[1], perm="elradfmwMT")
QUOTA = sys.argv[1].rstrip("/") + ".quota"
HOLD = sys.argv[1].rstrip("/") + ".hold"
DOOM = sys.argv[1].rstrip("/") + ".doom"
COMMANDS = sys.argv[1].rstrip("/") + ".commands"


class QuotaFile:
    """A file being written that fails as a full disk does once its folder is over the quota."""

    def __init__(self, raw, folder):
        self._raw, self._folder = raw, folder

    def write(self, data):
        with open(QUOTA) as f:
            quota = int(f.read().strip() or "0")
        used = 0
        for entry in os.scandir(self._folder):
            if entry.is_file(follow_symlinks=False):
                used += entry.stat().st_size
        self._raw.flush()
        if used + len(data) > quota:
            raise OSError(errno.ENOSPC, os.strerror(errno.ENOSPC))
        return self._raw.write(data)

    def __getattr__(self, name):
        return getattr(self._raw, name)


class FileSystem(AbstractedFS):
    def open(self, filename, mode):
        f = super().open(filename, mode)
        if self.cmd_channel.username == "room" and ("w" in mode or "a" in mode):
            return QuotaFile(f, os.path.dirname(filename))
        return f


class HeldDTPHandler(DTPHandler):
    """Reads nothing while the hold file exists: the upload waits in the sockets' buffers."""

    def handle_read(self):
        if os.path.exists(HOLD):
            self.del_channel()
            self.ioloop.call_later(0.02, self._look_again, _errback=self.handle_error)
            return
        super().handle_read()

    def _look_again(self):
        if self._closed:
            return
        if os.path.exists(HOLD):
            self.ioloop.call_later(0.02, self._look_again, _errback=self.handle_error)
        else:
            self.add_channel(events=self.ioloop.READ)

    handle_read_event = handle_read


class ResetDTPHandler(DTPHandler):
    """Resets the data connection of an upload once 64 KiB arrived, and says nothing of it."""

    def handle_read(self):
        super().handle_read()
        if not self._closed and self.tot_bytes_received >= 65536:
            self.socket.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            self.close()

    handle_read_event = handle_read


class DoomedDTPHandler(DTPHandler):
    """Kills the whole server once an upload wrote the bytes <folder>.doom names; what is on disk stays."""

    def handle_read(self):
        super().handle_read()
        with open(DOOM) as f:
            limit = int(f.read().strip() or "0")
        if self.file_obj is not None and self.tot_bytes_received >= limit:
            self.file_obj.flush()
            os.kill(os.getpid(), signal.SIGKILL)

    handle_read_event = handle_read


class Handler(FTPHandler):
    abstracted_fs = FileSystem

    def on_login(self, username):
        if username == "held":
            self.dtp_handler = HeldDTPHandler
        if username == "reset":
            self.dtp_handler = ResetDTPHandler
        if username == "doomed":
            self.dtp_handler = DoomedDTPHandler

    def pre_process_command(self, line, cmd, arg):
        with open(COMMANDS, "a", encoding="utf-8", errors="surrogateescape") as log:
            log.write(line + "\n")
        return super().pre_process_command(line, cmd, arg)


Handler.authorizer = authorizer
Handler.use_gmt_times = True
Handler.permit_foreign_addresses = False

server = FTPServer((sys.argv[2] if len(sys.argv) > 2 else "127.0.0.1", 0), Handler)
print("port %d" % server.address[1], flush=True)
threading.Thread(target=server.serve_forever, kwargs={"handle_exit": False}, daemon=True).start()
sys.stdin.read()
server.close_all()
