// Script 1: the page's one encoder of host messages. `Map` values, at any
// depth, travel as plain objects with the same keys and values.
Object.defineProperty(window, '__HOST_POST_MESSAGE__', {
  value: function (message) {
    window.ipc.postMessage(
      JSON.stringify(message, function (_key, value) {
        if (value instanceof Map) {
          var plain = {}
          value.forEach(function (entryValue, entryKey) {
            plain[entryKey] = entryValue
          })
          return plain
        }
        return value
      })
    )
  }
})
