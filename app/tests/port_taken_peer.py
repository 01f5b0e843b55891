#!/usr/bin/env python3
"""ftp_vsftpd_peer.py on a busy machine: its first pick is PORT, another server binds that port
after the pick and greets there as an FTP server does, and vsftpd takes a second to start, so it is
yet to find the port taken when the peer first looks.

usage: port_taken_peer.py HOME PORT
"""
import os, random, runpy, socket, subprocess, sys, threading

home, taken = sys.argv[1], int(sys.argv[2])
script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "ftp_vsftpd_peer.py")

picks = [taken]
pick = random.randint
random.randint = lambda low, high: picks.pop() if picks else pick(low, high)

other = socket.socket()


def greet():
    while True:
        connection, _ = other.accept()
        with connection:
            connection.sendall(b"220 another server\r\n")


start = subprocess.Popen


def slow_start(args, **options):
    if other.getsockname()[1] == 0:
        other.bind(("127.0.0.1", taken))
        other.listen(8)
        threading.Thread(target=greet, daemon=True).start()
    return start(["/bin/sh", "-c", 'sleep 1; exec "$@"', "sh", *args], **options)


subprocess.Popen = slow_start
sys.argv = [script, home]
runpy.run_path(script, run_name="__main__")
