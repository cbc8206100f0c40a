"""Drives the Windows client under Wine from outside, as a user and the portal
see it: the loopback test portal it was built for, the client run by the
forwarding engine's run-client.sh, the page through the relay's control
connection and the window through X (xdotool, xprop).

A group's script builds a table of cases and hands it to run_cases(); each
case gets the running Client and raises CaseFailed (through check()) when it
sees something other than it expects. Cases of a table share one client start
unless they end it; a case that ends the client starts the next one itself
(Client.restart()).
"""
import argparse
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import threading
import time
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", "..", ".."))
PATIENCE = 60.0


class CaseFailed(Exception):
    pass


def check(condition, message):
    if not condition:
        raise CaseFailed(message)


def equal(actual, expected, what):
    check(actual == expected, "%s: %s, expected %s" % (what, json.dumps(actual, ensure_ascii=False),
                                                       json.dumps(expected, ensure_ascii=False)))


def wait_until(what, probe, seconds=PATIENCE, interval=0.1):
    """The first true answer of probe() within the deadline; CaseFailed after it."""
    deadline = time.monotonic() + seconds
    while True:
        answer = probe()
        if answer:
            return answer
        if time.monotonic() > deadline:
            raise CaseFailed("gave up waiting for " + what)
        time.sleep(interval)


def js(value):
    """A JavaScript literal of a JSON value."""
    return json.dumps(value, ensure_ascii=False)


class LineReader:
    """Collects a child's stdout lines on a thread of its own."""

    def __init__(self, stream):
        self.lines = []
        self._lock = threading.Lock()
        threading.Thread(target=self._read, args=(stream,), daemon=True).start()

    def _read(self, stream):
        for raw in stream:
            with self._lock:
                self.lines.append(raw.rstrip("\n"))

    def find(self, prefix, start=0):
        with self._lock:
            return next((line for line in self.lines[start:] if line.startswith(prefix)), None)

    def count(self):
        with self._lock:
            return len(self.lines)


class Portal:
    """scripts/demo-portal/portal.py over the group's site, on the port the client was built for."""

    def __init__(self, port, state_dir, site, update_dir=None):
        argv = [sys.executable, os.path.join(ROOT, "scripts", "demo-portal", "portal.py"), "--port", str(port),
                "--root", site, "--state-dir", state_dir, "--exit-on-stdin-eof"]
        if update_dir:
            argv += ["--update-dir", update_dir]
        # Its stderr (TLS alerts of the engine's first, untrusting try) to a file.
        # Beside the state folder, which the portal itself makes on its first
        # start: a path through it would not open before then.
        parent = os.path.dirname(os.path.abspath(state_dir))
        os.makedirs(parent, exist_ok=True)
        self.errors = open(os.path.join(parent, "portal-%d.err" % port), "w")
        self.process = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self.errors,
                                        text=True)
        self.out = LineReader(self.process.stdout)
        listening = wait_until("the portal on port %d" % port,
                               lambda: self.out.find("listening ") or self.process.poll() is not None, 30)
        if listening is True:
            raise RuntimeError("the portal did not start (is port %d taken?)" % port)
        self.update_dir = update_dir
        self.origin = "https://localhost:%d/" % port
        self.other_origin = "https://127.0.0.1:%d/" % port

    def stop(self):
        self.process.stdin.close()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


class Control:
    """The relay's control connection: one request at a time."""

    def __init__(self, port_file):
        port, token = open(port_file).read().split()
        self.socket = socket.create_connection(("127.0.0.1", int(port)), timeout=PATIENCE)
        self.reader = self.socket.makefile("r", encoding="utf-8")
        self.next_id = 1
        self.request("hello", token=token, role="control")

    def request(self, method, **params):
        request_id = self.next_id
        self.next_id += 1
        self.socket.sendall((json.dumps({"id": request_id, "method": method, "params": params}) + "\n").encode())
        while True:
            line = self.reader.readline()
            if not line:
                raise CaseFailed("the relay closed the control connection")
            message = json.loads(line)
            if message.get("id") != request_id:
                continue
            if "error" in message:
                raise CaseFailed("%s: %s" % (method, message["error"].get("message")))
            return message["result"]

    def close(self):
        self.socket.close()


# Settles the expression's value in the page, with a deadline of the page's
# own so that a call that never answers reads as "pending", never as a hang.
SETTLE = """(function () {
  var settled = Promise.resolve().then(function () { return (%s) }).then(
    function (v) { return { resolved: true, value: v === undefined ? null : v } },
    function (e) { return { resolved: false, value: e instanceof Error ? 'Error: ' + e.message : e } })
  var late = new Promise(function (r) { setTimeout(function () { r({ pending: true }) }, %d) })
  return Promise.race([settled, late])
})()"""


def resolved(value):
    return {"resolved": True, "value": value}


def rejected(value):
    return {"resolved": False, "value": value}


PENDING = {"pending": True}


