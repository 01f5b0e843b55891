#!/usr/bin/env python3
"""A scripted SMTP server on 127.0.0.1 for the delivery tests where a server must misbehave.

usage: smtp_peer.py DIR [OPTION...]. Prints "port N" once it listens and serves until stdin closes.
Every line it hears and says goes to DIR/wire.log; a message it takes to DIR/msg-N.eml.

  --refuse-ehlo     answers EHLO with "502 5.5.1 EHLO not implemented here" (HELO is taken)
  --reset-in-data   resets the connection (RST) after 20,000 bytes of the message
  --close-in-data   closes its side (FIN) after 20,000 bytes of the message
  --refuse-body     answers the message's end with "554 5.6.0 Message refused"
A recipient whose address starts with "refuse" gets "550 5.1.1 Mailbox unavailable".
"""
import os, socket, struct, sys, threading

folder, options = sys.argv[1], set(sys.argv[2:])
lock = threading.Lock()
count = [0]


def wire(text):
    with lock:
        with open(os.path.join(folder, "wire.log"), "a") as f:
            f.write(text + "\n")


def serve(c):
    f = c.makefile("rb")

    def say(text):
        wire("S: " + text)
        c.sendall((text + "\r\n").encode())

    say("220 peer ready")
    while True:
        line = f.readline()
        if not line:
            return
        command = line.decode("latin-1").rstrip("\r\n")
        wire("C: " + command)
        upper = command.upper()
        if upper.startswith("EHLO"):
            say("502 5.5.1 EHLO not implemented here" if "--refuse-ehlo" in options else "250 peer")
        elif upper.startswith("HELO"):
            say("250 peer")
        elif upper.startswith("RCPT TO:<REFUSE"):
            say("550 5.1.1 Mailbox unavailable")
        elif upper.startswith("DATA"):
            say("354 go ahead")
            if "--reset-in-data" in options or "--close-in-data" in options:
                f.read(20000)
                wire("closing in DATA")
                if "--reset-in-data" in options:
                    c.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                    return
                # Unread bytes at the close would make it a reset too.
                c.shutdown(socket.SHUT_WR)
                while f.read(65536):
                    pass
                return
            body = bytearray()
            while True:
                line = f.readline()
                if not line:
                    return
                if line == b".\r\n":
                    break
                body += line
            if "--refuse-body" in options:
                say("554 5.6.0 Message refused")
                continue
            with lock:
                count[0] += 1
                n = count[0]
            with open(os.path.join(folder, "msg-%d.eml" % n), "wb") as out:
                out.write(body)
            say("250 queued")
        elif upper == "QUIT":
            say("221 bye")
            return
        else:
            say("250 OK")


def main():
    os.makedirs(folder, exist_ok=True)
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    print("port %d" % listener.getsockname()[1], flush=True)

    def accept():
        while True:
            s, _ = listener.accept()
            threading.Thread(target=lambda s=s: (serve(s), s.close()), daemon=True).start()

    threading.Thread(target=accept, daemon=True).start()
    sys.stdin.read()


main()
