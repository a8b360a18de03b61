#!/usr/bin/env python3
"""Serves the web build folder as a phone gets it: a file with a gzip twin (name.gz, made by web-build.sh)
goes out compressed, with Content-Encoding: gzip and the original file's type, to every browser that
accepts gzip; the rest as they are. The wasm keeps application/wasm, so browsers compile it while it
downloads.
    web-serve.py FOLDER HOST PORT      (PORT 0 picks a free one; the address is printed once listening)
"""
import http.server
import os
import sys

TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".wasm": "application/wasm",
    ".data": "application/octet-stream",
    ".png": "image/png",
    ".txt": "text/plain; charset=utf-8",
    ".json": "application/json",
}


def accepts_gzip(header):
    for part in (header or "").split(","):
        name, _, params = part.strip().partition(";")
        if name.strip().lower() in ("gzip", "*"):
            q = params.strip()
            try:
                return not (q.startswith("q=") and float(q[2:] or 0) == 0)
            except ValueError:
                return True
    return False


class Handler(http.server.SimpleHTTPRequestHandler):
    def send_head(self):
        path = self.translate_path(self.path)  # stays inside the folder
        if os.path.isdir(path):
            path = os.path.join(path, "index.html")
        if not os.path.isfile(path):
            self.send_error(404)
            return None
        twin = path + ".gz"
        compressed = (accepts_gzip(self.headers.get("Accept-Encoding")) and os.path.isfile(twin)
                      and os.path.getmtime(twin) >= os.path.getmtime(path))
        body = open(twin if compressed else path, "rb")
        self.send_response(200)
        self.send_header("Content-Type", TYPES.get(os.path.splitext(path)[1], "application/octet-stream"))
        if compressed:
            self.send_header("Content-Encoding", "gzip")
        self.send_header("Content-Length", str(os.fstat(body.fileno()).st_size))
        self.send_header("Vary", "Accept-Encoding")
        # A rebuilt game is picked up at the next load.
        self.send_header("Cache-Control", "no-cache")
        self.end_headers()
        return body


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    folder, host, port = sys.argv[1], sys.argv[2], int(sys.argv[3])
    handler = lambda *args: Handler(*args, directory=folder)
    server = http.server.ThreadingHTTPServer((host, port), handler)
    print(f"web-serve: http://127.0.0.1:{server.server_address[1]}/", flush=True)
    if host == "0.0.0.0":
        for address in os.popen("hostname -I 2>/dev/null").read().split():
            print(f"web-serve: on the network: http://{address}:{server.server_address[1]}/", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
