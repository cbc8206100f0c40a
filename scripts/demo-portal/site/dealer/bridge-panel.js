// The demo portal's bridge panel: calls the client's page bridge and shows
// each answer or refusal. Queries without visible effects run at once; calls
// that would open a browser, a question box or a notification wait for a click.
// Every other function of the page API bundle is listed with a button too,
// and a section of its own drives the page-driven update.
// Checked against the client's declarations (bridge/types/host-page-api.d.ts).
// @ts-check
;(function () {
  'use strict'

  /**
   * @param {string} tag
   * @param {Record<string, string>} [attrs]
   * @param {string} [text]
   */
  function el(tag, attrs, text) {
    var node = document.createElement(tag)
    var given = attrs || {}
    Object.keys(given).forEach(function (k) { node.setAttribute(k, given[k]) })
    if (text !== undefined) node.textContent = text
    return node
  }

  /**
   * @param {HTMLElement} cell
   * @param {'ok' | 'refused'} outcome
   * @param {unknown} value an answer, or a rejection: the host's text, or an Error from the page
   */
  function show(cell, outcome, value) {
    var text
    if (value instanceof Error) text = 'Error: ' + value.message
    else if (typeof value === 'function') text = '(function)'
    else text = JSON.stringify(value === undefined ? null : value)
    cell.textContent = (outcome === 'ok' ? '→ ' : '✗ ') + text
    cell.className = outcome === 'ok' ? 'yes' : 'no'
  }

  /**
   * @param {HTMLElement} cell
   * @param {() => unknown} call
   */
  function run(cell, call) {
    cell.textContent = '…'
    cell.className = ''
    Promise.resolve()
      .then(call)
      .then(function (v) { show(cell, 'ok', v) }, function (e) { show(cell, 'refused', e) })
  }

  var H = function () { return window.__HOST__ }
  // [label, call, runs at once]
  /** @type {[string, () => unknown, boolean][]} */
  var checks = [
    ['__HOST_INVOKE__("greet", {name})', function () { return window.__HOST_INVOKE__('greet', { name: '经销商 "quote" </script>' }) }, true],
    ['__HOST_INVOKE__("greet", {})', function () { return window.__HOST_INVOKE__('greet', {}) }, true],
    // @ts-expect-error: the number is the point, the client refuses it
    ['__HOST_INVOKE__(5)', function () { return window.__HOST_INVOKE__(5) }, true],
    ['invoke("plugin:fs|read")', function () { return H().invoke('plugin:fs|read') }, true],
    ['invoke("nope")', function () { return H().invoke('nope') }, true],
    ['app.getName()', function () { return H().app.getName() }, true],
    ['app.getVersion()', function () { return H().app.getVersion() }, true],
    ['app.getHostVersion()', function () { return H().app.getHostVersion() }, true],
    ['app.show()', function () { return H().app.show() }, true],
    ['notification.isPermissionGranted()', function () { return H().notification.isPermissionGranted() }, true],
    ['notification.requestPermission()', function () { return H().notification.requestPermission() }, true],
    ['Notification.permission', function () { return window.Notification.permission }, true],
    ['window.appWindow.title()', function () { return H().window.appWindow.title() }, true],
    ['window.appWindow.innerSize()', function () { return H().window.appWindow.innerSize() }, true],
    ['window.availableMonitors()', function () { return H().window.availableMonitors() }, true],
    ['window.appWindow.outerPosition()', function () { return H().window.appWindow.outerPosition() }, true],
    ['window.appWindow.scaleFactor()', function () { return H().window.appWindow.scaleFactor() }, true],
    ['window.appWindow.theme()', function () { return H().window.appWindow.theme() }, true],
    ['window.primaryMonitor()', function () { return H().window.primaryMonitor() }, true],
    ['window.getAll() labels', function () { return H().window.getAll().map(function (w) { return w.label }) }, true],
    ['window.appWindow.setTitle("x")', function () { return H().window.appWindow.setTitle('x') }, true],
    ['window.appWindow.setFocus()', function () { return H().window.appWindow.setFocus() }, true],
    ['new WebviewWindow("second")', function () {
      return new Promise(function (resolve, reject) {
        var w = new (H().window.WebviewWindow)('second')
        w.once('host://created', function () { resolve('created') })
        w.once('host://error', function (e) { reject(e.payload) })
      })
    }, true],
    ['event.listen("demo")', function () { return H().event.listen('demo', function () {}) }, true],
    ['event.emit("demo", {a: 1})', function () { return H().event.emit('demo', { a: 1 }) }, true],
    ['fs.readTextFile("/etc/hostname")', function () { return H().fs.readTextFile('/etc/hostname') }, true],
    ['os.platform()', function () { return H().os.platform() }, true],
    ['clipboard.readText()', function () { return H().clipboard.readText() }, true],
    ['confirm("Sure?")', function () { return window.confirm('Sure?') }, true],
    ['alert("hi")', function () { return window.alert('hi') }, true],
    ['shell.open("https://dealer.zelvor.com/")', function () { return H().shell.open('https://dealer.zelvor.com/') }, false],
    ['dialog.ask("Proceed?")', function () { return H().dialog.ask('Proceed?', { title: '经销商' }) }, false],
    ['window.open("/other/") (pop-up outside the bridge)', function () { return window.open('/other/', '_blank', 'width=640,height=480') ? 'opened' : 'blocked' }, false],
    ['new Notification("hello")', function () { return new window.Notification('hello') }, false],
    ['updater.checkUpdate()', function () { return H().updater.checkUpdate() }, false],
  ]

  // A new section of the page; null, with a note in it, outside the client.
  /**
   * @param {string} id
   * @param {string} title
   * @returns {HTMLElement | null}
   */
  function panelSection(id, title) {
    var main = document.querySelector('main') || document.body
    var section = el('section', { id: id })
    section.append(el('h2', {}, title))
    main.append(section)
    if (typeof window.__HOST_INVOKE__ === 'function') return section
    section.append(el('p', { class: 'no' }, 'No bridge: this page is not running inside the client.'))
    return null
  }

  function build() {
    var section = panelSection('bridge-panel', '桥接面板 · Bridge panel')
    if (!section) return
    var table = el('table')
    checks.forEach(function (check) {
      var tr = el('tr')
      var name = el('td', {}, check[0])
      var cell = el('td', {}, check[2] ? '' : 'click to run')
      var act = el('td')
      var button = el('button', { type: 'button' }, 'run')
      button.addEventListener('click', function () { run(cell, check[1]) })
      act.append(button)
      tr.append(name, cell, act)
      table.append(tr)
      if (check[2]) run(cell, check[1])
    })
    section.append(table)

    // Every function of every namespace, called without arguments on a click.
    var details = el('details')
    details.append(el('summary', {}, 'All functions of the page API bundle'))
    var all = el('table')
    // Walked by name, so seen as plain records rather than the declared namespaces.
    var host = /** @type {Record<string, unknown>} */ (/** @type {unknown} */ (window.__HOST__))
    Object.keys(host).sort().forEach(function (space) {
      var ns = /** @type {Record<string, unknown>} */ (host[space])
      if (typeof ns !== 'object' || ns === null) return
      Object.keys(ns).sort().forEach(function (fn) {
        var call = ns[fn]
        if (typeof call !== 'function' || /^[A-Z]/.test(fn)) return
        var bundleFunction = call // keeps the type the test above narrowed, inside the click handler
        var tr = el('tr')
        var cell = el('td')
        var button = el('button', { type: 'button' }, space + '.' + fn + '()')
        button.addEventListener('click', function () { run(cell, function () { return bundleFunction.call(ns) }) })
        var act = el('td')
        act.append(button)
        tr.append(act, cell)
        all.append(tr)
      })
    })
    details.append(all)
    section.append(details)
  }

  // The page-driven update, for a build with the update prompt off
  // (scripts/run-demo.sh page-driven): check and install from the page, and
  // every update event as it arrives. Progress pieces are summed in one row.
  function buildUpdater() {
    var section = panelSection('updater-panel', '更新 · Update (page-driven)')
    if (!section) return
    section.append(el('p', {}, 'For a build with the update prompt off: Check asks the portal for a newer ' +
      'version, Install downloads, verifies and unpacks the one found. With the prompt on, the client asks ' +
      'in its own box instead, a check here settles only on an error, and Install stays pending.'))
    var table = el('table')
    /**
     * @param {string} label
     * @param {() => Promise<unknown>} call
     */
    function actionRow(label, call) {
      var tr = el('tr')
      var cell = el('td', {}, 'click to run')
      var act = el('td')
      var button = el('button', { type: 'button' }, 'run')
      button.addEventListener('click', function () { run(cell, call) })
      act.append(button)
      tr.append(el('td', {}, 'updater.' + label + '()'), cell, act)
      table.append(tr)
    }
    actionRow('checkUpdate', function () { return H().updater.checkUpdate() })
    actionRow('installUpdate', function () { return H().updater.installUpdate() })
    section.append(table)

    var log = el('table', { id: 'updater-events' })
    /** @type {HTMLElement | null} */
    var progress = null
    var pieces = 0
    var received = 0
    /**
     * @param {string} name
     * @param {string} text
     */
    function logRow(name, text) {
      var tr = el('tr')
      var cell = el('td', {}, text)
      tr.append(el('td', {}, new Date().toLocaleTimeString() + ' ' + name), cell)
      log.append(tr)
      return cell
    }
    /** @typedef {'host://update-available' | 'host://update-status' | 'host://update-download-progress'} UpdateEventName */
    /**
     * @template {UpdateEventName} K
     * @param {K} name
     * @returns {HostApi.EventCallback<HostApi.HostEventPayloads[K]>}
     */
    function onEvent(name) {
      return function (e) {
        /** @type {HostApi.HostEventPayloads[UpdateEventName] | undefined} */
        var payload = e ? e.payload : undefined
        // Only the status payload has a "status".
        var status = payload && typeof payload === 'object' && 'status' in payload ? payload.status : undefined
        if (name === 'host://update-download-progress') {
          var piece = /** @type {HostApi.DownloadProgressPayload} */ (payload)
          pieces += 1
          received += piece.chunkLength
          var total = piece.contentLength === null ? 'an unannounced size' : piece.contentLength + ' bytes'
          if (!progress) progress = logRow(name, '')
          progress.textContent = received + ' bytes of ' + total + ' in ' + pieces + ' pieces'
          return
        }
        if (name === 'host://update-status' && status === 'PENDING') {
          progress = null
          pieces = 0
          received = 0
        }
        var cell = logRow(name, JSON.stringify(payload === undefined ? null : payload))
        if (status === 'ERROR') cell.className = 'no'
        if (status === 'DONE') cell.className = 'yes'
      }
    }
    /** @type {UpdateEventName[]} */
    var updateEvents = ['host://update-available', 'host://update-status', 'host://update-download-progress']
    updateEvents.forEach(function (name) {
      H().event.listen(name, onEvent(name)).catch(function (e) { logRow(name, 'listen refused: ' + String(e)) })
    })
    section.append(el('p', {}, 'Update events, as they arrive:'), log)
  }

  function buildAll() {
    build()
    buildUpdater()
  }

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', buildAll)
  else buildAll()
})()
