#!/usr/bin/env python3
"""An RFC 3161 time-stamping service on loopback for the signing test: each
POSTed time-stamp query is answered by `openssl ts -reply` with the TSA
certificate and key given. Prints its port on the first line, then serves
until standard input closes.
    timestamp_server.py TSA_CONFIG WORK_FOLDER"""
import http.server
import os
import subprocess
import sys
import tempfile
import threading

config, work = sys.argv[1:]


class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        query = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        with tempfile.TemporaryDirectory(dir=work) as folder:
            with open(os.path.join(folder, "query.tsq"), "wb") as out:
                out.write(query)
            answer = subprocess.run(
                ["openssl", "ts", "-reply", "-config", config, "-queryfile", "query.tsq", "-out", "reply.tsr"],
                cwd=folder, capture_output=True)
            if answer.returncode != 0:
                sys.stderr.write(answer.stderr.decode(errors="replace"))
                self.send_error(500)
                return
            reply = open(os.path.join(folder, "reply.tsr"), "rb").read()
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)

    def log_message(self, format, *args):
        sys.stderr.write(format % args + "\n")


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
threading.Thread(target=server.serve_forever, daemon=True).start()
sys.stdin.read()
server.shutdown()
