// Main script, part 5: the call primitives and the browser functions that
// go through the bridge (links with target "_blank", drag regions,
// notifications, alert and confirm).
;(function () {
  if (!window.__HOST__) {
    Object.defineProperty(window, '__HOST__', { value: {} })
  }

  window.__HOST__.transformCallback = registerCallback

  // The page's exit, once it exists. It is defined non-writable and
  // non-configurable, so a reference taken once stays the same function;
  // keeping it saves a lookup on `window` per call.
  var hostIpc = null
  function ipcExit() {
    if (hostIpc === null && '__HOST_IPC__' in window) hostIpc = window.__HOST_IPC__
    return hostIpc
  }

  var ipcQueue = []
  var isWaitingForIpc = false

  function waitForIpc() {
    if (ipcExit()) {
      for (var i = 0; i < ipcQueue.length; i++) ipcQueue[i]()
      ipcQueue = []
    } else {
      setTimeout(waitForIpc, 50)
    }
  }

  window.__HOST_INVOKE__ = function invoke(cmd, args) {
    if (args === undefined) args = {}
    return new Promise(function (resolve, reject) {
      var ids = registerCallCallbacks(resolve, reject)

      if (typeof cmd === 'string') {
        args.cmd = cmd
      } else if (typeof cmd === 'object') {
        args = cmd
      } else {
        return reject(new Error('Invalid argument type.'))
      }

      // The ids are written last so that they win over keys of `args`.
      var message = Object.assign({}, args, { callback: ids.callback, error: ids.error })
      var exit = ipcExit()
      if (exit) {
        exit(message)
      } else {
        ipcQueue.push(function () {
          ipcExit()(message)
        })
        if (!isWaitingForIpc) {
          isWaitingForIpc = true
          waitForIpc()
        }
      }
    })
  }

  function hostModule(module, message) {
    return window.__HOST_INVOKE__('host', { __hostModule: module, message: message })
  }

  // Links that would open a new browsing context go to the system's handler.
  ;(function () {
    function openLinks() {
      var body = document.querySelector('body')
      if (!body) return
      body.addEventListener('click', function (e) {
        var target = e.target
        while (target != null) {
          if (target.matches && target.matches('a')) {
            var href = target.href
            if (
              href &&
              ['http://', 'https://', 'mailto:', 'tel:'].some(function (prefix) {
                return href.startsWith(prefix)
              }) &&
              target.target === '_blank'
            ) {
              hostModule('Shell', { cmd: 'open', path: href })
              e.preventDefault()
            }
            break
          }
          target = target.parentElement
        }
      })
    }
    if (document.readyState === 'complete' || document.readyState === 'interactive') {
      openLinks()
    } else {
      window.addEventListener('DOMContentLoaded', openLinks, true)
    }
  })()

  // Drag regions: the press loses its default behaviour; the host decides
  // whether the window moves.
  document.addEventListener('mousedown', function (e) {
    var target = e.target
    if (target && target.hasAttribute && target.hasAttribute('data-host-drag-region') && e.buttons === 1) {
      e.preventDefault()
      e.stopImmediatePropagation()
      hostModule('Window', {
        cmd: 'manage',
        data: { cmd: { type: e.detail === 2 ? '__toggleMaximize' : 'startDragging' } }
      })
    }
  })

  // Notifications go through the host, which decides the permission.
  ;(function () {
    var permissionSettable = false
    var permissionValue = 'default'

    function setNotificationPermission(value) {
      permissionSettable = true
      window.Notification.permission = value
      permissionSettable = false
    }

    function requestPermission() {
      return hostModule('Notification', { cmd: 'requestNotificationPermission' }).then(function (permission) {
        setNotificationPermission(permission)
        return permission
      })
    }

    function sendNotification(options) {
      if (typeof options === 'object') Object.freeze(options)
      return hostModule('Notification', { cmd: 'notification', options: options })
    }

    window.Notification = function (title, options) {
      var opts = options || {}
      opts.title = title
      sendNotification(opts)
    }
    window.Notification.requestPermission = requestPermission
    Object.defineProperty(window.Notification, 'permission', {
      enumerable: true,
      get: function () {
        return permissionValue
      },
      set: function (value) {
        if (!permissionSettable) throw new Error('Readonly property')
        permissionValue = value
      }
    })

    hostModule('Notification', { cmd: 'isNotificationPermissionGranted' }).then(function (granted) {
      if (granted === null) {
        setNotificationPermission('default')
      } else {
        setNotificationPermission(granted ? 'granted' : 'denied')
      }
    })
  })()

  window.alert = function (message) {
    hostModule('Dialog', { cmd: 'messageDialog', message: String(message) })
  }

  window.confirm = function (message) {
    return hostModule('Dialog', { cmd: 'confirmDialog', message: String(message) })
  }

  if (navigator.userAgent.includes('Mac')) {
    window.print = function () {
      return hostModule('Window', { cmd: 'manage', data: { cmd: { type: 'print' } } })
    }
  }
})()
