// The demo portal's live window events: every window event the client sends
// is listed as it arrives (newest first), and a switch registers
// onCloseRequested so that the close button leaves the window open.
// Checked against the client's declarations (bridge/types/host-page-api.d.ts).
// @ts-check
;(function () {
  'use strict'
  // Outside the client the page has no bridge.
  var found = /** @type {HostApi.Host | undefined} */ (window.__HOST__)
  var log = document.getElementById('window-event-log')
  var veto = /** @type {HTMLInputElement | null} */ (document.getElementById('veto-close'))
  if (!found || !log) {
    if (veto) veto.disabled = true
    return
  }
  var host = found
  var table = log
  var checkbox = /** @type {HTMLInputElement} */ (veto)
  var current = host.window.getCurrent()
  var shown = 0

  /**
   * @param {string} name
   * @param {unknown} payload
   */
  function note(name, payload) {
    var tr = document.createElement('tr')
    var a = document.createElement('td')
    var b = document.createElement('td')
    a.textContent = new Date().toLocaleTimeString() + '  ' + name
    b.textContent = JSON.stringify(payload === undefined ? null : payload)
    tr.append(a, b)
    table.prepend(tr)
    // A long drag or resize sends many events; the newest forty are enough.
    if (++shown > 40) /** @type {ChildNode} */ (table.lastChild).remove()
  }

  var names = host.event.HostEventName
  ;[names.WINDOW_RESIZED, names.WINDOW_MOVED, names.WINDOW_FOCUS, names.WINDOW_BLUR, names.WINDOW_SCALE_FACTOR_CHANGED,
    names.WINDOW_THEME_CHANGED, names.WINDOW_FILE_DROP, names.WINDOW_FILE_DROP_HOVER, names.WINDOW_FILE_DROP_CANCELLED,
    names.WINDOW_CLOSE_REQUESTED].forEach(function (name) {
    host.event.listen(name, function (e) { note(e.event, e.payload) })
      .catch(function (error) { note(name + ' (not listening)', String(error)) })
  })

  /** @type {HostApi.UnlistenFn | null} */
  var stopVeto = null
  /** @param {string} id */
  function byId(id) {
    return /** @type {HTMLElement} */ (document.getElementById(id))
  }
  checkbox.addEventListener('change', function () {
    if (checkbox.checked) {
      current.onCloseRequested(function (e) {
        e.preventDefault()
        note('onCloseRequested', 'the window stays open')
      }).then(function (unlisten) {
        stopVeto = unlisten
        byId('veto-note').hidden = false
      })
    } else if (stopVeto) {
      // Unlistening removes the host's record too: the close button closes again.
      stopVeto().then(function () { byId('veto-note').hidden = true })
      stopVeto = null
    }
  })
})()
