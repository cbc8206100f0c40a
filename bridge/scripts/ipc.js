// Main script, part 3: the page's single exit to the host. "brownfield"
// hands messages on unchanged.
;(function () {
  var pattern = window.__HOST_PATTERN__.pattern
  Object.defineProperty(window, '__HOST_IPC__', {
    value: Object.freeze(function (message) {
      if (pattern === 'brownfield') window.__HOST_POST_MESSAGE__(message)
    })
  })
})()
