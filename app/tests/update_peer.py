# The update server for the tests: serves the files of the folder given as argument and appends
# every request path to "requests.log" there, and the path with its Accept and User-Agent headers
# to "headers.log". A file "<name>.redirect" answers 302 with its content, taken as it stands
# (line breaks included), as the Location. Prints its port first.
import http.server
import os
import socketserver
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
print(server.server_address[1], flush=True)
server.serve_forever()
