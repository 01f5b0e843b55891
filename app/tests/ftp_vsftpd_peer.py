#!/usr/bin/env python3
"""Debian's vsftpd on a free loopback port, for the program's upload tests; it ends with this script.

usage: ftp_vsftpd_peer.py HOME [--max-rate BYTES_PER_SECOND] [--no-overwrite] [--disk BYTES]

Anonymous login ("anonymous", any password) with HOME as its root; uploads go into HOME/up,
names kept as their bytes (utf8_filesystem). Every command goes to HOME/../commands.log as
vsftpd logs them. --max-rate reads uploads no faster than that; --no-overwrite refuses to write
over a file (anon_other_write_enable=NO, as an anonymous drop box is set up). --disk makes
HOME/up a file system of that many bytes (a tmpfs in a mount namespace of the server's own; where
none can be mounted, no file grows past it): a full disk. Prints "port N" once the server answers,
then "root R": the path under which the test finds HOME as the server sees it. Serves until stdin
closes.
"""
import ctypes, os, random, resource, signal, socket, subprocess, sys, time

home = os.path.abspath(sys.argv[1])
max_rate = int(sys.argv[sys.argv.index("--max-rate") + 1]) if "--max-rate" in sys.argv else 0
overwrite = "--no-overwrite" not in sys.argv
folder = os.path.dirname(home)
empty = os.path.join(folder, "vsftpd-empty")
os.makedirs(os.path.join(home, "up"), exist_ok=True)
os.makedirs(empty, exist_ok=True)
os.chmod(home, 0o555)
os.chmod(os.path.join(home, "up"), 0o777)
disk = int(sys.argv[sys.argv.index("--disk") + 1]) if "--disk" in sys.argv else 0
root = ""
limit_files = None
if disk:
    libc = ctypes.CDLL(None, use_errno=True)
    CLONE_NEWNS, MS_REC, MS_PRIVATE = 0x00020000, 0x4000, 1 << 18
    up = os.path.join(home, "up").encode()
    if (libc.unshare(CLONE_NEWNS) == 0 and libc.mount(None, b"/", None, MS_REC | MS_PRIVATE, None) == 0
            and libc.mount(b"tmpfs", up, b"tmpfs", 0, ("size=%d,mode=0777" % disk).encode()) == 0):
        root = "/proc/%d/root" % os.getpid()
    else:
        def limit_files():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (disk, disk))



def server_port():
    """A free loopback port outside the range the system hands out for port 0 and outgoing
    connections, so none of those takes it before vsftpd binds it (D590)."""
    with open("/proc/sys/net/ipv4/ip_local_port_range") as f:
        low, high = map(int, f.read().split())
    first, last = (16384, low - 1) if low - 1 - 16384 >= 1000 else (high + 1, 65535)
    for _ in range(100):
        with socket.socket() as s:
            try:
                s.bind(("127.0.0.1", random.randint(first, last)))
                return s.getsockname()[1]
            except OSError:
                pass
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def listening(pid, port):
    """Whether the process holds the socket listening on 127.0.0.1:port."""
    sockets = set()
    with open("/proc/net/tcp") as f:
        for line in f.readlines()[1:]:
            fields = line.split()
            if fields[1] == "0100007F:%04X" % port and fields[3] == "0A":
                sockets.add("socket:[%s]" % fields[9])
    try:
        descriptors = os.listdir("/proc/%d/fd" % pid)
    except OSError:
        return False
    for fd in descriptors:
        try:
            if os.readlink("/proc/%d/fd/%s" % (pid, fd)) in sockets:
                return True
        except OSError:
            pass
    return False


def tied(parent=os.getpid(), libc=ctypes.CDLL(None, use_errno=True)):
    """In vsftpd before it starts: it ends with this script however this ends (D592)."""
    libc.prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG
    if os.getppid() != parent:
        os._exit(1)


for attempt in range(5):
    port = server_port()
    conf = os.path.join(folder, "vsftpd.conf")
    with open(conf, "w") as f:
        f.write("listen=YES\nlisten_address=127.0.0.1\nlisten_port=%d\nbackground=NO\n"
                "run_as_launching_user=YES\nanonymous_enable=YES\nlocal_enable=NO\nwrite_enable=YES\n"
                "anon_upload_enable=YES\nanon_mkdir_write_enable=YES\nanon_root=%s\nno_anon_password=YES\n"
                "secure_chroot_dir=%s\npasv_enable=YES\npasv_address=127.0.0.1\nport_enable=YES\n"
                "connect_from_port_20=NO\nutf8_filesystem=YES\nseccomp_sandbox=NO\nidle_session_timeout=60\n"
                "xferlog_enable=YES\nlog_ftp_protocol=YES\nvsftpd_log_file=%s\nanon_other_write_enable=%s\n"
                % (port, home, empty, os.path.join(folder, "commands.log"), "YES" if overwrite else "NO"))
        if max_rate:
            f.write("anon_max_rate=%d\n" % max_rate)
    def start_server():
        tied()
        if limit_files:
            limit_files()

    # Not this script's input: a vsftpd that fails (its port taken) sets its input non-blocking
    # before it says why, which would leave the read below that waits for its end none.
    server = subprocess.Popen(["/usr/sbin/vsftpd", conf], stdin=subprocess.DEVNULL, preexec_fn=start_server)
    for _ in range(100):
        if server.poll() is not None:
            break
        # Another server may have taken the port since it was picked and greet there while this
        # vsftpd is yet to find it taken: only a greeting on its own socket counts.
        if listening(server.pid, port):
            try:
                with socket.create_connection(("127.0.0.1", port), timeout=1) as probe:
                    if probe.recv(100).startswith(b"220"):
                        break
            except OSError:
                pass
        time.sleep(0.05)
    else:
        server.kill()
        continue
    if server.poll() is None:
        # The test may end this script with SIGTERM rather than by closing its input.
        def end(*_):
            # No wait here: the signal may come while the end below waits already.
            os.kill(server.pid, signal.SIGTERM)
            os._exit(0)

        signal.signal(signal.SIGTERM, end)
        print("port %d\nroot %s" % (port, root), flush=True)
        sys.stdin.read()
        server.terminate()
        server.wait()
        sys.exit(0)
sys.exit(1)
