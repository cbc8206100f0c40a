#!/usr/bin/env python3
"""The update offered at start in the shipped client's own box: refused, then
accepted, downloaded, checked and handed over to PowerShell (a recording
stand-in in the group's Wine prefix), after which the client ends with 0."""
from page_driver import check, equal, resolved, run_cases, wait_until
from update_support import OFFER_TITLE, expect_powershell_handover, prepare, stand_in_calls


def refused(client):
    box = client.wait_for_box(OFFER_TITLE)
    check(client.portal.out.find("update-check /soft/windows/x86_64/0.0.1") is not None,
          "the start's check of the update endpoint")
    # The box's close button is its No (Wine's task dialog ignores Esc without a Cancel button).
    client.close_window(box)
    wait_until("the offer box to go", lambda: client.gone(box), 30)
    equal(client.settle("__HOST_INVOKE__('greet', { name: 'x' })"),
          resolved("Hello, x! You've been greeted from C++!"), "a call after the refusal")
    check(client.portal.out.find("update-download ") is None, "the package was downloaded after No")
    check(not stand_in_calls(client), "an installer was started after No")
    client.stop()


def accepted(client):
    box = client.wait_for_box(OFFER_TITLE)
    client.press(box, "Return", lambda: client.gone(box))
    wait_until("the package's download", lambda: client.portal.out.find("update-download /updates/"), 60)
    expect_powershell_handover(client)


CASES = [
    ("the offer box at start, refused: nothing downloaded or started", refused),
    ("the offer accepted: downloaded, handed over to PowerShell, the client ends with 0", accepted),
]

if __name__ == "__main__":
    run_cases(CASES, before=prepare)
