#!/usr/bin/env python3
"""An FTP server (Debian's python3-pyftpdlib) on 127.0.0.1 with house rules, for the upload tests.

usage: ftp_house_rules_peer.py HOME [--hold-at NAME BYTES GATE]... [--refuse-uploads]

User "uploader", password "secret", every right in HOME. Every command the server is given goes
to HOME/../commands.log, one line each. Data connections take at most 64 KB at a time (a small
receive buffer), so that what the client counts as taken stays close to what the server has.
Prints "port N" and serves until stdin closes.

--hold-at NAME BYTES GATE
                 once the server holds BYTES of an upload of NAME, it creates GATE.reached and
                 reads nothing more until GATE exists (the test makes it), so that a test can act
                 in the middle of that transfer; may be given more than once, for holds one after
                 another in one transfer.
--refuse-uploads every STOR is refused with a reply of several lines whose first line is the code
                 and its dash alone.
--refuse NAME    a STOR of NAME is refused before any data ("550 NAME: not accepted here.").
--end-after NAME BYTES
                 once the server holds BYTES of an upload of NAME, it ends the transfer itself:
                 the data connection is closed and the reply is 426.
--reset-confirm NAME BYTES
                 once the server holds BYTES of an upload of NAME, it resets the data connection
                 and answers 226 all the same.
--hold-confirm NAME
                 an upload of NAME is read whole, but the server never answers it; NAME.ended
                 is made once the client ended the data connection.
--drop-confirm NAME
                 an upload of NAME is read whole, and the server drops the control connection
                 instead of answering it (the file stays whole).
--hold-greeting  a connection is never greeted; --hold-cwd: CWD is never answered. A connection
                 logs "CONNECT" first.
"""
import logging, os, socket, struct, sys, threading, time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler, PassiveDTP
from pyftpdlib.servers import FTPServer

logging.basicConfig(level=logging.WARNING, stream=sys.stderr)
home = sys.argv[1]
refuse_uploads = "--refuse-uploads" in sys.argv


def option(name, count=1):
    return sys.argv[sys.argv.index(name) + 1 :][:count] if name in sys.argv else None


refused_name = (option("--refuse") or [None])[0]
holds_at = [sys.argv[i + 1 : i + 4] for i, arg in enumerate(sys.argv) if arg == "--hold-at"]
end_after = option("--end-after", 2)
reset_confirm = option("--reset-confirm", 2)
held_confirm = (option("--hold-confirm") or [None])[0]
dropped_confirm = (option("--drop-confirm") or [None])[0]
hold_greeting = "--hold-greeting" in sys.argv
hold_cwd = "--hold-cwd" in sys.argv
commands = os.path.join(os.path.dirname(os.path.abspath(home)), "commands.log")

authorizer = DummyAuthorizer()
authorizer.add_user("uploader", "secret", home, perm="elradfmwMT")


def hold(at):
    open(at + ".reached", "a").close()
    while not os.path.exists(at):
        time.sleep(0.01)


class Listener(PassiveDTP):
    def create_socket(self, family, type):
        PassiveDTP.create_socket(self, family, type)
        # Set before the connection is made, so that the window it offers stays small.
        self.socket.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 65536)


class Data(DTPHandler):
    def __init__(self, sock, cmd_channel):
        DTPHandler.__init__(self, sock, cmd_channel)
        self.holds = list(holds_at)

    def recv(self, size):
        while self.holds and self.name() == self.holds[0][0] and self.tot_bytes_received >= int(self.holds[0][1]):
            self.file_obj.flush()
            hold(self.holds.pop(0)[2])
        return DTPHandler.recv(self, size)

    def name(self):
        return os.path.basename(getattr(self.file_obj, "name", "") or "")

    def handle_read(self):
        DTPHandler.handle_read(self)
        if end_after and not self._closed and self.name() == end_after[0] and self.tot_bytes_received >= int(end_after[1]):
            self.file_obj.flush()
            self._resp = ("426 Connection closed; transfer aborted.", logging.warning)
            self.close()
        if (reset_confirm and not self._closed and self.name() == reset_confirm[0]
                and self.tot_bytes_received >= int(reset_confirm[1])):
            self.file_obj.flush()
            self.socket.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            self._resp = ("226 Transfer complete.", logging.info)
            self.close()

    handle_read_event = handle_read

    def close(self):
        if held_confirm and self.receive and self.transfer_finished and self.name() == held_confirm:
            self._resp = None
            # The client's end of the data came: the test may stop it now and find it waiting for a reply.
            open(self.file_obj.name + ".ended", "w").close()
        dropped = dropped_confirm and self.receive and self.transfer_finished and self.name() == dropped_confirm
        if dropped:
            self._resp = None
        DTPHandler.close(self)
        if dropped:
            self.cmd_channel.close()


class Handler(FTPHandler):
    def handle(self):
        with open(commands, "a") as f:
            f.write("CONNECT\n")
        if not hold_greeting:
            FTPHandler.handle(self)

    def ftp_CWD(self, path):
        if not hold_cwd:
            return FTPHandler.ftp_CWD(self, path)

    def pre_process_command(self, line, cmd, arg):
        with open(commands, "a") as f:
            f.write(line + "\n")
        return FTPHandler.pre_process_command(self, line, cmd, arg)

    def ftp_STOR(self, file, mode="w"):
        if refuse_uploads:
            self.respond("550-\r\n Uploads are closed on this host.\r\n550 Ask its owner to open them.")
            return
        if refused_name and os.path.basename(file) == refused_name:
            self.respond("550 %s: not accepted here." % refused_name)
            return
        return FTPHandler.ftp_STOR(self, file, mode)


Handler.authorizer = authorizer
Handler.masquerade_address = "127.0.0.1"
Handler.dtp_handler = Data
Handler.passive_dtp = Listener

server = FTPServer(("127.0.0.1", 0), Handler)
print("port %d" % server.address[1], flush=True)
threading.Thread(target=server.serve_forever, kwargs={"timeout": 0.2, "handle_exit": False}, daemon=True).start()
sys.stdin.read()
server.close_all()
