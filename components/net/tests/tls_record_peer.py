#!/usr/bin/env python3
"""TLS 1.3 server that tells the client how its data was cut into records (Python's ssl module over
OpenSSL, fed one whole record at a time through a memory BIO, so each record's plain bytes are
known).

Usage: tls_record_peer.py CERT KEY. Listens on 127.0.0.1 (port picked by the system), prints
"port N", serves until stdin closes. The client's first line holds a count N; the records that
carry the next N bytes are answered with their plain sizes, one line: "16000 16000 8000" CR LF.
"""
import socket
import ssl
import struct
import sys
import threading


class Records:
    def __init__(self, raw, context):
        self.raw = raw
        self.incoming, self.outgoing = ssl.MemoryBIO(), ssl.MemoryBIO()
        self.tls = context.wrap_bio(self.incoming, self.outgoing, server_side=True)
        self.buffer = b""

    def flush(self):
        data = self.outgoing.read()
        if data:
            self.raw.sendall(data)

    def next_record(self):
        """Feeds the next whole record to the TLS object; False once the client is gone."""
        while len(self.buffer) < 5 or len(self.buffer) < 5 + struct.unpack(">H", self.buffer[3:5])[0]:
            data = self.raw.recv(65536)
            if not data:
                return False
            self.buffer += data
        end = 5 + struct.unpack(">H", self.buffer[3:5])[0]
        self.incoming.write(self.buffer[:end])
        self.buffer = self.buffer[end:]
        return True

    def handshake(self):
        while True:
            try:
                self.tls.do_handshake()
                self.flush()
                return True
            except ssl.SSLWantReadError:
                self.flush()
                if not self.next_record():
                    return False

    def read_record(self):
        """The plain bytes of the next record (empty for one that carries none); None at the end."""
        if not self.next_record():
            return None
        plain = b""
        try:
            while True:
                plain += self.tls.read(65536)
        except ssl.SSLWantReadError:
            pass
        except ssl.SSLZeroReturnError:
            return None
        self.flush()
        return plain


def serve(raw, context):
    try:
        peer = Records(raw, context)
        if not peer.handshake():
            return
        line = b""
        while not line.endswith(b"\n"):
            plain = peer.read_record()
            if plain is None:
                return
            line += plain
        wanted, sizes = int(line), []
        while sum(sizes) < wanted:
            plain = peer.read_record()
            if plain is None:
                return
            if plain:
                sizes.append(len(plain))
        peer.tls.write(b" ".join(b"%d" % n for n in sizes) + b"\r\n")
        peer.flush()
        while peer.read_record() is not None:
            pass
    except (ssl.SSLError, OSError, ValueError):
        pass
    finally:
        raw.close()


def main():
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.minimum_version = ssl.TLSVersion.TLSv1_3
    context.load_cert_chain(sys.argv[1], sys.argv[2])
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    print("port %d" % listener.getsockname()[1], flush=True)

    def loop():
        while True:
            raw, _ = listener.accept()
            threading.Thread(target=serve, args=(raw, context), daemon=True).start()

    threading.Thread(target=loop, daemon=True).start()
    sys.stdin.read()


if __name__ == "__main__":
    main()
