#!/usr/bin/env python3
"""The demo's update release: a signing key, the 0.0.2 package and its release description.

Usage: demo_update.py DIR

In DIR, made once and kept: update-key.pub and update-key.sec, a minisign key
pair without a password. The demo build trusts update-key.pub (the demo
preset's ZELVOR_UPDATE_PUBKEY_FILE); the key lives only in the build tree and
is committed nowhere.

Made afresh on each run: zelvor-dealer-0.0.2.zip (a package holding no
installer, so accepting the offer ends in the "Ready to Restart" box), its
.minisig, checked with minisign -V before anything is served, and
release.json, the release description the demo portal serves from its update
endpoint (portal.py --update-dir DIR). Its "url" is a path; the portal puts
its own origin in front.
"""
import base64
import datetime
import json
import os
import subprocess
import sys
import zipfile

VERSION = "0.0.2"
PACKAGE = "zelvor-dealer-%s.zip" % VERSION
# Quotes and line breaks on purpose: the offer box shows the notes exactly as received.
NOTES = ('ZELVOR经销商端 %s\n'
         '- 订单列表加载更快 · The order list loads faster\n'
         '- "对账单" 导出已修复 · "Statement" export fixed' % VERSION)


def minisign(*args):
    subprocess.run(["minisign", *args], check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)


def make_key(folder):
    public = os.path.join(folder, "update-key.pub")
    secret = os.path.join(folder, "update-key.sec")
    if not (os.path.exists(public) and os.path.exists(secret)):
        # -W: no password, so set-up never waits for one.
        minisign("-G", "-W", "-f", "-p", public, "-s", secret)
    return public, secret


def make_package(path):
    with zipfile.ZipFile(path + ".part", "w", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr("README.txt", "ZELVOR经销商端 %s demo update package.\n"
                                       "It holds no installer: the client unpacks it and offers a restart.\n" % VERSION)
        archive.writestr("release-notes.txt", NOTES + "\n")
    os.replace(path + ".part", path)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    folder = os.path.abspath(sys.argv[1])
    os.makedirs(folder, exist_ok=True)
    public, secret = make_key(folder)
    package = os.path.join(folder, PACKAGE)
    make_package(package)
    minisign("-S", "-s", secret, "-m", package, "-t", "ZELVOR经销商端 %s demo package" % VERSION)
    minisign("-V", "-q", "-p", public, "-m", package)
    with open(package + ".minisig", "rb") as f:
        signature = base64.b64encode(f.read()).decode()
    release = {
        "version": VERSION,
        "notes": NOTES,
        "pub_date": datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0).isoformat()
                    .replace("+00:00", "Z"),
        "url": "/updates/" + PACKAGE,
        "signature": signature,
    }
    with open(os.path.join(folder, "release.json.part"), "w", encoding="utf-8") as f:
        json.dump(release, f, ensure_ascii=False, indent=2)
    os.replace(os.path.join(folder, "release.json.part"), os.path.join(folder, "release.json"))


if __name__ == "__main__":
    main()
