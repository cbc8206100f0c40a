#!/usr/bin/env python3
"""The bridge through the portal's page in the shipped client: a call per
module with its reply, the refusals with their texts, a malformed message's
"JSON error" console line, a reply that meets a reloaded document, and an
origin switch refused with the scope text, then the way back."""
from page_driver import check, equal, js, rejected, resolved, run_cases, wait_until

SEE = (" See https://dealer.zelvor.com/docs/desktop-bridge/remote-access and "
       "https://dealer.zelvor.com/docs/desktop-bridge/scopes")
ALLOWLIST = " not in the allowlist (https://dealer.zelvor.com/docs/desktop-bridge/allowlist)"


def greeting(name):
    return resolved("Hello, %s! You've been greeted from C++!" % name)


# Page expression -> its outcome. Names that would break a reply script that
# pasted them; replies on both sides of the length where the reply's form
# changes; every module's answer or refusal.
CALLS = [(
    "__HOST_INVOKE__('greet', { name: %s })" % js(name), greeting(name))
    for name in ["quote \" ' back\\slash", "</script><script>__pwned=1</script>",
                 "sep\u2028\u2029 astral \U0001F600", "(()=>{__pwned=1})()", "q" * 10190 + "'", "q" * 10210 + "'"]
] + [
    ("typeof window.__pwned", resolved("undefined")),
    ("__HOST__.app.getName()", resolved("ZELVOR经销商端")),
    ("__HOST__.app.getVersion()", resolved("0.0.1")),
    ("__HOST__.app.getHostVersion()", resolved("1.3.0")),
    ("__HOST__.app.show()", rejected("'app > show'" + ALLOWLIST)),
    ("__HOST__.fs.readTextFile('x')",
     rejected("The `Fs` module is not enabled. You must enable one of its APIs in the allowlist.")),
    ("__HOST__.window.appWindow.setTitle('x')", rejected("'window > setTitle'" + ALLOWLIST)),
    ("__HOST__.window.getCurrent().innerSize().then(function (s) { return s.width > 0 && s.height > 0 })",
     resolved(True)),
    ("__HOST__.window.getCurrent().isVisible()", resolved(True)),
    ("__HOST__.event.emit('nobody-listens')", resolved(None)),
    ("__HOST_INVOKE__('plugin:|x')", rejected("plugin  not found")),
    ("__HOST_INVOKE__('nope')", rejected("command nope not found")),
    ("__HOST_INVOKE__('greet')",
     rejected("invalid args `name` for command `greet`: command greet missing required key name")),
    ("__HOST_INVOKE__(5)", rejected("Error: Invalid argument type.")),
    ("confirm('sure?')", rejected("'dialog > confirm'" + ALLOWLIST)),
    ("alert('hi')", resolved(None)),
    ("Notification.permission", resolved("denied")),
    ("__HOST_METADATA__", resolved({"__windows": [{"label": "main"}], "__currentWindow": {"label": "main"}})),
    ("__HOST_PATTERN__.pattern", resolved("brownfield")),
]


def calls(client):
    for expression, expected in CALLS:
        equal(client.settle(expression), expected, expression[:120])


def json_errors(client):
    client.console()
    client.value("ipc.postMessage('{\"cmd\":\"greet\",\"callback\":1}')")
    equal(client.wait_for_console("error", "JSON error")["text"], "JSON error: missing field `error` at line 1 column 28",
          "the console line")
    client.value("window.__pending = 'pending'; __HOST_INVOKE__({ cmd: 5 }).then(function () { __pending = 'settled' })")
    text = client.wait_for_console("error", "JSON error")["text"]
    check(text.startswith("JSON error: invalid type: integer `5`, expected a string at line 1"), text)
    equal(client.settle("window.__pending"), resolved("pending"), "the unreadable call")


def reply_after_reload(client):
    # A question box holds the call's reply until the box is answered, by
    # when the page has been reloaded: the reply meets the new document.
    title = "Reload test"
    client.value("window.__asked = __HOST__.dialog.ask('Reload first?', { title: %s }); 1" % js(title))
    box = client.wait_for_box(title)
    url = client.portal.origin + "dealer/"
    client.value("location.reload(); 1")
    client.wait_for_page(url)
    check(client.value("typeof window.__asked") == "undefined", "the page was not reloaded")
    client.console()
    client.press(box, "Return", lambda: client.gone(box))
    text = client.wait_for_console("warning", "[HOST] ")["text"]
    check(text.startswith("[HOST] Couldn't find callback id "), text)
    check(text.endswith(" in window. This happens when the app is reloaded while C++ is running an "
                        "asynchronous operation."), text)
    equal(client.settle("__HOST__.app.getName()"), resolved("ZELVOR经销商端"), "a call after the warning")


def origin_switch(client):
    other = client.portal.other_origin + "dealer/"
    client.value("location.href = %s; 1" % js(other))
    client.wait_for_page(other)
    refusal = rejected("Scope not defined for window `main` and URL `%s`.%s" % (other, SEE))
    equal(client.settle("__HOST_INVOKE__('greet', { name: 'x' })"), refusal, "greet on the other origin")
    equal(client.settle("__HOST__.app.getName()"), refusal, "app.getName on the other origin")
    # The way back: the portal's own page is answered again.
    home = client.portal.origin + "dealer/"
    client.value("location.href = %s; 1" % js(home))
    client.wait_for_page(home)
    equal(client.settle("__HOST_INVOKE__('greet', { name: 'back' })"), greeting("back"), "greet back home")


def links_and_popups(client):
    # A plain link navigates the window; window.open gives the engine's own
    # pop-up, outside the client and its bridge, and the page stays.
    home = client.portal.origin + "dealer/"
    client.value("document.getElementById('plain').click(); 1")
    client.wait_for_page(client.portal.origin + "other/?plain")
    client.value("history.back(); 1")
    client.wait_for_page(home)
    # The engine opens a pop-up for a user's click only: one on the page's
    # pop-up button, shown across the window for this.
    client.value("document.getElementById('popup').style.display = 'block'; 1")
    client.x("xdotool", "mousemove", "--window", client.window(), "400", "350", "click", "1")
    wanted = [client.portal.origin + "other/?popup"]
    # A new pop-up has no address until its first navigation.
    popups = lambda: [p["url"] for p in client.control.request("control.popups")["popups"]]
    wait_until("the pop-up at " + wanted[0], lambda: popups() == wanted, 30)
    equal(client.value("location.href"), home, "the page's address after window.open")
    equal(client.settle("__HOST__.app.getName()"), resolved("ZELVOR经销商端"), "a call after the pop-up")


CASES = [
    ("a call per module, with its reply or refusal", calls),
    ("malformed messages give a JSON error line and never settle", json_errors),
    ("a reply that meets a reloaded document warns there", reply_after_reload),
    ("another origin is refused with the scope text, and back", origin_switch),
    ("a plain link navigates; window.open gives the engine's own pop-up", links_and_popups),
]

if __name__ == "__main__":
    run_cases(CASES)
