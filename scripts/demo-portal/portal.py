#!/usr/bin/env python3
"""The demo portal: a small dealer portal over HTTPS on 127.0.0.1 only.

It makes its own throw-away CA and a server certificate for 127.0.0.1,
localhost and portal.zelvor.test (a name the tests reach only through their
proxy) in STATE_DIR (ca.pem is what the client trusts through
ZELVOR_EXTRA_CA_FILE), then serves ROOT. The same server is the other origin
too: https://localhost:PORT/ is a different origin from https://127.0.0.1:PORT/.

Usage: portal.py [--port N] [--root DIR] [--state-dir DIR] [--update-dir DIR] [--say-requests]
                 [--exit-on-stdin-eof]
Prints "listening https://127.0.0.1:PORT/" as its first stdout line, then one
"beacon QUERY" line per request to /beacon?QUERY and one "update-check PATH"
line per request to the update endpoint (and "update-download PATH" per
package download). With --say-requests every request is first announced as
"request PATH" (the start-up bench times the page's request by it).

Routes besides the files under ROOT (a folder answers with its index.html):
  /beacon?...   204; the page says what happened (loaded, painted, ...)
  /soft/T/A/V   the update endpoint: 204 (nothing newer), or with --update-dir
                (a folder made by demo_update.py) the release described there,
                in the single form (any target and architecture), to a client
                whose version V is older
  /updates/...  the package of that release
  /__log        every request so far, as JSON (path, host, cookie header)
A page under /dealer/ also gets a persistent visit-counter cookie.
"""
import argparse
import http.server
import json
import mimetypes
import os
import re
import shutil
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
LOG = []
LOG_LOCK = threading.Lock()
OUT_LOCK = threading.Lock()


def say(line):
    with OUT_LOCK:
        sys.stdout.write(line + "\n")
        sys.stdout.flush()


SERVER_NAMES = "IP:127.0.0.1,DNS:localhost,DNS:portal.zelvor.test"


def make_certificates(state_dir):
    """CA and server certificate, made once per state folder.

    They are made in a folder of their own and renamed into place, so servers
    started at the same time over one state folder all end up with one CA.
    """
    names = ("ca.pem", "server.pem", "server.key")
    if all(os.path.exists(os.path.join(state_dir, n)) for n in names):
        names_file = os.path.join(state_dir, "names")
        same_names = False
        if os.path.exists(names_file):
            with open(names_file) as f:
                same_names = f.read() == SERVER_NAMES
        # The certificates last 30 days; an older state folder, or one made
        # for other names, is made afresh.
        if same_names and time.time() - os.path.getmtime(os.path.join(state_dir, "server.pem")) < 20 * 86400:
            return tuple(os.path.join(state_dir, n) for n in names)
        shutil.rmtree(state_dir, ignore_errors=True)
    parent = os.path.dirname(os.path.abspath(state_dir))
    os.makedirs(parent, exist_ok=True)
    work = tempfile.mkdtemp(prefix=".portal-ca-", dir=parent)

    def openssl(*args):
        subprocess.run(["openssl", *args], check=True, cwd=work,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
            "-keyout", "ca.key", "-out", "ca.pem", "-days", "30", "-subj", "/CN=Zelvor demo portal CA",
            "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    openssl("req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
            "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1")
    with open(os.path.join(work, "server.ext"), "w") as ext:
        ext.write("subjectAltName=" + SERVER_NAMES + "\nbasicConstraints=CA:FALSE\n"
                  "keyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n")
    openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
            "-out", "server.pem", "-days", "30", "-extfile", "server.ext")
    with open(os.path.join(work, "names"), "w") as f:
        f.write(SERVER_NAMES)
    if os.path.isdir(state_dir) and not os.listdir(state_dir):
        os.rmdir(state_dir)
    try:
        os.rename(work, state_dir)
    except OSError:
        shutil.rmtree(work, ignore_errors=True)  # another server got there first: use its CA
    return tuple(os.path.join(state_dir, n) for n in names)


