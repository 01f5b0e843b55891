#!/usr/bin/env python3
"""HTTP peer whose bodies carry neither a length nor chunks, ended in the way the path names.

Usage: cut_body_peer.py [CERT KEY]. With a certificate and key it speaks TLS. Prints its port,
then serves until it is stopped. Every answer is a status 200 head and BODY_SIZE bytes of
pattern(), then a pause (the client reads them), then, by the path:
  /close     the server's orderly close: over TLS its close-notify, then the TCP close
  /fin       the TCP close alone (over TLS: no close-notify)
  /reset     a TCP reset
  /silence   nothing for 5 s, then the close
  /pause     as /close, but the body's second half comes after 3 s of nothing
  /pause-reset  the body's first half, 3 s of nothing, then a TCP reset
"""
import socket
import ssl
import struct
import sys
import threading
import time

BODY_SIZE = 100000


def pattern(n):
    return bytes((i * 7 + i // 251) & 0xFF for i in range(n))


def serve(raw, context):
    conn = raw
    try:
        if context:
            conn = context.wrap_socket(raw, server_side=True)
        head = b""
        while b"\r\n\r\n" not in head:
            data = conn.recv(4096)
            if not data:
                return
            head += data
        path = head.split(b" ")[1].decode()
        body = pattern(BODY_SIZE)
        half = BODY_SIZE // 2 if path.startswith("/pause") else BODY_SIZE
        conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n" + body[:half])
        if path == "/pause":
            time.sleep(3)
            conn.sendall(body[half:])
            path = "/close"
        elif path == "/pause-reset":
            time.sleep(3)
            path = "/reset"
        time.sleep(0.3)
        if path == "/reset":
            conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        elif path == "/fin":
            # An SSL socket's shutdown and close send no close-notify.
            conn.shutdown(socket.SHUT_RDWR)
        elif path == "/silence":
            time.sleep(5)
        elif path == "/close" and context:
            conn = conn.unwrap()
    except (ssl.SSLError, OSError, ValueError):
        pass
    finally:
        conn.close()


def main():
    context = None
    if len(sys.argv) > 2:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[1], sys.argv[2])
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    print(listener.getsockname()[1], flush=True)
    while True:
        raw, _ = listener.accept()
        threading.Thread(target=serve, args=(raw, context), daemon=True).start()


if __name__ == "__main__":
    main()
