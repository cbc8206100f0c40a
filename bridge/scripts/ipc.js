// Main script, part 3: the page's single exit to the host. "brownfield"
// hands messages on unchanged. `__HOST_POST_MESSAGE__` can be neither
// replaced nor removed, so it is looked up once.
;(function () {
  var pattern = window.__HOST_PATTERN__.pattern
  var post = window.__HOST_POST_MESSAGE__
  Object.defineProperty(window, '__HOST_IPC__', {
    value: Object.freeze(function (message) {
      if (pattern === 'brownfield') post(message)
    })
  })
})()
