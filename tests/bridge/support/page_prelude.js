// A minimal document for running the injected scripts in a bare
// JavaScriptCore context: what the scripts touch of window, document,
// navigator and console, plus the web-view layer's `window.ipc`.
// `__testNative` is installed by the test before this runs.
;(function () {
  var global = globalThis
  global.window = global
  var timers = []
  global.setTimeout = function (fn) {
    timers.push(fn)
    return timers.length
  }
  global.__testRunTimers = function () {
    var due = timers
    timers = []
    for (var i = 0; i < due.length; i++) due[i]()
    return due.length
  }
  function text(args) {
    return Array.prototype.map.call(args, String).join(' ')
  }
  global.console = {
    error: function () { __testNative.console('error', text(arguments)) },
    warn: function () { __testNative.console('warn', text(arguments)) },
    log: function () { __testNative.console('log', text(arguments)) },
    info: function () { __testNative.console('log', text(arguments)) }
  }
  // A browser's report of an uncaught exception; here it joins the page's list
  // of scripts that threw, with the message an exception there carries.
  global.reportError = function (e) {
    __testNative.exception(e instanceof Error ? e.message : String(e))
  }
  global.navigator = { userAgent: 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 TestPage', appVersion: '5.0 (X11)' }
  global.location = { href: __testNative.url }
  global.crypto = {
    getRandomValues: function (array) {
      for (var i = 0; i < array.length; i++) array[i] = Math.floor(Math.random() * 4294967296)
      return array
    }
  }
  function Target() {
    this.listeners = {}
  }
  Target.prototype.addEventListener = function (type, fn) {
    ;(this.listeners[type] = this.listeners[type] || []).push(fn)
  }
  Target.prototype.dispatch = function (type, event) {
    var list = (this.listeners[type] || []).slice()
    for (var i = 0; i < list.length; i++) list[i].call(this, event)
  }
  var windowEvents = new Target()
  global.addEventListener = function (type, fn) { windowEvents.addEventListener(type, fn) }
  var body = new Target()
  global.document = new Target()
  document.readyState = 'loading'
  document.querySelector = function (selector) { return selector === 'body' ? body : null }
  global.__testContentLoaded = function () {
    document.readyState = 'interactive'
    windowEvents.dispatch('DOMContentLoaded', {})
  }
  global.__testBody = body
  global.Notification = function () {}
  global.Notification.permission = 'default'
  global.alert = function () { __testNative.console('log', 'native alert') }
  global.confirm = function () { return false }
  Object.defineProperty(global, 'ipc', {
    value: Object.freeze({ postMessage: function (message) { __testNative.post(message) } })
  })
})()