class Client:
    """zelvor-dealer-page-GROUP.exe under Wine with the forwarding engine."""

    def __init__(self, exe, portal, work, env=None):
        self.exe = exe
        self.portal = portal
        self.work = work
        self.env = dict(os.environ, **(env or {}))
        self.process = None
        self.control = None
        self.console_seen = 0
        self.starts = 0

    def start(self):
        self.starts += 1
        # The last run's Wine server, ended by run-client.sh, must be gone
        # before this run starts one: a new start meanwhile is refused.
        subprocess.run(["wineserver", "-w"], env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60)
        self.run_dir = os.path.join(self.work, "client-%d" % self.starts)
        shutil.rmtree(self.run_dir, ignore_errors=True)  # an earlier run's
        os.makedirs(self.run_dir)
        port_file = os.path.join(self.run_dir, "relay.port")
        argv = ["bash", os.path.join(ROOT, "tests", "windows", "forwarding_engine", "run-client.sh"), self.exe,
                "--work", self.run_dir, "--port-file", port_file]
        if self.env.get("WINEPREFIX"):
            argv += ["--prefix", self.env["WINEPREFIX"]]
        self.log = open(os.path.join(self.run_dir, "run-client.log"), "w")
        self.process = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=self.log, stderr=subprocess.STDOUT,
                                        env=self.env)
        wait_until("the relay's port file", lambda: self._listening(port_file) or self.process.poll() is not None)
        check(self.process.poll() is None, "run-client.sh ended early:\n" + self.log_text())
        self.control = Control(port_file)
        self.console_seen = 0
        self.wait_for_page(self.portal.origin + "dealer/")
        self.xid = None
        return self

    @staticmethod
    def _listening(port_file):
        try:
            return len(open(port_file).read().split()) == 2
        except OSError:
            return False

    def log_text(self):
        self.log.flush()
        parts = []
        for name in ("run-client.log", "client.err", "relay.log"):
            path = os.path.join(self.run_dir, name)
            if os.path.exists(path):
                parts.append("--- %s\n%s" % (name, open(path, errors="replace").read()[-4000:]))
        return "\n".join(parts)

    def wait_for_page(self, url):
        """Waits until the top document is `url`, loaded, with the host's scripts in it."""
        def loaded():
            try:
                state = self.evaluate("[location.href, document.readyState, typeof window.__HOST_INVOKE__]")
            except CaseFailed:
                return False
            return state.get("value") == [url, "complete", "function"]
        wait_until("the page " + url, loaded)

    def evaluate(self, expression, frame=None, await_promise=False):
        params = {"expression": expression, "awaitPromise": await_promise}
        if frame:
            params["frame"] = frame
        return self.control.request("control.evaluate", **params)

    def value(self, expression, frame=None):
        answer = self.evaluate(expression, frame)
        check("exception" not in answer, "%s threw %s" % (expression, answer.get("exception")))
        return answer["value"]

    def settle(self, expression, frame=None, seconds=20):
        """{resolved, value} of the expression's promise, or PENDING after `seconds`."""
        answer = self.evaluate(SETTLE % (expression, int(seconds * 1000)), frame, await_promise=True)
        check("exception" not in answer, "%s threw %s" % (expression, answer.get("exception")))
        return answer["value"]

    def console(self):
        """The console messages since the last call."""
        messages = self.control.request("control.console", since=self.console_seen)["messages"]
        if messages:
            self.console_seen = messages[-1]["seq"]
        return messages

    def wait_for_console(self, level, starts_with, seconds=PATIENCE):
        seen = []

        def found():
            seen.extend(self.console())
            return next((m for m in seen if m["level"] == level and m["text"].startswith(starts_with)), None)
        return wait_until("a console %s starting with %r" % (level, starts_with), found, seconds)

    # --- the window ----------------------------------------------------------

    def windows_named(self, pattern):
        """The X windows of this client's process whose name matches `pattern` (a regular expression)."""
        name = os.path.basename(self.exe)
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", pattern], capture_output=True,
                               text=True).stdout.split()
        mine = []
        for xid in found:
            pid = subprocess.run(["xprop", "-id", xid, "_NET_WM_PID"], capture_output=True,
                                 text=True).stdout.rpartition(" ")[2].strip()
            try:
                if pid.isdigit() and name in open("/proc/%s/cmdline" % pid).read():
                    mine.append(xid)
            except OSError:
                continue
        return mine

    def window(self):
        """The client's main X window (found before any box of the client opens)."""
        if not self.xid:
            self.xid = wait_until("the client's X window", lambda: (self.windows_named("^ZELVOR") or [None])[0])
        return self.xid

    def wait_for_box(self, title):
        """The question box titled `title` once it is shown."""
        pattern = "^%s$" % re.escape(title)
        return wait_until("the box " + title, lambda: (self.windows_named(pattern) or [None])[0])

    def press(self, xid, key, done):
        """Presses `key` in the window `xid` until done() holds: a box Wine has
        just shown may not take the focus or the key at once. The key reaches
        Wine's active window, which without a window manager the X focus
        alone does not change: the box shown last, or the one left when it
        closes."""
        def pressed():
            if done():
                return True
            subprocess.run(["xdotool", "windowfocus", "--sync", xid], capture_output=True, timeout=10)
            subprocess.run(["xdotool", "key", key], capture_output=True, timeout=10)
            try:
                return wait_until("the key " + key, done, 3)
            except CaseFailed:
                return False
        wait_until("the window %s to take the key %s" % (xid, key), pressed)

    def gone(self, xid):
        return subprocess.run(["xprop", "-id", xid, "WM_NAME"], capture_output=True).returncode != 0

    def x(self, *argv):
        return subprocess.run(list(argv), capture_output=True, text=True, check=True).stdout

    def close_window(self, xid):
        """The close button of the X window `xid` as a window manager reports it (WM_DELETE_WINDOW)."""
        self.x(sys.executable, os.path.join(ROOT, "tests", "windows", "window", "close_request.py"), xid)

    def close_button(self):
        self.close_window(self.window())

    # --- the end -------------------------------------------------------------

    def running(self):
        return self.process is not None and self.process.poll() is None

    def wait_for_exit(self, seconds=PATIENCE):
        """run-client.sh's status, which is the client's."""
        try:
            return self.process.wait(seconds)
        except subprocess.TimeoutExpired:
            raise CaseFailed("the client did not end")

    def stop(self):
        if self.control:
            self.control.close()
            self.control = None
        if self.running():
            # run-client.sh ends the client, the relay and its Chromium.
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(30)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process = None

    def restart(self):
        self.stop()
        return self.start()


