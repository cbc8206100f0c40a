#!/usr/bin/env python3
"""The question box (Wine's task dialog) answered from X while the page's
other calls are still answered, and Shell "open" reaching the desktop's
opener (Wine hands web addresses to winebrowser, which calls xdg-open: a
stand-in here that records its arguments)."""
import os

from page_driver import check, equal, js, rejected, resolved, run_cases, wait_until

INVALID = ("shell error: failed to open: Scoped command argument at position 0 was found, but failed regex "
           "validation ^((mailto:\\w+)|(tel:\\w+)|(https?://\\w+)).+")


def ask(client, tag, expression):
    """Starts a call whose outcome lands in window.__asked[tag]."""
    client.value("""(window.__asked = window.__asked || {}, Promise.resolve().then(function () { return %s }).then(
      function (v) { __asked[%s] = { resolved: true, value: v } },
      function (e) { __asked[%s] = { resolved: false, value: String(e) } }), 1)""" % (expression, js(tag), js(tag)))


def asked(client, tag):
    return client.value("(window.__asked || {})[%s] || null" % js(tag))


def window_title(client, xid):
    return client.x("xprop", "-id", xid, "-notype", "_NET_WM_NAME").partition(" = ")[2].strip().strip('"')


def boxes_answer_their_own_calls(client):
    # The second asked once the first is shown: each box has a thread of its
    # own, so two asked at once may show in either order.
    ask(client, "first", "__HOST__.dialog.ask('First?', { title: 'Box one' })")
    one = client.wait_for_box("Box one")
    ask(client, "second", "__HOST__.dialog.ask('Second?', { title: '确认 two', okLabel: '继续', cancelLabel: '取消', "
                          "type: 'ERROR' })")
    two = client.wait_for_box("确认 two")
    equal(window_title(client, two), "确认 two", "the second box's title as X has it")
    # The page keeps answering while both boxes wait.
    for expression, expected in [
        ("__HOST_INVOKE__('greet', { name: 'x' })", resolved("Hello, x! You've been greeted from C++!")),
        ("__HOST__.app.getVersion()", resolved("0.0.1")),
        ("__HOST__.window.getCurrent().isVisible()", resolved(True)),
        ("__HOST__.shell.open('https://a').catch(function () { return 'refused' })", resolved("refused")),
    ]:
        equal(client.settle(expression), expected, expression)
    equal([asked(client, "first"), asked(client, "second")], [None, None], "the boxes' calls while they wait")
    # Each call gets its own answer: the box shown last with Return (keys go
    # to Wine's active box, and without a window manager the X focus alone
    # does not make another one active), then the first by its close button.
    client.press(two, "Return", lambda: asked(client, "second"))
    equal(asked(client, "second"), resolved(True), "the second box's Return")
    check(asked(client, "first") is None, "the first call settled with the second box")
    client.close_window(one)
    wait_until("the first call's answer", lambda: asked(client, "first"))
    equal(asked(client, "first"), resolved(False), "the first box's close button")


def the_close_button_answers_no(client):
    ask(client, "third", "__HOST__.dialog.ask('Third?', { title: 'Box three', okLabel: '继续', cancelLabel: '取消' })")
    box = client.wait_for_box("Box three")
    client.close_window(box)
    wait_until("the third call's answer", lambda: asked(client, "third"))
    equal(asked(client, "third"), resolved(False), "the box closed by its close button")
    check(client.running(), "the client ended with its box")


def opened(client, expression, address):
    """Runs a Shell "open" and waits for the opener's record of `address`."""
    record = client.env["ZELVOR_XDG_OPEN_RECORD"]
    if os.path.exists(record):
        os.remove(record)
    equal(client.settle(expression), resolved(None), expression)
    wait_until("the opener to be given " + address, lambda: os.path.exists(record))
    equal(open(record).read(), address + "\n", "the opener's arguments")


def shell_open_reaches_the_opener(client):
    for address in ["https://dealer.zelvor.com/a?b=1&c=$(id)", "https://localhost:1/中文?q=x&r=$HOME;id"]:
        opened(client, "__HOST__.shell.open(%s)" % js(address), address)
    for expression, expected in [
        ("__HOST__.shell.open('https://a')", rejected(INVALID)),
        ("__HOST__.shell.open('HTTPS://dealer.zelvor.com')", rejected(INVALID)),
        ("__HOST__.shell.open(' https://dealer.zelvor.com')", rejected(INVALID)),
        ("__HOST__.shell.open('file:///etc/hostname')", rejected(INVALID)),
        ("__HOST__.shell.open('file:///etc/hostname', 'Netscape')", rejected("unknown program name: Netscape")),
    ]:
        equal(client.settle(expression), expected, expression)


def new_window_link_reaches_the_opener(client):
    record = client.env["ZELVOR_XDG_OPEN_RECORD"]
    if os.path.exists(record):
        os.remove(record)
    client.value("document.getElementById('blank').click(); 1")
    wait_until("the opener to be given the link", lambda: os.path.exists(record))
    equal(open(record).read(), client.portal.origin + "other/?blank\n", "the opener's arguments")
    equal(client.value("location.href"), client.portal.origin + "dealer/", "the page's address after the link")


CASES = [
    ("question boxes answer their own calls while the page runs", boxes_answer_their_own_calls),
    ("a question box's close button answers no", the_close_button_answers_no),
    ("Shell open hands web addresses to the opener, or refuses them", shell_open_reaches_the_opener),
    ("a new-window link goes to the opener and the page stays", new_window_link_reaches_the_opener),
]

if __name__ == "__main__":
    run_cases(CASES)
