#!/usr/bin/env python3
# A scripted FTP server for the FTP client tests. Prints "port N", serves one session at a time
# until stdin closes. Each session reads the script file named on the command line, a JSON object:
#   "greeting": raw bytes of the greeting (may hold several replies),
#   "greetings": a list of greetings, one per session in order (the last one repeats),
#   "replies":  {VERB: [raw reply, ...]} used in order (the last one repeats),
#   "listing":  body sent on the data connection of LIST or MLSD,
#   "listings": {VERB or full command: body} for bodies that depend on the command,
#   A reply "CLOSE" ends the control connection instead, "RESET" resets it; "{pause N}" in a reply
#   holds the rest of it back N seconds; a reply that ends in "{close}" is sent, and then the
#   control connection is closed ("{reset}": reset; "{notify}": over TLS the close-notify goes
#   first). Such a reply opens no data connection, nor does one whose last line is not a 150.
#   "final":    reply after a transfer ("CLOSE" drops the connection instead); a list gives one for
#               each upload in order (the last repeats),
#   "finals":   replies after a session's uploads in order, in place of "final" (the last repeats),
#   "tls":      {"cert": PEM, "key": PEM}: "AUTH TLS" is answered 234 and the control connection
#               turns TLS; after "PROT P" every data connection is TLS too.
#   "take":     an upload is read up to this many bytes, then "cut" acts (and "HELD <n>" is logged
#               with the bytes read, after the data connection ended); a list gives one for each
#               upload of the session in order (the last repeats; null reads the whole upload).
#               An upload the client ended in order before that many bytes is closed in order,
#               else "cut" says how it ends:
#   "cut":      "reset" the data connection is reset (the default), then "final" is sent;
#               "stall" nothing more is read until the client ends the data connection, then
#               everything that reached this side is read (and held) before "final";
#               "kill"  the peer process kills itself (SIGKILL) once "HELD <n>" is logged.
#   "refuse":   a list of replies, one for each upload in order (the last repeats): one that is not
#               null refuses the upload's data connection as it opens (after its TLS handshake when
#               protected; before it with "refuse_early"): the connection is reset unread, and the
#               reply is sent.
#   "pace":     an upload is read at about this many bytes a second,
#   "rcvbuf":   the data connection's receive buffer (SO_RCVBUF), so that a peer that reads nothing
#               leaves the client's last bytes waiting in its own socket,
#   "late":     seconds the final reply of a session's first upload is held back (the next command
#               waits unread meanwhile); with "late_upload": n, that of its n-th upload instead,
#   "drip":     {"line": raw line, "every": seconds, "count": n}: after the greeting, that line
#               is sent every so often, n times, and then nothing (a reply that never ends);
#               with "after": VERB, after the reply to that command instead.
# "{pasv}" in a reply becomes the numbers of a fresh data listener ("{pasvx}" the same port with a
# foreign host). A PORT command makes the next transfer connect to the client instead. Every
# command line received is appended to the script file's name + ".log", and after it an upload's
# data as "DATA <bytes>" when it is short. Sessions are counted in the name + ".sessions".
import json, os, re, select, signal, socket, ssl, struct, sys, threading, time

script_path = sys.argv[1]
count_lock = threading.Lock()


def session_number():
    with count_lock:
        try:
            with open(script_path + ".sessions") as f:
                n = len(f.read())
        except OSError:
            n = 0
        with open(script_path + ".sessions", "a") as f:
            f.write("x")
    return n


def pick(items, n):
    return items[min(n, len(items) - 1)]


def wait_for_end(d):
    # Reads nothing: only the client's close or reset ends the wait.
    poller = select.poll()
    poller.register(d.fileno(), select.POLLRDHUP | select.POLLHUP | select.POLLERR)
    while not poller.poll(1000):
        pass


def read_what_came(d):
    # Every byte that reached this side counts as held, up to the end the client made.
    n = 0
    try:
        while True:
            chunk = d.recv(65536)
            if not chunk:
                break
            n += len(chunk)
    except (OSError, ssl.SSLError):
        pass
    return n


def send_reply(conn, reply):
    parts = re.split(r"\{pause ([0-9.]+)\}", reply)
    for i, part in enumerate(parts):
        if i % 2:
            time.sleep(float(part))
        elif part:
            conn.sendall(part.encode("latin-1"))


END_MARKS = ("{close}", "{reset}", "{notify}")


def opens_data(reply):
    if reply.endswith(END_MARKS):
        return False
    lines = [l for l in re.sub(r"\{pause [0-9.]+\}", "", reply).split("\r\n") if l]
    return bool(lines) and lines[-1].startswith("150")


def end_control(conn, mark):
    if mark == "{reset}":
        conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    elif mark == "{notify}" and isinstance(conn, ssl.SSLSocket):
        # The close-notify goes; the client's answer is not waited for long.
        conn.settimeout(0.5)
        try:
            conn = conn.unwrap()
        except (ssl.SSLError, OSError):
            pass
    conn.close()


