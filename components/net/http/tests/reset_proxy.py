#!/usr/bin/env python3
"""A TCP relay that resets the client's connection part way, for the client tests.

Usage: reset_proxy.py UPSTREAM_PORT PLAN. Prints its port, then serves. PLAN is a comma-separated
list, one entry a connection in turn (the list starts again at its end): "N" relays the server's
first N bytes and then resets the client's connection (TCP RST) at once, "N+pause" relays them and
resets 300 ms later (the client has read them and waits), "N+late" holds the reset back until the
client gives up and closes (a stalled proxy), and "whole" relays everything, closing as the server
does. The client's bytes all go to the server.
"""
import socket
import struct
import sys
import threading
import time

UPSTREAM = int(sys.argv[1])
PLAN = sys.argv[2].split(",")
lock = threading.Lock()
counter = [0]


def forward_client(client, upstream):
    try:
        while True:
            data = client.recv(65536)
            if not data:
                break
            upstream.sendall(data)
    except OSError:
        pass
    try:
        upstream.shutdown(socket.SHUT_WR)
    except OSError:
        pass


def serve(client):
    with lock:
        entry = PLAN[counter[0] % len(PLAN)]
        counter[0] += 1
    upstream = socket.create_connection(("127.0.0.1", UPSTREAM))
    toServer = threading.Thread(target=forward_client, args=(client, upstream), daemon=True)
    toServer.start()
    limit = None if entry == "whole" else int(entry.split("+")[0])
    relayed = 0
    try:
        while limit is None or relayed < limit:
            data = upstream.recv(65536 if limit is None else min(65536, limit - relayed))
            if not data:
                break
            client.sendall(data)
            relayed += len(data)
        if limit is not None:
            if entry.endswith("+pause"):
                time.sleep(0.3)
            elif entry.endswith("+late"):
                toServer.join(30)
            client.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            # The close resets only once no thread reads the socket: the other one is woken first.
            client.shutdown(socket.SHUT_RD)
            toServer.join(5)
        else:
            # The server's close goes on to the client, whose own end may still carry its
            # close-notify to the server.
            client.shutdown(socket.SHUT_WR)
            toServer.join(5)
    except OSError:
        pass
    finally:
        client.close()
        upstream.close()


def main():
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    print(listener.getsockname()[1], flush=True)
    while True:
        client, _ = listener.accept()
        threading.Thread(target=serve, args=(client,), daemon=True).start()


if __name__ == "__main__":
    main()