def own_prefix(work):
    """A new Wine prefix at WORK/prefix, written out and its server ended."""
    prefix = os.path.join(work, "prefix")
    shutil.rmtree(prefix, ignore_errors=True)
    os.makedirs(prefix)
    env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
    with open(os.path.join(work, "wine-setup.log"), "w") as log:
        for argv in (["wineserver", "-p"], ["wineboot", "-i"],
                     # wineboot returns before the prefix is written out; this waits for it.
                     ["wine", "cmd", "/c", "exit"],
                     # Ended and gone: the client's run starts a server of its own.
                     ["wineserver", "-k"], ["wineserver", "-w"]):
            subprocess.run(argv, env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log)
    return prefix


class PrivateDisplay:
    """An Xvfb of the group's own."""

    def __init__(self):
        read, write = os.pipe()
        self.process = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-noreset", "-screen", "0",
                                         "1920x1080x24", "-nolisten", "tcp"], pass_fds=(write,),
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as numbers:
            number = numbers.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.name = ":" + number

    def stop(self):
        self.process.terminate()
        self.process.wait()


def arguments():
    parser = argparse.ArgumentParser()
    parser.add_argument("--client", required=True)
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--portal-state", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--update-key", help="the folder of the update key the client trusts (update-key.pub/.sec)")
    parser.add_argument("--stand-in", help="the recording stand-in for the programs the update hands over to")
    return parser.parse_args()


def run_cases(cases, site=None, env=None, before=None):
    """Runs (name, case) pairs against one portal and client start; prints one
    line per case and ends with 1 if any failed. Every group has an X display
    and a Wine prefix of its own: the cases click and press keys, which other
    tests' windows on a shared display would take, and in a shared prefix
    the clients of two groups would share their profile folder, which the
    engine cannot share between two relays. `before(args, work, prefix)` may
    prepare the run: it answers {"env": extra environment for the client,
    "update_dir": the release the portal offers}."""
    args = arguments()
    work = os.path.abspath(args.work)
    os.makedirs(work, exist_ok=True)
    display = PrivateDisplay()
    portal = client = None
    failures = []
    started = time.monotonic()
    # Whatever was started is ended, also when the set-up itself fails.
    try:
        os.environ["DISPLAY"] = display.name
        prefix = os.environ["WINEPREFIX"] = own_prefix(work)
        # Wine hands web addresses to the desktop's opener: a stand-in that records them.
        env = dict(env or {})
        env["PATH"] = os.path.join(ROOT, "tests", "windows", "system", "stand_ins") + os.pathsep + os.environ["PATH"]
        env["ZELVOR_XDG_OPEN_RECORD"] = os.path.join(work, "xdg-open.record")
        prepared = before(args, work, prefix) if before else {}
        env.update(prepared.get("env", {}))
        update_dir = prepared.get("update_dir")
        portal = Portal(args.port, args.portal_state, site or os.path.join(HERE, "site"), update_dir)
        client = Client(os.path.abspath(args.client), portal, work, env)
        client.args = args
        client.start()
        for name, case in cases:
            if not client.running():
                client.start()
            try:
                case(client)
                print("PASS " + name, flush=True)
            except Exception as error:  # one case's fault is reported, the table goes on
                failures.append(name)
                detail = str(error) if isinstance(error, CaseFailed) else traceback.format_exc()
                print("FAIL %s: %s" % (name, detail), flush=True)
                if not client.running():
                    print(client.log_text(), flush=True)
                    client.process = None
    finally:
        if client:
            client.stop()
        if portal:
            portal.stop()
        display.stop()
    print("%d of %d cases passed in %.0f s" % (len(cases) - len(failures), len(cases), time.monotonic() - started))
    sys.exit(1 if failures else 0)
