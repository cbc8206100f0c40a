#!/usr/bin/env python3
"""The update server of the updater tests: HTTPS on 127.0.0.1 only.

Usage: https_server.py ROOT CERT KEY [--ports-file FILE --while-exists MARKER [--owner-pid PID]]
Prints the listening ports on its first stdout line and exits when stdin
closes. With --ports-file it writes that line to FILE instead (whole, by a
rename), followed by a third port, bound and never listening, where a
connection is refused for as long as the server runs; and it runs while
MARKER exists and the owner process lives, for an hour at most:
host_fixtures.py starts it so for test programs that cannot own it.
Files under ROOT are served by their path; the other routes act out one
server behaviour each:
  /status/CODE/...        that status (204 without a body)
  /redirect/N/REST        N redirects, then /REST
  /gzip/REST, /deflate/REST   REST encoded (only when the client offers it)
  /nolength/REST          REST without Content-Length, ended by closing
  /chunked/REST           REST without Content-Length, in chunks of 5000 bytes
  /badlength/REST         REST with a Content-Length that is not a number
  /truncated/REST         REST announced 1000 bytes longer than sent
  /shortlength/REST       REST announced 1000 bytes shorter than sent
  /stall/REST             REST announced whole, half of it sent, then silence
  /redirect-to/TARGET     a redirect to TARGET as written (any scheme)
  /loop                   a redirect to itself
  /manyheaders/N/REST     REST with N extra response headers
  /bomb/gzip/MIB, /bomb/deflate/MIB   about MIB KiB of JSON, encoded, that decodes
                          to MIB MiB of spaces (with its Content-Length)
  /endless                a JSON body that never ends, in chunks
  /announce/N             a Content-Length of N, then silence
  /__log                  every request so far, as JSON
The same routes are served over plain HTTP on a second port (the first line
is "PORT PLAIN_PORT"), the target of a redirect that would leave TLS.
"""
import gzip
import http.server
import json
import os
import socket
import ssl
import struct
import sys
import threading
import time
import zlib

ROOT, CERT, KEY = sys.argv[1], sys.argv[2], sys.argv[3]
OPTIONS = dict(zip(sys.argv[4::2], sys.argv[5::2]))
LOG = []
LOG_LOCK = threading.Lock()
BOMBS = {}
BOMBS_LOCK = threading.Lock()