def serve(conn):
    with open(script_path) as f:
        script = json.load(f)
    number = session_number()
    log = open(script_path + ".log", "a")
    replies = {k: list(v) for k, v in script.get("replies", {}).items()}
    data_listener = None
    active_target = None
    protect = False
    uploads = 0
    context = None
    if "tls" in script:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(script["tls"]["cert"], script["tls"]["key"])
    rfile = conn.makefile("rb")
    greeting = pick(script["greetings"], number) if "greetings" in script else script.get("greeting", "220 ready\r\n")
    conn.sendall(greeting.encode("latin-1"))
    drip = script.get("drip")

    def dripping():
        for _ in range(drip["count"]):
            time.sleep(drip["every"])
            try:
                conn.sendall(drip["line"].encode("latin-1"))
            except OSError:
                break

    if drip and "after" not in drip:
        dripping()
    try:
        while True:
            line = rfile.readline()
            if not line:
                break
            text = line.decode("latin-1").rstrip("\r\n")
            log.write(text + "\n"); log.flush()
            verb = text.split(" ", 1)[0].upper()
            queue = replies.get(verb)
            if queue:
                reply = queue.pop(0) if len(queue) > 1 else queue[0]
            else:
                reply = {"QUIT": "221 bye\r\n", "TYPE": "200 ok\r\n", "NOOP": "200 ok\r\n", "PORT": "200 ok\r\n",
                         "PBSZ": "200 ok\r\n", "PROT": "200 ok\r\n"}.get(verb, "502 no\r\n")
            if verb == "PORT" and reply.startswith("2"):
                n = [int(x) for x in text[5:].split(",")]
                active_target = ("%d.%d.%d.%d" % tuple(n[:4]), n[4] * 256 + n[5])
            if verb == "PROT":
                protect = text.upper() == "PROT P" and context is not None
            if "{pasv}" in reply or "{pasvx}" in reply:
                data_listener = socket.socket()
                if "rcvbuf" in script:
                    data_listener.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, script["rcvbuf"])
                data_listener.bind(("127.0.0.1", 0))
                data_listener.listen(1)
                p = data_listener.getsockname()[1]
                reply = reply.replace("{pasv}", "127,0,0,1,%d,%d" % (p // 256, p % 256))
                reply = reply.replace("{pasvx}", "10,255,255,1,%d,%d" % (p // 256, p % 256))
                active_target = None
            if verb in ("LIST", "MLSD", "STOR", "APPE") and opens_data(reply) and (
                    data_listener is not None or active_target is not None):
                send_reply(conn, reply)
                if data_listener is not None:
                    d, _ = data_listener.accept()
                    data_listener.close()
                    data_listener = None
                else:
                    d = socket.create_connection(active_target)
                    active_target = None
                refusing = verb in ("STOR", "APPE") and pick(script.get("refuse", [None]), uploads)
                if protect and not (refusing and script.get("refuse_early")):
                    d = context.wrap_socket(d, server_side=True)
                if refusing:
                    d.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                    d.close()
                    log.write("REFUSED\n"); log.flush()
                    conn.sendall(pick(script["refuse"], uploads).encode("latin-1"))
                    uploads += 1
                    continue
                if verb in ("STOR", "APPE"):
                    received = b""
                    take = script.get("take")
                    if isinstance(take, list):
                        take = pick(take, uploads)
                    pace = script.get("pace")
                    began = time.monotonic()
                    ended = False
                    while take is None or len(received) < take:
                        try:
                            chunk = d.recv(65536 if take is None else min(65536, take - len(received)))
                        except (OSError, ssl.SSLError):
                            break
                        if not chunk:
                            ended = True
                            break
                        received += chunk
                        if pace:
                            time.sleep(max(0.0, began + len(received) / pace - time.monotonic()))
                    if take is not None:
                        held = len(received)
                        cut = "none" if ended else script.get("cut", "reset")
                        if cut == "stall":
                            wait_for_end(d)
                            held += read_what_came(d)
                        log.write("HELD %d\n" % held); log.flush()
                        if cut == "kill":
                            os.kill(os.getpid(), signal.SIGKILL)
                        if cut != "none":
                            d.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                    elif len(received) <= 64:
                        log.write("DATA " + received.decode("latin-1") + "\n"); log.flush()
                else:
                    bodies = script.get("listings", {})
                    body = bodies.get(text, bodies.get(verb, script.get("listing", "")))
                    d.sendall(body.encode("utf-8"))
                    if protect:
                        try:
                            d = d.unwrap()
                        except (ssl.SSLError, OSError):
                            pass
                d.close()
                reply = script.get("final", "226 done\r\n")
                if isinstance(reply, list):
                    reply = pick(reply, uploads)
                if verb in ("STOR", "APPE"):
                    if "finals" in script:
                        reply = pick(script["finals"], uploads)
                    uploads += 1
                    if uploads == script.get("late_upload", 1) and script.get("late"):
                        time.sleep(script["late"])
            if reply == "":
                continue
            if reply == "CLOSE":
                break
            if reply == "RESET":
                conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                break
            mark = next((m for m in END_MARKS if reply.endswith(m)), None)
            if mark:
                send_reply(conn, reply[: -len(mark)])
                end_control(conn, mark)
                return
            send_reply(conn, reply)
            if drip and drip.get("after") == verb:
                dripping()
            if verb == "AUTH" and reply.startswith("234") and context is not None:
                conn = context.wrap_socket(conn, server_side=True)
                rfile = conn.makefile("rb")
            if verb == "QUIT":
                break
    except (OSError, ssl.SSLError, ValueError):
        pass
    conn.close()


def main():
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("127.0.0.1", 0))
    s.listen(8)
    print("port %d" % s.getsockname()[1], flush=True)
    def accept_loop():
        while True:
            c, _ = s.accept()
            threading.Thread(target=serve, args=(c,), daemon=True).start()
    threading.Thread(target=accept_loop, daemon=True).start()
    sys.stdin.read()

main()
