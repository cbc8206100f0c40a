// Main script, part 4: the page API bundle. One asynchronous function per
// module command, grouped in namespaces on `window.__HOST__`. Every command
// is sent as `cmd` "host" with `__hostModule` naming the module and
// `message` holding the command object; namespaces whose module this host
// does not have are offered all the same and get the host's refusal.
;(function () {
  'use strict'

  // ---------------------------------------------------------------------
  // Call primitives (`__HOST__.host`)

  // `registerCallback` and `registerCallCallbacks` come from the main
  // script's callback registry, which runs before this bundle.
  var transformCallback = registerCallback

  // Unlike __HOST_INVOKE__, keys of `args` win over `cmd` and the ids.
  // Everything that can throw runs inside the promise's executor, so a
  // fault still arrives as a rejection.
  function invoke(cmd, args) {
    if (args === undefined) args = {}
    return new Promise(function (resolve, reject) {
      var ids = registerCallCallbacks(resolve, reject)
      window.__HOST_IPC__(Object.assign({ cmd: cmd, callback: ids.callback, error: ids.error }, args))
    })
  }

  function convertFileSrc(filePath, protocol) {
    if (protocol === undefined) protocol = 'asset'
    var path = encodeURIComponent(filePath)
    return navigator.userAgent.includes('Windows') ? 'https://' + protocol + '.localhost/' + path : protocol + '://localhost/' + path
  }

  function invokeHostApi(module, message) {
    return invoke('host', { __hostModule: module, message: message })
  }

  function currentWindowLabel() {
    var metadata = window.__HOST_METADATA__
    return metadata && metadata.__currentWindow ? metadata.__currentWindow.label : null
  }

  var isWindows = navigator.appVersion.includes('Win')

  // ---------------------------------------------------------------------
  // event

  var HostEventName = Object.freeze({
    WINDOW_RESIZED: 'host://resize',
    WINDOW_MOVED: 'host://move',
    WINDOW_CLOSE_REQUESTED: 'host://close-requested',
    WINDOW_CREATED: 'host://window-created',
    WINDOW_DESTROYED: 'host://destroyed',
    WINDOW_FOCUS: 'host://focus',
    WINDOW_BLUR: 'host://blur',
    WINDOW_SCALE_FACTOR_CHANGED: 'host://scale-change',
    WINDOW_THEME_CHANGED: 'host://theme-changed',
    WINDOW_FILE_DROP: 'host://file-drop',
    WINDOW_FILE_DROP_HOVER: 'host://file-drop-hover',
    WINDOW_FILE_DROP_CANCELLED: 'host://file-drop-cancelled',
    MENU: 'host://menu',
    CHECK_UPDATE: 'host://update',
    UPDATE_AVAILABLE: 'host://update-available',
    INSTALL_UPDATE: 'host://update-install',
    STATUS_UPDATE: 'host://update-status',
    DOWNLOAD_PROGRESS: 'host://update-download-progress'
  })

  async function unlistenEvent(event, eventId) {
    return invokeHostApi('Event', { cmd: 'unlisten', event: event, eventId: eventId })
  }

  // Resolves to a function that removes the listener.
  async function listenEvent(event, windowLabel, handler) {
    var eventId = await invokeHostApi('Event', {
      cmd: 'listen',
      event: event,
      windowLabel: windowLabel,
      handler: transformCallback(handler)
    })
    return async function () {
      return unlistenEvent(event, eventId)
    }
  }

  // The handler runs for the first event only: a second event can be on its
  // way to the page before the host has taken the unlisten.
  async function onceEvent(event, windowLabel, handler) {
    var heard = false
    return listenEvent(event, windowLabel, function (eventData) {
      if (heard) return
      heard = true
      handler(eventData)
      unlistenEvent(event, eventData.id).catch(function () {})
    })
  }

  async function emitEvent(event, windowLabel, payload) {
    return invokeHostApi('Event', { cmd: 'emit', event: event, windowLabel: windowLabel, payload: payload })
  }

  var event = {
    HostEventName: HostEventName,
    listen: async function listen(name, handler) {
      return listenEvent(name, null, handler)
    },
    once: async function once(name, handler) {
      return onceEvent(name, null, handler)
    },
    emit: async function emit(name, payload) {
      return emitEvent(name, undefined, payload)
    }
  }

  // ---------------------------------------------------------------------
  // app

  var app = {
    getName: async function getName() {
      return invokeHostApi('App', { cmd: 'getAppName' })
    },
    getVersion: async function getVersion() {
      return invokeHostApi('App', { cmd: 'getAppVersion' })
    },
    getHostVersion: async function getHostVersion() {
      return invokeHostApi('App', { cmd: 'getHostVersion' })
    },
    show: async function show() {
      return invokeHostApi('App', { cmd: 'show' })
    },
    hide: async function hide() {
      return invokeHostApi('App', { cmd: 'hide' })
    }
  }

  // ---------------------------------------------------------------------
  // cli, clipboard, process, os

  var cli = {
    getMatches: async function getMatches() {
      return invokeHostApi('Cli', { cmd: 'cliMatches' })
    }
  }

  var clipboard = {
    writeText: async function writeText(text) {
      return invokeHostApi('Clipboard', { cmd: 'writeText', data: text })
    },
    readText: async function readText() {
      return invokeHostApi('Clipboard', { cmd: 'readText', data: null })
    }
  }

  var process = {
    exit: async function exit(exitCode) {
      return invokeHostApi('Process', { cmd: 'exit', exitCode: exitCode === undefined ? 0 : exitCode })
    },
    relaunch: async function relaunch() {
      return invokeHostApi('Process', { cmd: 'relaunch' })
    }
  }

  var os = {
    EOL: isWindows ? '\r\n' : '\n',
    platform: async function platform() {
      return invokeHostApi('Os', { cmd: 'platform' })
    },
    version: async function version() {
      return invokeHostApi('Os', { cmd: 'version' })
    },
    type: async function type() {
      return invokeHostApi('Os', { cmd: 'osType' })
    },
    arch: async function arch() {
      return invokeHostApi('Os', { cmd: 'arch' })
    },
    tempdir: async function tempdir() {
      return invokeHostApi('Os', { cmd: 'tempdir' })
    },
    locale: async function locale() {
      return invokeHostApi('Os', { cmd: 'locale' })
    }
  }

  // ---------------------------------------------------------------------
  // fs and path

  var BaseDirectory = Object.freeze({
    Audio: 1,
    Cache: 2,
    Config: 3,
    Data: 4,
    LocalData: 5,
    Desktop: 6,
    Document: 7,
    Download: 8,
    Executable: 9,
    Font: 10,
    Home: 11,
    Picture: 12,
    Public: 13,
    Runtime: 14,
    Template: 15,
    Video: 16,
    Resource: 17,
    App: 18,
    Log: 19,
    Temp: 20,
    AppConfig: 21,
    AppData: 22,
    AppLocalData: 23,
    AppCache: 24,
    AppLog: 25
  })

  function fsCall(message) {
    return invokeHostApi('Fs', message)
  }

  function bytesOf(contents) {
    if (typeof contents === 'string') return Array.from(new TextEncoder().encode(contents))
    if (contents instanceof ArrayBuffer) return Array.from(new Uint8Array(contents))
    return Array.from(contents)
  }

  var fs = {
    BaseDirectory: BaseDirectory,
    Dir: BaseDirectory,
    readTextFile: async function readTextFile(filePath, options) {
      return fsCall({ cmd: 'readTextFile', path: filePath, options: options || {} })
    },
    readBinaryFile: async function readBinaryFile(filePath, options) {
      var bytes = await fsCall({ cmd: 'readFile', path: filePath, options: options || {} })
      return Uint8Array.from(bytes)
    },
    writeTextFile: async function writeTextFile(path, contents, options) {
      var file = typeof path === 'object' ? path : { path: path, contents: contents }
      var opts = typeof path === 'object' ? contents : options
      return fsCall({ cmd: 'writeFile', path: file.path, contents: bytesOf(file.contents), options: opts || {} })
    },
    writeBinaryFile: async function writeBinaryFile(path, contents, options) {
      var file = typeof path === 'object' && !(path instanceof ArrayBuffer) ? path : { path: path, contents: contents }
      var opts = file === path ? contents : options
      return fsCall({ cmd: 'writeFile', path: file.path, contents: bytesOf(file.contents || []), options: opts || {} })
    },
    readDir: async function readDir(dir, options) {
      return fsCall({ cmd: 'readDir', path: dir, options: options || {} })
    },
    createDir: async function createDir(dir, options) {
      return fsCall({ cmd: 'createDir', path: dir, options: options || {} })
    },
    removeDir: async function removeDir(dir, options) {
      return fsCall({ cmd: 'removeDir', path: dir, options: options || {} })
    },
    copyFile: async function copyFile(source, destination, options) {
      return fsCall({ cmd: 'copyFile', source: source, destination: destination, options: options || {} })
    },
    removeFile: async function removeFile(file, options) {
      return fsCall({ cmd: 'removeFile', path: file, options: options || {} })
    },
    renameFile: async function renameFile(oldPath, newPath, options) {
      return fsCall({ cmd: 'renameFile', oldPath: oldPath, newPath: newPath, options: options || {} })
    },
    exists: async function exists(path, options) {
      return fsCall({ cmd: 'exists', path: path, options: options || {} })
    }
  }

  function pathCall(message) {
    return invokeHostApi('Path', message)
  }

  function resolveDirectory(directory) {
    return async function () {
      return pathCall({ cmd: 'resolvePath', path: '', directory: directory })
    }
  }

  var path = {
    BaseDirectory: BaseDirectory,
    sep: isWindows ? '\\' : '/',
    delimiter: isWindows ? ';' : ':',
    appDir: resolveDirectory(BaseDirectory.AppConfig),
    appConfigDir: resolveDirectory(BaseDirectory.AppConfig),
    appDataDir: resolveDirectory(BaseDirectory.AppData),
    appLocalDataDir: resolveDirectory(BaseDirectory.AppLocalData),
    appCacheDir: resolveDirectory(BaseDirectory.AppCache),
    appLogDir: resolveDirectory(BaseDirectory.AppLog),
    audioDir: resolveDirectory(BaseDirectory.Audio),
    cacheDir: resolveDirectory(BaseDirectory.Cache),
    configDir: resolveDirectory(BaseDirectory.Config),
    dataDir: resolveDirectory(BaseDirectory.Data),
    desktopDir: resolveDirectory(BaseDirectory.Desktop),
    documentDir: resolveDirectory(BaseDirectory.Document),
    downloadDir: resolveDirectory(BaseDirectory.Download),
    executableDir: resolveDirectory(BaseDirectory.Executable),
    fontDir: resolveDirectory(BaseDirectory.Font),
    homeDir: resolveDirectory(BaseDirectory.Home),
    localDataDir: resolveDirectory(BaseDirectory.LocalData),
    pictureDir: resolveDirectory(BaseDirectory.Picture),
    publicDir: resolveDirectory(BaseDirectory.Public),
    resourceDir: resolveDirectory(BaseDirectory.Resource),
    runtimeDir: resolveDirectory(BaseDirectory.Runtime),
    templateDir: resolveDirectory(BaseDirectory.Template),
    videoDir: resolveDirectory(BaseDirectory.Video),
    logDir: resolveDirectory(BaseDirectory.AppLog),
    tempDir: resolveDirectory(BaseDirectory.Temp),
    resolveResource: async function resolveResource(resourcePath) {
      return pathCall({ cmd: 'resolvePath', path: resourcePath, directory: BaseDirectory.Resource })
    },
    resolve: async function resolve() {
      return pathCall({ cmd: 'resolve', paths: Array.from(arguments) })
    },
    normalize: async function normalize(p) {
      return pathCall({ cmd: 'normalize', path: p })
    },
    join: async function join() {
      return pathCall({ cmd: 'join', paths: Array.from(arguments) })
    },
    dirname: async function dirname(p) {
      return pathCall({ cmd: 'dirname', path: p })
    },
    extname: async function extname(p) {
      return pathCall({ cmd: 'extname', path: p })
    },
    basename: async function basename(p, ext) {
      return pathCall({ cmd: 'basename', path: p, ext: ext })
    },
    isAbsolute: async function isAbsolute(p) {
      return pathCall({ cmd: 'isAbsolute', path: p })
    }
  }

  // ---------------------------------------------------------------------
  // globalShortcut

  var globalShortcut = {
    register: async function register(shortcut, handler) {
      return invokeHostApi('GlobalShortcut', { cmd: 'register', shortcut: shortcut, handler: transformCallback(handler) })
    },
    registerAll: async function registerAll(shortcuts, handler) {
      return invokeHostApi('GlobalShortcut', {
        cmd: 'registerAll',
        shortcuts: shortcuts,
        handler: transformCallback(handler)
      })
    },
    isRegistered: async function isRegistered(shortcut) {
      return invokeHostApi('GlobalShortcut', { cmd: 'isRegistered', shortcut: shortcut })
    },
    unregister: async function unregister(shortcut) {
      return invokeHostApi('GlobalShortcut', { cmd: 'unregister', shortcut: shortcut })
    },
    unregisterAll: async function unregisterAll() {
      return invokeHostApi('GlobalShortcut', { cmd: 'unregisterAll' })
    }
  }

  // ---------------------------------------------------------------------
  // http

  var ResponseType = Object.freeze({ JSON: 1, Text: 2, Binary: 3 })

  function Body(type, payload) {
    this.type = type
    this.payload = payload
  }
  Body.form = function (data) {
    var form = {}
    var source = data instanceof FormData ? Array.from(data.entries()) : Object.entries(data)
    for (var i = 0; i < source.length; i++) form[source[i][0]] = source[i][1]
    return new Body('Form', form)
  }
  Body.json = function (data) {
    return new Body('Json', data)
  }
  Body.text = function (value) {
    return new Body('Text', value)
  }
  Body.bytes = function (bytes) {
    return new Body('Bytes', Array.from(bytes instanceof ArrayBuffer ? new Uint8Array(bytes) : bytes))
  }

  function Response(response) {
    this.url = response.url
    this.status = response.status
    this.ok = this.status >= 200 && this.status < 300
    this.headers = response.headers
    this.rawHeaders = response.rawHeaders
    this.data = response.data
  }

  function Client(id) {
    this.id = id
  }
  Client.prototype.drop = async function () {
    return invokeHostApi('Http', { cmd: 'dropClient', client: this.id })
  }
  Client.prototype.request = async function (options) {
    var jsonResponse = !options.responseType || options.responseType === ResponseType.JSON
    if (jsonResponse) options.responseType = ResponseType.Text
    var response = await invokeHostApi('Http', { cmd: 'httpRequest', client: this.id, options: options })
    var result = new Response(response)
    if (jsonResponse) {
      try {
        result.data = JSON.parse(result.data)
      } catch (e) {
        if (result.ok && result.data === '') {
          result.data = {}
        } else if (result.ok) {
          throw Error('Failed to parse response `' + result.data + '` as JSON: ' + e + ';\n' +
            '              try setting the `responseType` option to `ResponseType.Text` or `ResponseType.Binary` if the API does not return a JSON response.')
        }
      }
    }
    return result
  }
  function withMethod(method) {
    return async function (url, bodyOrOptions, options) {
      var hasBody = method === 'POST' || method === 'PUT' || method === 'PATCH'
      var opts = hasBody ? Object.assign({ body: bodyOrOptions }, options) : Object.assign({}, bodyOrOptions)
      return this.request(Object.assign({ method: method, url: url }, opts))
    }
  }
  Client.prototype.get = withMethod('GET')
  Client.prototype.post = withMethod('POST')
  Client.prototype.put = withMethod('PUT')
  Client.prototype.patch = withMethod('PATCH')
  Client.prototype.delete = withMethod('DELETE')

  var defaultClient = null

  var http = {
    ResponseType: ResponseType,
    Body: Body,
    Client: Client,
    Response: Response,
    getClient: async function getClient(options) {
      var id = await invokeHostApi('Http', { cmd: 'createClient', options: options })
      return new Client(id)
    },
    fetch: async function fetch(url, options) {
      if (defaultClient === null) defaultClient = await http.getClient()
      return defaultClient.request(Object.assign({ url: url, method: (options && options.method) || 'GET' }, options))
    }
  }

  // ---------------------------------------------------------------------
  // notification

  var notification = {
    isPermissionGranted: async function isPermissionGranted() {
      if (window.Notification.permission !== 'default') return window.Notification.permission === 'granted'
      return invokeHostApi('Notification', { cmd: 'isNotificationPermissionGranted' })
    },
    requestPermission: async function requestPermission() {
      return window.Notification.requestPermission()
    },
    sendNotification: function sendNotification(options) {
      if (typeof options === 'string') {
        new window.Notification(options)
      } else {
        new window.Notification(options.title, options)
      }
    }
  }

  // ---------------------------------------------------------------------
  // dialog

  function dialogOptions(options) {
    return typeof options === 'string' ? { title: options } : options || {}
  }

  var dialog = {
    open: async function open(options) {
      if (typeof options === 'object' && options !== null) Object.freeze(options)
      return invokeHostApi('Dialog', { cmd: 'openDialog', options: options || {} })
    },
    save: async function save(options) {
      if (typeof options === 'object' && options !== null) Object.freeze(options)
      return invokeHostApi('Dialog', { cmd: 'saveDialog', options: options || {} })
    },
    message: async function message(text, options) {
      var opts = dialogOptions(options)
      return invokeHostApi('Dialog', {
        cmd: 'messageDialog',
        message: String(text),
        title: opts.title,
        type: opts.type,
        buttonLabel: opts.okLabel
      })
    },
    ask: async function ask(text, options) {
      var opts = dialogOptions(options)
      return invokeHostApi('Dialog', {
        cmd: 'askDialog',
        message: String(text),
        title: opts.title,
        type: opts.type,
        buttonLabels: [opts.okLabel || 'Yes', opts.cancelLabel || 'No']
      })
    },
    confirm: async function confirm(text, options) {
      var opts = dialogOptions(options)
      return invokeHostApi('Dialog', {
        cmd: 'confirmDialog',
        message: String(text),
        title: opts.title,
        type: opts.type,
        buttonLabels: [opts.okLabel || 'Ok', opts.cancelLabel || 'Cancel']
      })
    }
  }

  // ---------------------------------------------------------------------
  // shell

  function EventEmitter() {
    this.eventListeners = Object.create(null)
  }
  EventEmitter.prototype.on = function (name, listener) {
    ;(this.eventListeners[name] = this.eventListeners[name] || []).push(listener)
    return this
  }
  EventEmitter.prototype.once = function (name, listener) {
    var self = this
    var wrapper = function (arg) {
      self.off(name, wrapper)
      listener(arg)
    }
    return this.on(name, wrapper)
  }
  EventEmitter.prototype.off = function (name, listener) {
    var listeners = this.eventListeners[name]
    if (listeners) this.eventListeners[name] = listeners.filter(function (each) { return each !== listener })
    return this
  }
  EventEmitter.prototype.emit = function (name, arg) {
    var listeners = (this.eventListeners[name] || []).slice()
    for (var i = 0; i < listeners.length; i++) listeners[i](arg)
    return listeners.length > 0
  }

  function Child(pid) {
    this.pid = pid
  }
  Child.prototype.write = async function (data) {
    return invokeHostApi('Shell', { cmd: 'stdinWrite', pid: this.pid, buffer: typeof data === 'string' ? data : Array.from(data) })
  }
  Child.prototype.kill = async function () {
    return invokeHostApi('Shell', { cmd: 'killChild', pid: this.pid })
  }

  function Command(program, args, options) {
    EventEmitter.call(this)
    this.stdout = new EventEmitter()
    this.stderr = new EventEmitter()
    this.program = program
    this.args = typeof args === 'string' ? [args] : args || []
    this.options = options || {}
  }
  Command.prototype = Object.create(EventEmitter.prototype)
  Command.prototype.constructor = Command
  Command.sidecar = function (program, args, options) {
    var command = new Command(program, args, options)
    command.options.sidecar = true
    return command
  }
  Command.prototype.spawn = async function () {
    var self = this
    var onEvent = function (event) {
      switch (event.event) {
        case 'Error':
          self.emit('error', event.payload)
          break
        case 'Terminated':
          self.emit('close', event.payload)
          break
        case 'Stdout':
          self.stdout.emit('data', event.payload)
          break
        case 'Stderr':
          self.stderr.emit('data', event.payload)
          break
      }
    }
    if (typeof this.args === 'object') Object.freeze(this.args)
    var pid = await invokeHostApi('Shell', {
      cmd: 'execute',
      program: this.program,
      args: this.args,
      options: this.options,
      onEventFn: transformCallback(onEvent)
    })
    return new Child(pid)
  }
  Command.prototype.execute = async function () {
    var self = this
    return new Promise(function (resolve, reject) {
      var stdout = []
      var stderr = []
      self.on('error', reject)
      self.stdout.on('data', function (line) { stdout.push(line) })
      self.stderr.on('data', function (line) { stderr.push(line) })
      self.on('close', function (payload) {
        resolve({ code: payload.code, signal: payload.signal, stdout: stdout.join('\n'), stderr: stderr.join('\n') })
      })
      self.spawn().catch(reject)
    })
  }

  var shell = {
    Command: Command,
    Child: Child,
    EventEmitter: EventEmitter,
    open: async function open(pathToOpen, openWith) {
      return invokeHostApi('Shell', { cmd: 'open', path: pathToOpen, with: openWith })
    }
  }

  // ---------------------------------------------------------------------
  // window

  function LogicalSize(width, height) {
    this.type = 'Logical'
    this.width = width
    this.height = height
  }
  function PhysicalSize(width, height) {
    this.type = 'Physical'
    this.width = width
    this.height = height
  }
  PhysicalSize.prototype.toLogical = function (scaleFactor) {
    return new LogicalSize(this.width / scaleFactor, this.height / scaleFactor)
  }
  function LogicalPosition(x, y) {
    this.type = 'Logical'
    this.x = x
    this.y = y
  }
  function PhysicalPosition(x, y) {
    this.type = 'Physical'
    this.x = x
    this.y = y
  }
  PhysicalPosition.prototype.toLogical = function (scaleFactor) {
    return new LogicalPosition(this.x / scaleFactor, this.y / scaleFactor)
  }

  var UserAttentionType = Object.freeze({ Critical: 1, Informational: 2 })

  function mapPhysicalSize(size) {
    return new PhysicalSize(size.width, size.height)
  }
  function mapPhysicalPosition(position) {
    return new PhysicalPosition(position.x, position.y)
  }
  function mapMonitor(monitor) {
    return monitor === null
      ? null
      : {
          name: monitor.name,
          scaleFactor: monitor.scaleFactor,
          position: mapPhysicalPosition(monitor.position),
          size: mapPhysicalSize(monitor.size)
        }
  }
  function sizePayload(size) {
    return size ? { type: size.type, data: { width: size.width, height: size.height } } : null
  }
  function positionPayload(position) {
    return { type: position.type, data: { x: position.x, y: position.y } }
  }

  // Names that stay in the page: the window object's own creation outcome.
  var localEvents = ['host://created', 'host://error']

  function manage(label, type, payload) {
    return invokeHostApi('Window', { cmd: 'manage', data: { label: label, cmd: { type: type, payload: payload } } })
  }

  function WebviewWindowHandle(label) {
    this.label = label
    this.listeners = Object.create(null)
  }
  WebviewWindowHandle.prototype.listen = async function (name, handler) {
    var self = this
    if (localEvents.includes(name)) {
      ;(this.listeners[name] = this.listeners[name] || []).push(handler)
      return function () {
        var listeners = self.listeners[name]
        var at = listeners.indexOf(handler)
        if (at >= 0) listeners.splice(at, 1)
      }
    }
    return listenEvent(name, this.label, handler)
  }
  WebviewWindowHandle.prototype.once = async function (name, handler) {
    var self = this
    if (localEvents.includes(name)) {
      var unlisten
      var wrapper = function (eventData) {
        unlisten()
        handler(eventData)
      }
      unlisten = await this.listen(name, wrapper)
      return unlisten
    }
    return onceEvent(name, self.label, handler)
  }
  WebviewWindowHandle.prototype.emit = async function (name, payload) {
    if (localEvents.includes(name)) {
      var handlers = (this.listeners[name] || []).slice()
      for (var i = 0; i < handlers.length; i++) {
        handlers[i]({ event: name, id: -1, windowLabel: this.label, payload: payload })
      }
      return
    }
    return emitEvent(name, this.label, payload)
  }

  function CloseRequestedEvent(eventData) {
    this.event = eventData.event
    this.windowLabel = eventData.windowLabel
    this.id = eventData.id
    this._preventDefault = false
  }
  CloseRequestedEvent.prototype.preventDefault = function () {
    this._preventDefault = true
  }
  CloseRequestedEvent.prototype.isPreventDefault = function () {
    return this._preventDefault
  }

  function WindowManager(label) {
    WebviewWindowHandle.call(this, label)
  }
  WindowManager.prototype = Object.create(WebviewWindowHandle.prototype)
  WindowManager.prototype.constructor = WindowManager

  function query(type, map) {
    return async function () {
      var value = await manage(this.label, type)
      return map ? map(value) : value
    }
  }
  function change(type, payloadOf) {
    return async function (argument) {
      return manage(this.label, type, payloadOf ? payloadOf(argument) : undefined)
    }
  }
  var identity = function (value) {
    return value
  }

  Object.assign(WindowManager.prototype, {
    scaleFactor: query('scaleFactor'),
    innerPosition: query('innerPosition', mapPhysicalPosition),
    outerPosition: query('outerPosition', mapPhysicalPosition),
    innerSize: query('innerSize', mapPhysicalSize),
    outerSize: query('outerSize', mapPhysicalSize),
    isFullscreen: query('isFullscreen'),
    isMinimized: query('isMinimized'),
    isMaximized: query('isMaximized'),
    isDecorated: query('isDecorated'),
    isResizable: query('isResizable'),
    isVisible: query('isVisible'),
    title: query('title'),
    theme: query('theme'),
    center: change('center'),
    requestUserAttention: change('requestUserAttention', function (type) {
      if (type === UserAttentionType.Critical) return { type: 'Critical' }
      if (type === UserAttentionType.Informational) return { type: 'Informational' }
      return null
    }),
    setResizable: change('setResizable', identity),
    setTitle: change('setTitle', identity),
    maximize: change('maximize'),
    unmaximize: change('unmaximize'),
    toggleMaximize: change('toggleMaximize'),
    minimize: change('minimize'),
    unminimize: change('unminimize'),
    show: change('show'),
    hide: change('hide'),
    close: change('close'),
    setDecorations: change('setDecorations', identity),
    setAlwaysOnTop: change('setAlwaysOnTop', identity),
    setContentProtected: change('setContentProtected', identity),
    setSize: change('setSize', sizePayload),
    setMinSize: change('setMinSize', sizePayload),
    setMaxSize: change('setMaxSize', sizePayload),
    setPosition: change('setPosition', positionPayload),
    setFullscreen: change('setFullscreen', identity),
    setFocus: change('setFocus'),
    setIcon: change('setIcon', function (icon) {
      return { icon: typeof icon === 'string' ? icon : Array.from(icon) }
    }),
    setSkipTaskbar: change('setSkipTaskbar', identity),
    setCursorGrab: change('setCursorGrab', identity),
    setCursorVisible: change('setCursorVisible', identity),
    setCursorIcon: change('setCursorIcon', identity),
    setCursorPosition: change('setCursorPosition', positionPayload),
    setIgnoreCursorEvents: change('setIgnoreCursorEvents', identity),
    startDragging: change('startDragging'),

    onResized: async function (handler) {
      return this.listen(HostEventName.WINDOW_RESIZED, function (e) {
        e.payload = mapPhysicalSize(e.payload)
        handler(e)
      })
    },
    onMoved: async function (handler) {
      return this.listen(HostEventName.WINDOW_MOVED, function (e) {
        e.payload = mapPhysicalPosition(e.payload)
        handler(e)
      })
    },
    onCloseRequested: async function (handler) {
      var self = this
      return this.listen(HostEventName.WINDOW_CLOSE_REQUESTED, async function (eventData) {
        var evt = new CloseRequestedEvent(eventData)
        await handler(evt)
        if (!evt.isPreventDefault()) await self.close()
      })
    },
    onFocusChanged: async function (handler) {
      var unlistenFocus = await this.listen(HostEventName.WINDOW_FOCUS, function (e) {
        handler(Object.assign({}, e, { payload: true }))
      })
      var unlistenBlur = await this.listen(HostEventName.WINDOW_BLUR, function (e) {
        handler(Object.assign({}, e, { payload: false }))
      })
      return function () {
        unlistenFocus()
        unlistenBlur()
      }
    },
    onScaleChanged: async function (handler) {
      return this.listen(HostEventName.WINDOW_SCALE_FACTOR_CHANGED, handler)
    },
    onMenuClicked: async function (handler) {
      return this.listen(HostEventName.MENU, handler)
    },
    onFileDropEvent: async function (handler) {
      var unlistenDrop = await this.listen(HostEventName.WINDOW_FILE_DROP, function (e) {
        handler(Object.assign({}, e, { payload: { type: 'drop', paths: e.payload } }))
      })
      var unlistenHover = await this.listen(HostEventName.WINDOW_FILE_DROP_HOVER, function (e) {
        handler(Object.assign({}, e, { payload: { type: 'hover', paths: e.payload } }))
      })
      var unlistenCancel = await this.listen(HostEventName.WINDOW_FILE_DROP_CANCELLED, function (e) {
        handler(Object.assign({}, e, { payload: { type: 'cancel' } }))
      })
      return function () {
        unlistenDrop()
        unlistenHover()
        unlistenCancel()
      }
    },
    onThemeChanged: async function (handler) {
      return this.listen(HostEventName.WINDOW_THEME_CHANGED, handler)
    }
  })

  function WebviewWindow(label, options) {
    WindowManager.call(this, label)
    var opts = options || {}
    if (!opts.skip) {
      var self = this
      invokeHostApi('Window', {
        cmd: 'createWebview',
        data: { options: Object.assign({ label: label }, opts) }
      })
        .then(function () {
          return self.emit('host://created')
        })
        .catch(function (e) {
          return self.emit('host://error', e)
        })
    }
  }
  WebviewWindow.prototype = Object.create(WindowManager.prototype)
  WebviewWindow.prototype.constructor = WebviewWindow
  WebviewWindow.getByLabel = function (label) {
    return getAll().some(function (w) { return w.label === label }) ? new WebviewWindow(label, { skip: true }) : null
  }

  function getCurrent() {
    return new WebviewWindow(currentWindowLabel(), { skip: true })
  }

  function getAll() {
    var metadata = window.__HOST_METADATA__
    var windows = metadata && metadata.__windows ? metadata.__windows : []
    return windows.map(function (w) {
      return new WebviewWindow(w.label, { skip: true })
    })
  }

  var windowNamespace = {
    WebviewWindow: WebviewWindow,
    WebviewWindowHandle: WebviewWindowHandle,
    WindowManager: WindowManager,
    CloseRequestedEvent: CloseRequestedEvent,
    LogicalSize: LogicalSize,
    PhysicalSize: PhysicalSize,
    LogicalPosition: LogicalPosition,
    PhysicalPosition: PhysicalPosition,
    UserAttentionType: UserAttentionType,
    appWindow: new WebviewWindow(currentWindowLabel(), { skip: true }),
    getCurrent: getCurrent,
    getAll: getAll,
    currentMonitor: async function currentMonitor() {
      return mapMonitor(await invokeHostApi('Window', { cmd: 'manage', data: { cmd: { type: 'currentMonitor' } } }))
    },
    primaryMonitor: async function primaryMonitor() {
      return mapMonitor(await invokeHostApi('Window', { cmd: 'manage', data: { cmd: { type: 'primaryMonitor' } } }))
    },
    availableMonitors: async function availableMonitors() {
      var monitors = await invokeHostApi('Window', { cmd: 'manage', data: { cmd: { type: 'availableMonitors' } } })
      return monitors.map(mapMonitor)
    }
  }

  // ---------------------------------------------------------------------
  // updater: driven entirely by the update events

  async function onUpdaterEvent(handler) {
    return event.listen(HostEventName.STATUS_UPDATE, function (data) {
      handler(data ? data.payload : undefined)
    })
  }

  async function checkUpdate() {
    var unlistenStatus = null
    function stopStatus() {
      if (unlistenStatus) unlistenStatus().catch(function () {})
      unlistenStatus = null
    }
    return new Promise(function (resolve, reject) {
      var settled = false
      function finish(action, value) {
        if (settled) return
        settled = true
        stopStatus()
        action(value)
      }
      ;(async function () {
        await event.once(HostEventName.UPDATE_AVAILABLE, function (data) {
          finish(resolve, { manifest: data ? data.payload : undefined, shouldUpdate: true })
        })
        unlistenStatus = await onUpdaterEvent(function (status) {
          if (!status) return
          if (status.error) {
            finish(reject, status.error)
          } else if (status.status === 'UPTODATE') {
            finish(resolve, { shouldUpdate: false })
          }
        })
        if (settled) stopStatus()
        await event.emit(HostEventName.CHECK_UPDATE)
      })().catch(function (e) {
        finish(reject, e)
      })
    })
  }

  async function installUpdate() {
    var unlistenStatus = null
    return new Promise(function (resolve, reject) {
      var settled = false
      function finish(action, value) {
        if (settled) return
        settled = true
        if (unlistenStatus) unlistenStatus().catch(function () {})
        unlistenStatus = null
        action(value)
      }
      ;(async function () {
        unlistenStatus = await onUpdaterEvent(function (status) {
          if (!status) return
          if (status.error) {
            finish(reject, status.error)
          } else if (status.status === 'DONE') {
            finish(resolve, undefined)
          }
        })
        await event.emit(HostEventName.INSTALL_UPDATE)
      })().catch(function (e) {
        finish(reject, e)
      })
    })
  }

  var updater = {
    onUpdaterEvent: onUpdaterEvent,
    checkUpdate: checkUpdate,
    installUpdate: installUpdate
  }

  // ---------------------------------------------------------------------

  window.__HOST__ = {
    app: app,
    cli: cli,
    clipboard: clipboard,
    dialog: dialog,
    event: event,
    fs: fs,
    globalShortcut: globalShortcut,
    http: http,
    notification: notification,
    os: os,
    path: path,
    process: process,
    shell: shell,
    updater: updater,
    window: windowNamespace,
    host: { invoke: invoke, transformCallback: transformCallback, convertFileSrc: convertFileSrc },
    invoke: invoke
  }
})()
