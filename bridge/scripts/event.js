// Main script, part 6: the delivery function. The host calls it with an
// event envelope; listeners registered last are called first, each with the
// same envelope carrying its own id.
;(function () {
  var registryName = "__HOST_TEMPLATE_LISTENERS__"
  Object.defineProperty(window, "__HOST_TEMPLATE_DELIVERY__", {
    value: function (eventData) {
      var registry = window[registryName]
      var listeners = (registry && registry[eventData.event]) || []
      for (var i = listeners.length - 1; i >= 0; i--) {
        var listener = listeners[i]
        if (listener.windowLabel === null || listener.windowLabel === eventData.windowLabel) {
          eventData.id = listener.id
          listener.handler(eventData)
        }
      }
    }
  })
})()
