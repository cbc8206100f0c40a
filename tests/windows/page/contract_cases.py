#!/usr/bin/env python3
"""The web view's rules as the shipped client's page meets them: the host's
scripts before the page's own, only the top document's posts reach the host
(a sub-frame's, same-site or cross-site, reach nothing), the host scheme's
unanswered requests, and a throwing script stopping nothing after it."""
from page_driver import check, equal, js, resolved, run_cases


def scripts_before_the_pages_own(client):
    equal(client.value("window.__first"),
          {"invoke": "function", "host": "object", "ipc": "object", "url": client.portal.origin + "dealer/"},
          "what the page's first script found")


# The frame's posts carry callbacks of the top document: had one reached the
# host, its reply would have called them before the top's own call is answered.
FRAME_POSTS = """(async function () {
  window.__heard = []
  var ok = __HOST__.host.transformCallback(function (v) { __heard.push(['ok', v]) })
  var bad = __HOST__.host.transformCallback(function (v) { __heard.push(['error', v]) })
  var done = new Promise(function (r) {
    addEventListener('message', function (e) { if (String(e.data).startsWith('frame-done')) r(e.data) })
  })
  var frame = document.createElement('iframe')
  frame.src = %s + 'dealer/frame.html?callback=' + ok + '&error=' + bad
  document.body.appendChild(frame)
  var said = await done
  var greeted = await __HOST_INVOKE__('greet', { name: 'top' })
  frame.remove()
  return [said, greeted, __heard]
})()"""


def frame_posts_reach_nothing(origin_of):
    def case(client):
        outcome = client.settle(FRAME_POSTS % js(origin_of(client.portal)))
        # The host's channel (window.ipc) is the top document's alone; the
        # engine's own post is there in every frame.
        equal(outcome, resolved(["frame-done:webview", "Hello, top! You've been greeted from C++!", []]),
              "the frame's roads, the top's answer and what the frame's calls got")
        check(client.running(), "the frame's window.close() closed the window")
    return case


def host_scheme_unanswered(client):
    # The shipped client serves no local content: its handler fails every
    # request, which then gets no answer from the host.
    equal(client.settle("fetch('https://host.localhost/index.html').then(function (r) { return r.status })"),
          {"resolved": False, "value": "Error: Failed to fetch"}, "a fetch of the host scheme")
    equal(client.settle("""new Promise(function (r) {
      var img = document.getElementById('logo')
      if (img.complete) return r(img.naturalWidth)
      img.onload = function () { r(img.naturalWidth) }; img.onerror = function () { r('error') } })"""),
          resolved(0), "the sub-resource's width (0: it failed)")


def throwing_script_stops_nothing(client):
    # The host delivers the event and then the emit's reply as scripts of its
    # own; the listener's exception must neither stop the reply nor go unseen.
    equal(client.settle("""(async function () {
      window.__uncaught = []
      window.onerror = function (message) { __uncaught.push(String(message)) }
      await __HOST__.event.listen('fault', function () { throw new Error('listener fault') })
      var answer = await __HOST__.event.emit('fault')
      return [answer, __uncaught.some(function (m) { return m.indexOf('listener fault') >= 0 })]
    })()"""), resolved([None, True]), "the emit's answer and the listener's uncaught error")
    equal(client.settle("__HOST__.app.getName()"), resolved("ZELVOR经销商端"), "a later call")


CASES = [
    ("the host's scripts run before the page's first script", scripts_before_the_pages_own),
    ("a same-site sub-frame's posts and close reach nothing", frame_posts_reach_nothing(lambda p: p.origin)),
    ("a cross-site sub-frame's posts and close reach nothing", frame_posts_reach_nothing(lambda p: p.other_origin)),
    ("the host scheme's failing handler gives no answer", host_scheme_unanswered),
    ("a throwing delivery script stops nothing after it", throwing_script_stops_nothing),
]

if __name__ == "__main__":
    run_cases(CASES)
