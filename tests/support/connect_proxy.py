#!/usr/bin/env python3
"""A CONNECT proxy for the tests: HTTP on 127.0.0.1 only, tunnels only.

Usage: connect_proxy.py [--port N] [--name HOST=ADDRESS]... [--demand-credentials] [--log FILE]

Only this proxy knows the --name hosts (portal.zelvor.test=127.0.0.1): a
client that goes around it cannot even find them. Loopback addresses are
tunnelled as they are; any other target is refused with 502, so nothing
leaves the machine. With --demand-credentials every CONNECT is answered
407. Prints the listening port on its first stdout line, then one
"tunnel HOST:PORT" line per CONNECT it accepts (also appended to --log,
flushed before the tunnel opens), and exits when stdin closes.
"""
import argparse
import socket
import socketserver
import sys
import threading

LOCK = threading.Lock()
NAMES = {}
LOOPBACK = {"127.0.0.1", "localhost", "::1"}


def record(line, log_path):
    with LOCK:
        try:
            sys.stdout.write(line + "\n")
            sys.stdout.flush()
        except OSError:
            pass  # a reader that took only the port line; the log file still has it
        if log_path:
            with open(log_path, "a") as log:
                log.write(line + "\n")


def pump(source, sink):
    try:
        while True:
            data = source.recv(65536)
            if not data:
                break
            sink.sendall(data)
    except OSError:
        pass
    finally:
        try:
            sink.shutdown(socket.SHUT_WR)
        except OSError:
            pass


class Handler(socketserver.StreamRequestHandler):
    def reply(self, status, extra=b""):
        self.wfile.write(b"HTTP/1.1 " + status + b"\r\n" + extra + b"Content-Length: 0\r\n\r\n")
        self.wfile.flush()

    def handle(self):
        request = self.rfile.readline(65537).decode("latin-1").strip()
        while self.rfile.readline(65537).strip():
            pass  # headers, none of which matter here
        parts = request.split()
        if len(parts) != 3 or parts[0] != "CONNECT":
            return self.reply(b"405 Method Not Allowed", b"Allow: CONNECT\r\n")
        if self.server.demand_credentials:
            return self.reply(b"407 Proxy Authentication Required",
                              b'Proxy-Authenticate: Basic realm="test"\r\n')
        host, _, port = parts[1].rpartition(":")
        host = host.strip("[]")
        address = NAMES.get(host.lower(), host if host in LOOPBACK else None)
        if address is None or not port.isdigit():
            return self.reply(b"502 Bad Gateway")
        try:
            upstream = socket.create_connection((address, int(port)), timeout=10)
        except OSError:
            return self.reply(b"502 Bad Gateway")
        upstream.settimeout(None)
        record("tunnel %s:%s" % (host, port), self.server.log_path)
        self.reply(b"200 Connection established")
        back = threading.Thread(target=pump, args=(upstream, self.connection), daemon=True)
        back.start()
        pump(self.connection, upstream)
        back.join()
        upstream.close()


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--name", action="append", default=[])
    parser.add_argument("--demand-credentials", action="store_true")
    parser.add_argument("--log", default="")
    args = parser.parse_args()
    for entry in args.name:
        name, _, address = entry.partition("=")
        NAMES[name.lower()] = address
    server = Server(("127.0.0.1", args.port), Handler)
    server.demand_credentials = args.demand_credentials
    server.log_path = args.log
    threading.Thread(target=server.serve_forever, daemon=True).start()
    record(str(server.server_address[1]), "")
    sys.stdin.read()


if __name__ == "__main__":
    main()
