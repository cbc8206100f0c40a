#!/usr/bin/env python3
"""The update the portal's page drives in the shipped client built without
the offer box: the check's answer, a release signed with another key refused
with the verifier's text, then the install with its status and progress
events, ending in the handover to PowerShell (a recording stand-in in the
group's Wine prefix) and the client's end with 0. The page's events reach
the test as beacons to the portal, as the page is gone after the handover."""
import json
import os
import subprocess
import urllib.parse

from page_driver import equal, rejected, resolved, run_cases, wait_until
from update_support import NOTES, VERSION, expect_powershell_handover, prepare, publish

CHECKED = resolved({"manifest": {"version": VERSION, "date": "2026-06-01 8:00:00.0 +00:00:00", "body": NOTES},
                    "shouldUpdate": True})

# Each status goes out with the progress heard by then: [status, received, length].
WATCH = """Promise.all([
  __HOST__.updater.onUpdaterEvent(function (s) {
    fetch('/beacon?status=' + encodeURIComponent(JSON.stringify([s, window.__received || 0, window.__length || 0])),
          { keepalive: true }) }),
  __HOST__.event.listen('host://update-download-progress', function (e) {
    window.__received = (window.__received || 0) + e.payload.chunkLength
    window.__length = e.payload.contentLength })
]).then(function () { return 'watching' })"""


def statuses(client):
    prefix = "beacon status="
    return [json.loads(urllib.parse.unquote(line[len(prefix):])) for line in list(client.portal.out.lines)
            if line.startswith(prefix)]


def other_key_refused(client):
    keys = os.path.join(client.work, "other-key")
    os.makedirs(keys, exist_ok=True)
    subprocess.run(["minisign", "-G", "-W", "-f", "-p", keys + "/other.pub", "-s", keys + "/other.sec"], check=True,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    publish(client.portal.update_dir, keys + "/other.sec")
    equal(client.settle("__HOST__.updater.checkUpdate()"), CHECKED, "the check")
    equal(client.settle("__HOST__.updater.installUpdate()", seconds=60),
          rejected("Verify signature error: UnexpectedKeyId"), "the install of a package signed with another key")


def installed(client):
    size = publish(client.portal.update_dir, os.path.join(client.args.update_key, "update-key.sec"))
    equal(client.settle(WATCH), resolved("watching"), "the page's listeners")
    equal(client.settle("__HOST__.updater.checkUpdate()"), CHECKED, "the check")
    client.value("__HOST__.updater.installUpdate(); 1")
    expect_powershell_handover(client)
    heard = wait_until("the page's status beacons", lambda: len(statuses(client)) >= 2 and statuses(client), 30)
    equal([s[0] for s in heard][:2], [{"status": "PENDING", "error": None}, {"status": "DOWNLOADED", "error": None}],
          "the statuses the page heard")
    equal(heard[1][1:], [size, size], "the progress heard by the download's end (received, length)")


CASES = [
    ("a release signed with another key is refused with the verifier's text", other_key_refused),
    ("the page's install: status and progress events, then the handover to PowerShell", installed),
]

if __name__ == "__main__":
    run_cases(CASES, before=prepare)
