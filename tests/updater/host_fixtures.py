#!/usr/bin/env python3
"""The updater's fixtures, made on this machine with the real tools and read
by the test programs of either build.

Usage: host_fixtures.py setup DIR [--owner-pid PID]
       host_fixtures.py cleanup DIR

setup makes DIR afresh:
  keys/NAME.pub, keys/NAME.sec   minisign keys "primary" and "other", no password
  ca/                            make_test_ca.sh's CAs "main" and "other"
  packages/                      make_attack_zips.py's archives, valid-flipped.zip
                                 app.zip (5000 bytes of app.msi, deflated) and
                                 install.zip (an .msi at its top level) and
                                 random.bin (100 KiB and 77 random bytes), each
                                 with NAME.minisig (primary key, prehashed),
                                 NAME.legacy.minisig and NAME.other.minisig
  packages/unsafe/NN.zip         "first.txt", then an entry whose name leads out of
                                 the folder, one archive per name of UNSAFE_NAMES;
                                 packages/unsafe/names.json lists them in order
  outside/                       where an escaping entry would land
  servers/NAME.ports             "PORT PLAIN_PORT CLOSED_PORT" of a running https_server.py
                                 serving packages/: trusted (main CA), untrusted-ca
                                 (other CA), expired and other-host (main CA)
and returns once every server listens. The servers run until DIR/running is
removed (cleanup does that), until the owner process is gone when one is
named, or for an hour at most.

The Windows test programs run under Wine, where a Linux program started from
a Windows one does not report its exit status reliably: so everything they
need is made here, before them, by the host.
"""
import json
import os
import random
import shutil
import signal
import subprocess
import sys
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
SERVERS = (("trusted", "main", "server"), ("untrusted-ca", "other", "server"),
           ("expired", "main", "expired"), ("other-host", "main", "otherhost"))
TRUSTED_COMMENT = "timestamp:1700000000\tfile:package.zip"
# Entry names an unpacker must refuse: each leads out of the folder, by a
# parent part, an absolute path or a drive, with either separator.
UNSAFE_NAMES = ("../x", "/abs", "C:\\x", "c:x", "a/../../x", "..\\x", "\\x", "a\\..\\x", "a/b/..", "..")


def run(*argv):
    subprocess.run(argv, check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)


def sign(keys, package, key, legacy, out):
    argv = ["minisign", "-S", "-s", os.path.join(keys, key + ".sec"), "-m", package, "-x", out,
            "-t", TRUSTED_COMMENT]
    if legacy:
        argv.append("-l")
    run(*argv)


