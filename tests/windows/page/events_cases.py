#!/usr/bin/env python3
"""Events both ways in the shipped client: the page's listen, emit, once and
unlisten; the Wine window's resize, move, focus and blur as the page hears
them; the close button without a listener, with one bound to the window
(which vetoes it) and with one for every window; the page's window.close()."""
import subprocess

from page_driver import check, equal, js, resolved, run_cases, wait_until

PAYLOAD = {"q": "it's \"x\"", "s": "</script>", "l": "a\u2028b", "e": "\U0001F600", "n": [{"k": None}]}


def listen_emit_once_unlisten(client):
    equal(client.settle("""(async function () {
      var heard = { every: [], once: 0, gone: 0 }
      await __HOST__.event.listen('greeting', function (e) { heard.every.push([e.windowLabel, e.payload]) })
      await __HOST__.event.once('single', function () { heard.once++ })
      var unlisten = await __HOST__.event.listen('gone', function () { heard.gone++ })
      unlisten()
      var answers = [await __HOST__.event.emit('greeting', %s), await __HOST__.event.emit('single'),
                     await __HOST__.event.emit('single'), await __HOST__.event.emit('gone'),
                     await __HOST_INVOKE__('host', { __hostModule: 'Event', message: { cmd: 'emit',
                       event: 'greeting', windowLabel: 'nowhere' } })]
      return [answers, heard]
    })()""" % js(PAYLOAD)),
          resolved([[None] * 5, {"every": [["main", PAYLOAD]], "once": 1, "gone": 0}]),
          "the emits' answers and what the listeners heard")


def heard(client, name, wanted):
    """Waits until the page's record `name` holds `wanted`."""
    wait_until("the page to hear %s %s" % (name, js(wanted)),
               lambda: wanted in (client.value("window.__heard[%s]" % js(name)) or []), 30)


LISTEN_WINDOW = """(async function () {
  window.__heard = { resize: [], moved: [], focus: [] }
  var w = __HOST__.window.getCurrent()
  await __HOST__.event.listen('host://resize', function (e) { __heard.resize.push(e.payload) })
  await w.onMoved(function (e) { __heard.moved.push([e.payload.x, e.payload.y]) })
  await w.onFocusChanged(function (e) { __heard.focus.push(e.payload) })
  return 'ready'
})()"""


def window_events(client):
    equal(client.settle(LISTEN_WINDOW), resolved("ready"), "the listeners")
    xid = client.window()
    # The X window is Wine's whole window, frame included; the page hears
    # the inner size, which is smaller by the frame.
    inner = client.settle("__HOST__.window.getCurrent().innerSize()")["value"]
    outer = dict(line.split("=") for line in client.x("xdotool", "getwindowgeometry", "--shell", xid).split())
    frame = (int(outer["WIDTH"]) - inner["width"], int(outer["HEIGHT"]) - inner["height"])
    check(0 <= frame[0] < 100 and 0 <= frame[1] < 100, "a frame of %s around the inner size %s" % (frame, inner))
    client.x("xdotool", "windowsize", xid, "800", "600")
    heard(client, "resize", {"width": 800 - frame[0], "height": 600 - frame[1]})
    client.x("xdotool", "windowmove", xid, "10", "20")
    heard(client, "moved", [10, 20])
    # Another X client's window takes the X focus from the client's window:
    # blur. Then the focus back and a click on a blank part of the page, as a
    # user does (without a window manager Wine activates a window on the
    # click, not on the X focus alone): focus.
    other = subprocess.Popen(["xmessage", "-name", "zelvor-page-test-other", "-geometry", "+1500+900", "other"],
                             stderr=subprocess.DEVNULL)
    try:
        other_xid = wait_until("the other window", lambda: subprocess.run(
            ["xdotool", "search", "--onlyvisible", "--classname", "zelvor-page-test-other"], capture_output=True,
            text=True).stdout.split()[:1])[0]
        client.x("xdotool", "windowfocus", "--sync", xid)
        last_focus = "__heard.focus.slice(-1)[0]"
        for _ in range(2):
            client.x("xdotool", "windowfocus", "--sync", other_xid)
            wait_until("the page to hear the blur", lambda: client.value(last_focus) is False, 30)
            client.x("xdotool", "windowfocus", "--sync", xid)
            client.x("xdotool", "mousemove", "--window", xid, "400", "400", "click", "1")
            wait_until("the page to hear the focus", lambda: client.value(last_focus) is True, 30)
    finally:
        other.terminate()
        other.wait()


def close_case(registration, vetoed, beacon=None):
    def case(client):
        client.restart()
        equal(client.settle(registration), resolved("ready"), "the registration")
        client.close_button()
        if not vetoed:
            equal(client.wait_for_exit(), 0, "the client's exit status")
            if beacon:
                wait_until("the listener's beacon", lambda: client.portal.out.find("beacon " + beacon), 30)
            return
        wait_until("the listener to hear the close", lambda: client.value("window.__closes") == 1, 30)
        equal(client.settle("'alive'"), resolved("alive"), "the page after the vetoed close")
        # The host still counts the window as listening after a reload.
        client.value("location.reload(); 1")
        client.wait_for_page(client.portal.origin + "dealer/")
        client.close_button()
        equal(client.settle("new Promise(function (r) { setTimeout(function () { r('alive') }, 2000) })"),
              resolved("alive"), "the page after the close button in the reloaded document")
        check(client.running(), "the client ended after a vetoed close")
        client.stop()
    return case


def page_closes_its_window(client):
    client.restart()
    client.value("setTimeout(function () { window.close() }, 0); 1")
    equal(client.wait_for_exit(), 0, "the client's exit status")


COUNT_CLOSES = "window.__closes = 0, "
CASES = [
    ("the page's listen, emit, once and unlisten", listen_emit_once_unlisten),
    ("resize, move, focus and blur from the Wine window", window_events),
    ("the close button without a listener ends with 0", close_case("'ready'", False)),
    ("the close button with a window-bound listener is vetoed",
     close_case(COUNT_CLOSES + "__HOST__.window.getCurrent().onCloseRequested(function () { __closes++ })"
                ".then(function () { return 'ready' })", True)),
    ("the close button with a window-bound listen is vetoed",
     close_case(COUNT_CLOSES + "__HOST__.window.getCurrent().listen('host://close-requested', function () { "
                "__closes++ }).then(function () { return 'ready' })", True)),
    ("the close button with an every-window listener ends with 0",
     close_case("__HOST__.event.listen('host://close-requested', function () {"
                " fetch('/beacon?close-heard', { keepalive: true }) }).then(function () { return 'ready' })", False,
                "close-heard")),
    ("the page's window.close() ends with 0", page_closes_its_window),
]

if __name__ == "__main__":
    run_cases(CASES)
