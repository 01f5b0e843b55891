#!/usr/bin/env python3
"""HTTP peer whose response heads never end, for the client tests.

Usage: slow_head_peer.py LOG [CERT KEY]. With a certificate and key it speaks TLS. Prints its port,
then serves. Each connection writes to LOG, as "N <line>", the request line of every request it
receives and "N (closed)" when the client closes it. The answer goes by the request's path:
  /drip-status  a status line that never ends, one byte a second for 20 s
  /drip-header  a header line that never ends, one byte a second for 20 s
  /continue     "HTTP/1.1 100 Continue" twenty times a second for 20 s
  /continue-flood  "HTTP/1.1 100 Continue" as fast as the client reads, for 20 s
  /slow-body    a 200 whose 6-byte body (Content-Length) comes a byte a second: "slowly"
  /processing   "HTTP/1.1 102 Processing" once a second for 6 s, then a 200 with the body "done"
  /continue-slowly  the same with "HTTP/1.1 100 Continue"
  /ok           a 200 with the body "ok"
"""
import socket
import ssl
import sys
import threading
import time

LOG = sys.argv[1]
lock = threading.Lock()
counter = [0]


def note(conn, text):
    with lock:
        with open(LOG, "a") as f:
            f.write("%d %s\n" % (conn, text))


class Client:
    def __init__(self, sock, conn):
        self.sock = sock
        self.conn = conn
        self.data = b""
        self.closed = False

    def take(self, timeout):
        """Reads what the client sends within timeout; notes request lines and the close."""
        if self.closed:
            time.sleep(timeout)
            return
        self.sock.settimeout(max(0.01, timeout))
        try:
            got = self.sock.recv(65536)
        except (socket.timeout, ssl.SSLWantReadError):
            return
        except OSError:
            got = b""
        if not got:
            self.closed = True
            note(self.conn, "(closed)")
            return
        self.data += got

    def request(self):
        """The next request's line, its head and a Content-Length body read; None at the close."""
        while b"\r\n\r\n" not in self.data:
            self.take(1.0)
            if self.closed:
                return None
        head, self.data = self.data.split(b"\r\n\r\n", 1)
        lines = head.decode("latin-1").split("\r\n")
        note(self.conn, lines[0])
        length = 0
        for line in lines[1:]:
            name, _, value = line.partition(":")
            if name.strip().lower() == "content-length":
                length = int(value.strip())
        while len(self.data) < length:
            self.take(1.0)
            if self.closed:
                return None
        self.data = self.data[length:]
        return lines[0]

    def send_for(self, seconds, interval, piece):
        """Sends piece every interval for seconds, hearing the client meanwhile."""
        end = time.time() + seconds
        while time.time() < end:
            try:
                self.sock.sendall(piece)
            except OSError:
                return
            until = time.time() + interval
            while time.time() < until and not self.closed:
                self.take(until - time.time())
            if self.closed:
                return


def serve(raw, context):
    with lock:
        counter[0] += 1
        conn = counter[0]
    sock = raw
    try:
        if context:
            sock = context.wrap_socket(raw, server_side=True)
        client = Client(sock, conn)
        while True:
            line = client.request()
            if line is None:
                return
            path = line.split(" ")[1]
            if path == "/drip-status":
                sock.sendall(b"HTTP/1.1 200 OK")
                client.send_for(20, 1, b"x")
            elif path == "/drip-header":
                sock.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 2\r\nX-Slow: ")
                client.send_for(20, 1, b"x")
            elif path == "/continue":
                client.send_for(20, 0.05, b"HTTP/1.1 100 Continue\r\n\r\n")
            elif path == "/continue-flood":
                client.send_for(20, 0.001, b"HTTP/1.1 100 Continue\r\n\r\n" * 1000)
            elif path in ("/processing", "/continue-slowly"):
                interim = b"102 Processing" if path == "/processing" else b"100 Continue"
                client.send_for(6, 1, b"HTTP/1.1 " + interim + b"\r\n\r\n")
                sock.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\ndone")
                continue
            elif path == "/slow-body":
                sock.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\n")
                for c in b"slowly":
                    client.send_for(1, 1, bytes([c]))
                continue
            else:
                sock.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok")
                continue
            # The head never ended: whatever the client still does is noted until it closes.
            while not client.closed:
                client.take(1.0)
            return
    except (ssl.SSLError, OSError, ValueError, IndexError):
        pass
    finally:
        sock.close()


def main():
    context = None
    if len(sys.argv) > 3:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[2], sys.argv[3])
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    print(listener.getsockname()[1], flush=True)
    while True:
        raw, _ = listener.accept()
        threading.Thread(target=serve, args=(raw, context), daemon=True).start()


if __name__ == "__main__":
    main()
