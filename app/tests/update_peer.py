# The update server for the tests: serves the files of the folder given as argument and appends
# every request path to "requests.log" there, and the path with its Accept and User-Agent headers
# to "headers.log". A file "<name>.redirect" answers 302 with its content, taken as it stands
# (line breaks included), as the Location. A file "<name>.cut" is sent under "Content-Length:
# 300000" and the connection dropped after its bytes. A file "<name>.length" beside "<name>" holds
# the Content-Length value sent with that file's bytes, as it stands; the connection is closed
# after them. With a certificate and key after the folder it speaks TLS. Prints its port first.
import http.server
import os
import socketserver
import ssl
import sys

root = sys.argv[1]


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        with open(os.path.join(root, "requests.log"), "a") as log:
            log.write(self.path + "\n")
        with open(os.path.join(root, "headers.log"), "a") as log:
            log.write("%s|%s|%s\n" % (self.path, self.headers.get("Accept", "-"), self.headers.get("User-Agent", "-")))
        name = os.path.join(root, self.path.lstrip("/").replace("/", "_"))
        if os.path.isfile(name + ".redirect"):
            with open(name + ".redirect", "rb") as f:
                location = f.read()
            # Written raw, so a CR the file holds stays in the header line.
            self.wfile.write(b"HTTP/1.1 302 Found\r\nLocation: " + location + b"\r\nContent-Length: 0\r\n\r\n")
            return
        if os.path.isfile(name + ".cut"):
            with open(name + ".cut", "rb") as f:
                part = f.read()
            self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Length: 300000\r\n\r\n" + part)
            self.wfile.flush()
            self.close_connection = True
            return
        if os.path.isfile(name + ".length") and os.path.isfile(name):
            with open(name + ".length", "rb") as f:
                length = f.read()
            with open(name, "rb") as f:
                body = f.read()
            self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Length: " + length + b"\r\n\r\n" + body)
            self.wfile.flush()
            self.close_connection = True
            return
        if not os.path.isfile(name):
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        with open(name, "rb") as f:
            body = f.read()
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


server = Server(("127.0.0.1", 0), Handler)
if len(sys.argv) > 3:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[2], sys.argv[3])
    server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