def bomb(kind, mib):
    """A small encoded body that decodes to `mib` MiB of spaces: each MiB
    after a full flush compresses to the same bytes, so it is written once
    and repeated, and only the checksum runs over the whole."""
    with BOMBS_LOCK:
        if (kind, mib) not in BOMBS:
            block = b" " * (1 << 20)
            c = zlib.compressobj(9, zlib.DEFLATED, 31 if kind == "gzip" else 15)
            first = c.compress(block) + c.flush(zlib.Z_FULL_FLUSH)
            repeated = c.compress(block) + c.flush(zlib.Z_FULL_FLUSH)
            check = zlib.crc32(b"") if kind == "gzip" else zlib.adler32(b"")
            for _ in range(mib):
                check = zlib.crc32(block, check) if kind == "gzip" else zlib.adler32(block, check)
            final_block = b"\x03\x00"  # a last, empty fixed-Huffman block
            if kind == "gzip":
                trailer = struct.pack("<II", check, (mib << 20) & 0xFFFFFFFF)
            else:
                trailer = struct.pack(">I", check)
            BOMBS[(kind, mib)] = first + repeated * (mib - 1) + final_block + trailer
        return BOMBS[(kind, mib)]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        if self.path == "/__log":
            with LOG_LOCK:
                body = json.dumps(LOG).encode()
            return self.reply(200, body, "application/json")
        with LOG_LOCK:
            LOG.append({"path": self.path, "headers": [[k, v] for k, v in self.headers.items()]})
        self.route(self.path.split("?", 1)[0], [])

    def route(self, path, extra_headers):
        parts = path.lstrip("/").split("/")
        kind = parts[0]
        if kind == "status":
            code = int(parts[1])
            body = b"" if code in (204, 304) else ("status %d" % code).encode()
            return self.reply(code, body, "text/plain")
        if kind == "redirect":
            n = int(parts[1])
            rest = "/".join(parts[2:])
            target = "/redirect/%d/%s" % (n - 1, rest) if n > 0 else "/" + rest
            if n == 0:
                return self.route(target, extra_headers)
            return self.reply(302, b"", "text/plain", [("Location", target)])
        if kind == "redirect-to":
            return self.reply(302, b"", "text/plain", [("Location", path[len("/redirect-to/"):])])
        if kind == "loop":
            return self.reply(302, b"", "text/plain", [("Location", "/loop")])
        if kind == "bomb":
            return self.reply(200, bomb(parts[1], int(parts[2])), "application/json",
                              [("Content-Encoding", parts[1])])
        if kind == "endless":
            return self.endless()
        if kind == "announce":
            return self.announce(parts[1])
        if kind == "manyheaders":
            n = int(parts[1])
            headers = [("X-Extra-%d" % i, "v") for i in range(n)]
            return self.route("/" + "/".join(parts[2:]), extra_headers + headers)
        if kind in ("gzip", "deflate", "nolength", "chunked", "badlength", "truncated", "shortlength", "stall"):
            data = self.read_file("/".join(parts[1:]))
            if data is None:
                return self.reply(404, b"not found", "text/plain")
            ctype = self.content_type(parts[-1])
            if kind in ("gzip", "deflate"):
                offered = self.headers.get("Accept-Encoding", "")
                if kind not in offered:
                    return self.reply(406, b"encoding not offered", "text/plain")
                encoded = gzip.compress(data) if kind == "gzip" else zlib.compress(data)
                return self.reply(200, encoded, ctype, extra_headers + [("Content-Encoding", kind)])
            if kind == "nolength":
                return self.reply(200, data, ctype, extra_headers, length=None)
            if kind == "chunked":
                return self.reply_chunked(data, ctype)
            if kind == "badlength":
                return self.reply(200, data, ctype, extra_headers, length="twelve")
            if kind == "shortlength":
                return self.reply(200, data, ctype, extra_headers, length=str(max(0, len(data) - 1000)))
            if kind == "stall":
                return self.stall(data, ctype)
            return self.reply(200, data, ctype, extra_headers, length=str(len(data) + 1000))
        data = self.read_file(path.lstrip("/"))
        if data is None:
            return self.reply(404, b"not found", "text/plain")
        return self.reply(200, data, self.content_type(path), extra_headers)

    def read_file(self, relative):
        full = os.path.realpath(os.path.join(ROOT, relative))
        if not full.startswith(os.path.realpath(ROOT) + os.sep) or not os.path.isfile(full):
            return None
        with open(full, "rb") as f:
            return f.read()

    @staticmethod
    def content_type(name):
        if name.endswith(".json"):
            return "application/json"
        if name.endswith(".txt"):
            return "text/plain"
        return "application/octet-stream"

    def stall(self, data, ctype):
        self.send_response(200)
        self.send_header("Content-Type", ctype)
        self.send_header("Connection", "close")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.close_connection = True
        self.wfile.write(data[:len(data) // 2])
        self.wfile.flush()
        # Far longer than any read time-out a test sets; the process ends
        # with its parent anyway.
        time.sleep(600)

    def endless(self):
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Connection", "close")
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        self.close_connection = True
        piece = b"[" + b"0," * 32768
        self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
        piece = b"0," * 32768
        # Until the client leaves, which ends the write with an error.
        while True:
            self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
            self.wfile.flush()

    def announce(self, length):
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Connection", "close")
        self.send_header("Content-Length", length)
        self.end_headers()
        self.wfile.flush()
        self.close_connection = True
        # The body never comes: a client that waited for it would wait out its
        # read time-out. The process ends with its parent anyway.
        time.sleep(600)

    def reply_chunked(self, body, ctype):
        self.send_response(200)
        self.send_header("Content-Type", ctype)
        self.send_header("Connection", "close")
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        self.close_connection = True
        for start in range(0, len(body), 5000):
            piece = body[start:start + 5000]
            self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
            self.wfile.flush()
        self.wfile.write(b"0\r\n\r\n")
        self.wfile.flush()

    def reply(self, code, body, ctype, headers=(), length="auto"):
        self.send_response(code)
        self.send_header("Content-Type", ctype)
        self.send_header("Connection", "close")
        if length == "auto":
            self.send_header("Content-Length", str(len(body)))
        elif length is not None:
            self.send_header("Content-Length", length)
        for k, v in headers:
            self.send_header(k, v)
        self.end_headers()
        self.close_connection = True
        for start in range(0, len(body), 5000):
            self.wfile.write(body[start:start + 5000])
            self.wfile.flush()


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, context):
        super().__init__(("127.0.0.1", 0), Handler)
        self.context = context

    # The TLS handshake runs on the request's own thread, so a client that
    # refuses our certificate cannot stall the accept loop.
    def finish_request(self, request, client_address):
        if self.context is None:
            return super().finish_request(request, client_address)
        try:
            tls = self.context.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError):
            return
        self.RequestHandlerClass(tls, client_address, self)

    def handle_error(self, request, client_address):
        pass


def exit_when_unwanted():
    marker = OPTIONS["--while-exists"]
    owner = int(OPTIONS["--owner-pid"]) if "--owner-pid" in OPTIONS else None
    end = time.monotonic() + 3600
    while os.path.exists(marker) and time.monotonic() < end:
        if owner is not None:
            try:
                os.kill(owner, 0)
            except ProcessLookupError:
                break
            except PermissionError:
                pass
        time.sleep(0.25)
    os._exit(0)


def main():
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(CERT, KEY)
    server = Server(context)
    plain = Server(None)
    threading.Thread(target=plain.serve_forever, daemon=True).start()
    ports = "%d %d" % (server.server_address[1], plain.server_address[1])
    if "--ports-file" in OPTIONS:
        threading.Thread(target=exit_when_unwanted, daemon=True).start()
        closed = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        closed.bind(("127.0.0.1", 0))
        ports += " %d" % closed.getsockname()[1]
        partial = OPTIONS["--ports-file"] + ".part"
        with open(partial, "w") as f:
            f.write(ports + "\n")
        os.rename(partial, OPTIONS["--ports-file"])
    else:
        print(ports, flush=True)

        def exit_when_parent_leaves():
            sys.stdin.read()
            os._exit(0)

        threading.Thread(target=exit_when_parent_leaves, daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
