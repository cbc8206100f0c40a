// Script 1: the page's one encoder of host messages. `Map` values, at any
// depth, travel as plain objects with the same keys and values.
;(function () {
  function replaceMaps(_key, value) {
    if (value instanceof Map) {
      var plain = {}
      value.forEach(function (entryValue, entryKey) {
        plain[entryKey] = entryValue
      })
      return plain
    }
    return value
  }
  // `window.ipc` is non-writable and non-configurable once the layer script
  // has defined it, so the first reference found is kept.
  var ipc = null
  Object.defineProperty(window, '__HOST_POST_MESSAGE__', {
    value: function (message) {
      if (!ipc) ipc = window.ipc
      ipc.postMessage(JSON.stringify(message, replaceMaps))
    }
  })
})()
