// Main script, part 7: tell the host a document has loaded. The host never
// answers this call.
;(function () {
  function notify() {
    window.__HOST_INVOKE__('__initialized', { url: window.location.href })
  }
  if (window.ipc) {
    notify()
  } else {
    window.addEventListener('DOMContentLoaded', notify)
  }
})()