def version_key(text):
    """(major, minor, patch) of a version text, or None; pre-releases count as their release."""
    match = re.match(r"v*(\d+)\.(\d+)\.(\d+)", text)
    return tuple(int(n) for n in match.groups()) if match else None


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    root = os.path.join(HERE, "site")
    update_dir = None
    say_requests = False

    def log_message(self, *args):
        pass

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        cookie = self.headers.get("Cookie", "")
        if self.say_requests:
            say("request " + self.path)
        with LOG_LOCK:
            LOG.append({"path": self.path, "host": self.headers.get("Host", ""), "cookie": cookie})
        if url.path == "/__log":
            with LOG_LOCK:
                body = json.dumps(LOG).encode()
            return self.reply(200, body, "application/json")
        if url.path == "/beacon":
            say("beacon " + urllib.parse.unquote(url.query))
            return self.reply(204, b"", "text/plain")
        if url.path.startswith("/soft/"):
            say("update-check " + url.path)
            return self.answer_update_check(url.path)
        if url.path.startswith("/updates/") and self.update_dir:
            return self.serve_update_package(url.path)
        return self.serve_file(url.path, cookie)

    def release(self):
        if not self.update_dir:
            return None
        with open(os.path.join(self.update_dir, "release.json"), encoding="utf-8") as f:
            return json.load(f)

    def answer_update_check(self, path):
        release = self.release()
        running = version_key(urllib.parse.unquote(path.rstrip("/").rsplit("/", 1)[-1]))
        if release is None or running is None or version_key(release["version"]) <= running:
            return self.reply(204, b"", "text/plain")
        # The package is on this server, under the name the client asked for
        # (127.0.0.1, localhost or the proxied test name).
        host = self.headers.get("Host", "")
        if host.rsplit(":", 1)[0] not in ("127.0.0.1", "localhost", "portal.zelvor.test"):
            host = "127.0.0.1:%d" % self.server.server_address[1]
        release["url"] = "https://" + host + release["url"]
        return self.reply(200, json.dumps(release, ensure_ascii=False).encode(), "application/json")

    def serve_update_package(self, path):
        release = self.release()
        if path != release["url"]:
            return self.reply(404, b"not found", "text/plain")
        with open(os.path.join(self.update_dir, os.path.basename(path)), "rb") as f:
            body = f.read()
        say("update-download " + path)
        return self.reply(200, body, "application/zip")

    def serve_file(self, path, cookie):
        relative = os.path.normpath(urllib.parse.unquote(path)).lstrip("/")
        full = os.path.realpath(os.path.join(self.root, relative))
        if not full.startswith(os.path.realpath(self.root)):
            return self.reply(404, b"not found", "text/plain")
        if os.path.isdir(full):
            if not path.endswith("/"):
                return self.reply(301, b"", "text/plain", [("Location", path + "/")])
            full = os.path.join(full, "index.html")
        if not os.path.isfile(full):
            return self.reply(404, b"not found", "text/plain")
        with open(full, "rb") as f:
            body = f.read()
        kind = mimetypes.guess_type(full)[0] or "application/octet-stream"
        if kind.startswith("text/") or kind == "application/javascript":
            kind += "; charset=utf-8"
        headers = [("Cache-Control", "no-store")]
        if path.startswith("/dealer/") and full.endswith(".html") and os.path.basename(full) == "index.html":
            visits = 0
            for part in cookie.split(";"):
                name, _, value = part.strip().partition("=")
                if name == "zelvor_visits" and value.isdigit():
                    visits = int(value)
            # Max-Age makes it a persistent cookie: it must survive a restart of the client.
            headers.append(("Set-Cookie", "zelvor_visits=%d; Max-Age=31536000; Path=/; Secure; SameSite=Lax"
                            % (visits + 1)))
        return self.reply(200, body, kind, headers)

    def reply(self, code, body, kind, headers=()):
        self.send_response(code)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        if body:
            self.wfile.write(body)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--root", default=os.path.join(HERE, "site"))
    parser.add_argument("--state-dir", default=os.path.join(HERE, "..", "..", "build", "demo", "demo-portal"))
    parser.add_argument("--update-dir", help="offer the release that demo_update.py made in this folder")
    parser.add_argument("--say-requests", action="store_true")
    parser.add_argument("--exit-on-stdin-eof", action="store_true")
    args = parser.parse_args()

    ca, cert, key = make_certificates(os.path.abspath(args.state_dir))
    Handler.root = os.path.abspath(args.root)
    if args.update_dir:
        Handler.update_dir = os.path.abspath(args.update_dir)
    Handler.say_requests = args.say_requests
    server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    # The handshake happens in each request's own thread: done on accept, one
    # client that connects and waits (a browser's spare connection) would stall the server.
    server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
    say("listening https://127.0.0.1:%d/" % server.server_address[1])

    if args.exit_on_stdin_eof:
        def watch():
            sys.stdin.read()
            os._exit(0)
        threading.Thread(target=watch, daemon=True).start()
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