def make_packages(packages, outside, keys):
    run(sys.executable, os.path.join(HERE, "..", "reliability", "make_attack_zips.py"), packages, outside)
    with open(os.path.join(packages, "valid.zip"), "rb") as f:
        flipped = bytearray(f.read())
    flipped[len(flipped) // 2] ^= 0x01
    with open(os.path.join(packages, "valid-flipped.zip"), "wb") as f:
        f.write(flipped)
    with zipfile.ZipFile(os.path.join(packages, "app.zip"), "w") as archive:
        info = zipfile.ZipInfo("app.msi", (2024, 1, 1, 0, 0, 0))
        info.compress_type = zipfile.ZIP_DEFLATED
        archive.writestr(info, b"m" * 5000)
    # A package as a release carries it: the installer at the top, names in Chinese.
    with zipfile.ZipFile(os.path.join(packages, "install.zip"), "w") as archive:
        archive.writestr(zipfile.ZipInfo("安装程序.msi", (2024, 1, 1, 0, 0, 0)), b"msi of the install package")
        archive.writestr(zipfile.ZipInfo("说明/readme.txt", (2024, 1, 1, 0, 0, 0)), b"notes\n")
    # Not a multiple of the client's read size, so the last piece is a short one.
    with open(os.path.join(packages, "random.bin"), "wb") as f:
        f.write(random.Random(11).randbytes(100 * 1024 + 77))
    unsafe = os.path.join(packages, "unsafe")
    os.makedirs(unsafe)
    listing = []
    for index, name in enumerate(UNSAFE_NAMES):
        archive_name = "%02d.zip" % index
        # zipfile writes a name as given, so it can make what a careful archiver would refuse.
        with zipfile.ZipFile(os.path.join(unsafe, archive_name), "w") as archive:
            archive.writestr(zipfile.ZipInfo("first.txt", (2024, 1, 1, 0, 0, 0)), b"1")
            archive.writestr(zipfile.ZipInfo(name, (2024, 1, 1, 0, 0, 0)), b"escaped")
        listing.append({"name": name, "archive": "unsafe/" + archive_name})
    with open(os.path.join(unsafe, "names.json"), "w") as f:
        json.dump(listing, f, indent=1)
    for name in sorted(os.listdir(packages)):
        path = os.path.join(packages, name)
        if not name.endswith((".zip", ".bin")):
            continue
        sign(keys, path, "primary", False, path + ".minisig")
        sign(keys, path, "primary", True, path + ".legacy.minisig")
        sign(keys, path, "other", False, path + ".other.minisig")


def start_servers(folder, owner_pid):
    servers = os.path.join(folder, "servers")
    os.makedirs(servers)
    marker = os.path.join(folder, "running")
    open(marker, "w").close()
    for name, ca, kind in SERVERS:
        argv = [sys.executable, os.path.join(HERE, "https_server.py"), os.path.join(folder, "packages"),
                os.path.join(folder, "ca", "%s-%s.pem" % (ca, kind)), os.path.join(folder, "ca", ca + "-server.key"),
                "--ports-file", os.path.join(servers, name + ".ports"), "--while-exists", marker]
        if owner_pid:
            argv += ["--owner-pid", str(owner_pid)]
        log = open(os.path.join(servers, name + ".log"), "wb")
        # A session of its own: the server outlives this script and is no
        # child of whoever waits for the script's streams to close.
        process = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=log, stderr=log, start_new_session=True)
        with open(os.path.join(servers, name + ".pid"), "w") as f:
            f.write(str(process.pid))
    deadline = time.monotonic() + 60
    for name, _, _ in SERVERS:
        while not os.path.exists(os.path.join(servers, name + ".ports")):
            if time.monotonic() > deadline:
                sys.exit("the HTTPS test server %s did not start (servers/%s.log)" % (name, name))
            time.sleep(0.05)


def setup(folder, owner_pid):
    cleanup(folder)
    keys = os.path.join(folder, "keys")
    os.makedirs(keys)
    for key in ("primary", "other"):
        run("minisign", "-G", "-W", "-f", "-p", os.path.join(keys, key + ".pub"), "-s", os.path.join(keys, key + ".sec"))
    ca = os.path.join(folder, "ca")
    os.makedirs(ca)
    for name in ("main", "other"):
        run("bash", os.path.join(HERE, "make_test_ca.sh"), ca, name)
    packages = os.path.join(folder, "packages")
    outside = os.path.join(folder, "outside")
    os.makedirs(packages)
    os.makedirs(outside)
    make_packages(packages, outside, keys)
    start_servers(folder, owner_pid)


def alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        return True
    # A server started by this user and already ended, not yet reaped by anyone.
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().split(") ", 1)[1][0] != "Z"
    except OSError:
        return False


def cleanup(folder):
    if not os.path.isdir(folder):
        return
    marker = os.path.join(folder, "running")
    if os.path.exists(marker):
        os.remove(marker)
    servers = os.path.join(folder, "servers")
    pids = []
    if os.path.isdir(servers):
        for name in os.listdir(servers):
            if name.endswith(".pid"):
                with open(os.path.join(servers, name)) as f:
                    pids.append(int(f.read()))
    # The servers see the marker gone within half a second; a stuck one is ended.
    deadline = time.monotonic() + 10
    while any(alive(pid) for pid in pids) and time.monotonic() < deadline:
        time.sleep(0.05)
    for pid in pids:
        if alive(pid):
            os.kill(pid, signal.SIGKILL)
    shutil.rmtree(folder)


def main():
    if len(sys.argv) < 3 or sys.argv[1] not in ("setup", "cleanup"):
        sys.exit(__doc__)
    folder = os.path.abspath(sys.argv[2])
    if sys.argv[1] == "cleanup":
        return cleanup(folder)
    owner = int(sys.argv[4]) if len(sys.argv) >= 5 and sys.argv[3] == "--owner-pid" else None
    setup(folder, owner)


if __name__ == "__main__":
    main()
