// Main script, part 2: the bridge pattern, deep-frozen.
;(function () {
  function deepFreeze(object) {
    var names = Object.getOwnPropertyNames(object)
    for (var i = 0; i < names.length; i++) {
      var value = object[names[i]]
      if (value !== null && typeof value === 'object') deepFreeze(value)
    }
    return Object.freeze(object)
  }
  Object.defineProperty(window, '__HOST_PATTERN__', {
    value: deepFreeze({ pattern: "__HOST_TEMPLATE_PATTERN__" })
  })
})()
