// Declarations of what the ZELVOR dealer client gives every page it loads:
// the page API bundle on `window.__HOST__`, the call primitives beside it,
// the event envelope and the host's event names with their payloads.
//
// A script declaration (no import or export): add this file to a project's
// `include` or reference it, and `window.__HOST__` is typed everywhere, in
// TypeScript and in JavaScript under `// @ts-check`.
//
// Each function's comment says what this client answers: the value it
// resolves to, or the text it always rejects with. A rejection value is a
// string, not an Error, unless the comment says otherwise. The whole page
// bridge answers only pages of the portal's own origin; a page from any
// other origin gets "Scope not defined for window `main` and URL `{url}`.
// See https://dealer.zelvor.com/docs/desktop-bridge/remote-access and
// https://dealer.zelvor.com/docs/desktop-bridge/scopes" for every call.
//
// The browser functions the client replaces keep their usual declarations:
// `alert(text)` shows nothing (the host refuses "messageDialog");
// `confirm(text)` returns a promise, always truthy, that rejects with
// "'dialog > confirm' not in the allowlist
// (https://dealer.zelvor.com/docs/desktop-bridge/allowlist)";
// `Notification.permission` is "denied" once the page has loaded and cannot
// be assigned ("Readonly property"); `new Notification(title)` shows
// nothing (refused as "notification > all").
//
// docs/page-api.md is the reference generated from the client's tables.

declare namespace HostApi {
  /** Any value that travels between page and host as JSON. */
  type Json = null | boolean | number | string | Json[] | { [key: string]: Json }

  /** Arguments of a call: every key other than `cmd`, `callback` and `error`. */
  type CallArgs = Record<string, unknown>

  /** The message form that `__HOST_IPC__` posts. */
  interface BridgeMessage {
    cmd: string
    callback: number
    error: number
    /** Names a built-in module; null counts as absent. */
    __hostModule?: string | null
    [argument: string]: unknown
  }

  // -------------------------------------------------------------------------
  // Events

  /** The envelope every page listener receives. */
  interface HostEvent<T = Json> {
    /** The event name. */
    event: string
    /** The window the event comes from or is about; null when the host emits on no window's behalf. */
    windowLabel: string | null
    /** The event's data; null when there is none. */
    payload: T
    /** The id of the listener being called (-1 for a window object's own page-local events). */
    id: number
  }

  type EventCallback<T = Json> = (event: HostEvent<T>) => void

  /** Removes the listener; resolves to null once the host has removed its record. */
  type UnlistenFn = () => Promise<null>

  /** The host's event names, by key. */
  const HostEventName: {
    readonly WINDOW_RESIZED: 'host://resize'
    readonly WINDOW_MOVED: 'host://move'
    readonly WINDOW_CLOSE_REQUESTED: 'host://close-requested'
    readonly WINDOW_CREATED: 'host://window-created'
    readonly WINDOW_DESTROYED: 'host://destroyed'
    readonly WINDOW_FOCUS: 'host://focus'
    readonly WINDOW_BLUR: 'host://blur'
    readonly WINDOW_SCALE_FACTOR_CHANGED: 'host://scale-change'
    readonly WINDOW_THEME_CHANGED: 'host://theme-changed'
    readonly WINDOW_FILE_DROP: 'host://file-drop'
    readonly WINDOW_FILE_DROP_HOVER: 'host://file-drop-hover'
    readonly WINDOW_FILE_DROP_CANCELLED: 'host://file-drop-cancelled'
    readonly MENU: 'host://menu'
    readonly CHECK_UPDATE: 'host://update'
    readonly UPDATE_AVAILABLE: 'host://update-available'
    readonly INSTALL_UPDATE: 'host://update-install'
    readonly STATUS_UPDATE: 'host://update-status'
    readonly DOWNLOAD_PROGRESS: 'host://update-download-progress'
  }
  /** One of the host's event names. */
  type HostEventName = (typeof HostEventName)[keyof typeof HostEventName]

  /** Sizes and positions in physical pixels, as the host sends them. */
  interface SizeData {
    width: number
    height: number
  }
  interface PositionData {
    x: number
    y: number
  }
  interface ScaleChangePayload {
    scaleFactor: number
    size: SizeData
  }
  type Theme = 'light' | 'dark'

  /** `host://update-status`: "error" holds the failure text for "ERROR" and is null otherwise. */
  interface UpdateStatusPayload {
    status: UpdateStatus
    error: string | null
  }
  type UpdateStatus = 'PENDING' | 'DOWNLOADED' | 'DONE' | 'UPTODATE' | 'ERROR'
  /** `host://update-available`. */
  interface UpdateAvailablePayload {
    /** The offered version, e.g. "0.0.2". */
    version: string
    /** The publication date as "2023-06-01 8:00:00.0 +00:00:00", or null when the release has none. */
    date: string | null
    /** The release notes; "" when the release has none. */
    body: string
  }
  /** `host://update-download-progress`. */
  interface DownloadProgressPayload {
    /** Bytes received in this piece (at most 16384). */
    chunkLength: number
    /** The size the server announced, or null. */
    contentLength: number | null
  }

  /** The payload of each of the host's events. */
  interface HostEventPayloads {
    'host://resize': SizeData
    'host://move': PositionData
    'host://close-requested': null
    /** Never emitted by this host. */
    'host://window-created': null
    'host://destroyed': null
    'host://focus': null
    'host://blur': null
    'host://scale-change': ScaleChangePayload
    'host://theme-changed': Theme
    /** The dropped items' full paths. */
    'host://file-drop': string[]
    /** The dragged items' full paths. */
    'host://file-drop-hover': string[]
    'host://file-drop-cancelled': null
    /** The chosen menu item's id; the main window has no menu, so this never arrives. */
    'host://menu': string
    /** Sent by the page; the host ignores its payload. */
    'host://update': null
    'host://update-available': UpdateAvailablePayload
    /** Sent by the page; the host ignores its payload. */
    'host://update-install': null
    'host://update-status': UpdateStatusPayload
    'host://update-download-progress': DownloadProgressPayload
  }

  /**
   * Event names are ASCII or other letters and digits, "-", "/", ":" and "_"
   * (the empty name too). Any other name is refused with "Event name must
   * include only alphanumeric characters, `-`, `/`, `:` and `_`.".
   */
  interface EventNamespace {
    readonly HostEventName: typeof HostEventName
    /**
     * Listens to `name` from every window. Answers: resolves to the function
     * that stops listening.
     */
    listen<K extends keyof HostEventPayloads>(name: K, handler: EventCallback<HostEventPayloads[K]>): Promise<UnlistenFn>
    listen<T = Json>(name: string, handler: EventCallback<T>): Promise<UnlistenFn>
    /**
     * Like `listen`; the handler runs for the first event only, and the
     * listener is removed. Answers: resolves to the function that stops listening.
     */
    once<K extends keyof HostEventPayloads>(name: K, handler: EventCallback<HostEventPayloads[K]>): Promise<UnlistenFn>
    once<T = Json>(name: string, handler: EventCallback<T>): Promise<UnlistenFn>
    /**
     * Sends `name` with `payload` to every window (this page's own listeners
     * included, with `windowLabel` "main") and to the host's listeners.
     * Answers: resolves to null.
     */
    emit(name: string, payload?: unknown): Promise<null>
  }

  // -------------------------------------------------------------------------
  // app

  interface AppNamespace {
    /** Answers: resolves to the application name, "ZELVOR经销商端". */
    getName(): Promise<string>
    /** Answers: resolves to the application version, e.g. "0.0.1". */
    getVersion(): Promise<string>
    /** Answers: resolves to "1.3.0", whatever the application version. */
    getHostVersion(): Promise<string>
    /** Refused: rejects with "'app > show' not in the allowlist (https://dealer.zelvor.com/docs/desktop-bridge/allowlist)". */
    show(): Promise<never>
    /** Refused: rejects with "'app > hide' not in the allowlist (https://dealer.zelvor.com/docs/desktop-bridge/allowlist)". */
    hide(): Promise<never>
  }

  // -------------------------------------------------------------------------
  // cli, clipboard, process, os: modules this client does not have

  /** The Cli module is not in this client. */
  interface CliNamespace {
    /** Refused: rejects with "The `Cli` module is not enabled. You must enable one of its APIs in the allowlist.". */
    getMatches(): Promise<never>
  }

  /** The Clipboard module is not in this client. */
  interface ClipboardNamespace {
    /** Refused: rejects with "The `Clipboard` module is not enabled. You must enable one of its APIs in the allowlist.". */
    writeText(text: string): Promise<never>
    /** Refused: rejects with "The `Clipboard` module is not enabled. You must enable one of its APIs in the allowlist.". */
    readText(): Promise<never>
  }

  /** The Process module is not in this client. */
  interface ProcessNamespace {
    /** Refused: rejects with "The `Process` module is not enabled. You must enable one of its APIs in the allowlist.". */
    exit(exitCode?: number): Promise<never>
    /** Refused: rejects with "The `Process` module is not enabled. You must enable one of its APIs in the allowlist.". */
    relaunch(): Promise<never>
  }

  /** The Os module is not in this client; only `EOL` answers, in the page. */
  interface OsNamespace {
    /** "\r\n" on Windows, "\n" elsewhere (from the browser's own platform text). */
    readonly EOL: string
    /** Refused: rejects with "The `Os` module is not enabled. You must enable one of its APIs in the allowlist.". */
    platform(): Promise<never>
    /** Refused: rejects with "The `Os` module is not enabled. You must enable one of its APIs in the allowlist.". */
    version(): Promise<never>
    /** Refused: rejects with "The `Os` module is not enabled. You must enable one of its APIs in the allowlist.". */
    type(): Promise<never>
    /** Refused: rejects with "The `Os` module is not enabled. You must enable one of its APIs in the allowlist.". */
    arch(): Promise<never>
    /** Refused: rejects with "The `Os` module is not enabled. You must enable one of its APIs in the allowlist.". */
    tempdir(): Promise<never>
    /** Refused: rejects with "The `Os` module is not enabled. You must enable one of its APIs in the allowlist.". */
    locale(): Promise<never>
  }

  // -------------------------------------------------------------------------
  // fs and path: modules this client does not have

  /** The folders a path may be relative to. */
  type BaseDirectories = {
    readonly Audio: 1
    readonly Cache: 2
    readonly Config: 3
    readonly Data: 4
    readonly LocalData: 5
    readonly Desktop: 6
    readonly Document: 7
    readonly Download: 8
    readonly Executable: 9
    readonly Font: 10
    readonly Home: 11
    readonly Picture: 12
    readonly Public: 13
    readonly Runtime: 14
    readonly Template: 15
    readonly Video: 16
    readonly Resource: 17
    readonly App: 18
    readonly Log: 19
    readonly Temp: 20
    readonly AppConfig: 21
    readonly AppData: 22
    readonly AppLocalData: 23
    readonly AppCache: 24
    readonly AppLog: 25
  }
  type BaseDirectory = BaseDirectories[keyof BaseDirectories]

  interface FsOptions {
    dir?: BaseDirectory
    recursive?: boolean
  }
  type BinaryContents = ArrayLike<number> | Iterable<number> | ArrayBuffer
  interface FsTextFile {
    path: string
    contents: string
  }
  interface FsBinaryFile {
    path: string
    contents: BinaryContents
  }

  /** The Fs module is not in this client: every function rejects with "The `Fs` module is not enabled. You must enable one of its APIs in the allowlist.". */
  interface FsNamespace {
    readonly BaseDirectory: BaseDirectories
    /** The same object as `BaseDirectory`. */
    readonly Dir: BaseDirectories
    /** Refused: rejects with "The `Fs` module is not enabled. You must enable one of its APIs in the allowlist.". */
    readTextFile(filePath: string, options?: FsOptions): Promise<never>
    /** Refused: rejects with "The `Fs` module is not enabled. You must enable one of its APIs in the allowlist.". */
    readBinaryFile(filePath: string, options?: FsOptions): Promise<never>
    /** Refused: rejects with "The `Fs` module is not enabled. You must enable one of its APIs in the allowlist.". */
    writeTextFile(path: string, contents: string, options?: FsOptions): Promise<never>
    writeTextFile(file: FsTextFile, options?: FsOptions): Promise<never>
    /** Refused: rejects with "The `Fs` module is not enabled. You must enable one of its APIs in the allowlist.". */
    writeBinaryFile(path: string, contents: BinaryContents, options?: FsOptions): Promise<never>
    writeBinaryFile(file: FsBinaryFile, options?: FsOptions): Promise<never>
    /** Refused: rejects with "The `Fs` module is not enabled. You must enable one of its APIs in the allowlist.". */
    readDir(dir: string, options?: FsOptions): Promise<never>
    /** Refused: rejects with "The `Fs` module is not enabled. You must enable one of its APIs in the allowlist.". */
    createDir(dir: string, options?: FsOptions): Promise<never>
    /** Refused: rejects with "The `Fs` module is not enabled. You must enable one of its APIs in the allowlist.". */
    removeDir(dir: string, options?: FsOptions): Promise<never>
    /** Refused: rejects with "The `Fs` module is not enabled. You must enable one of its APIs in the allowlist.". */
    copyFile(source: string, destination: string, options?: FsOptions): Promise<never>
    /** Refused: rejects with "The `Fs` module is not enabled. You must enable one of its APIs in the allowlist.". */
    removeFile(file: string, options?: FsOptions): Promise<never>
    /** Refused: rejects with "The `Fs` module is not enabled. You must enable one of its APIs in the allowlist.". */
    renameFile(oldPath: string, newPath: string, options?: FsOptions): Promise<never>
    /** Refused: rejects with "The `Fs` module is not enabled. You must enable one of its APIs in the allowlist.". */
    exists(path: string, options?: FsOptions): Promise<never>
  }

  /** The Path module is not in this client: every function rejects with "The `Path` module is not enabled. You must enable one of its APIs in the allowlist."; only `sep` and `delimiter` answer, in the page. */
  interface PathNamespace {
    readonly BaseDirectory: BaseDirectories
    /** "\\" on Windows, "/" elsewhere. */
    readonly sep: string
    /** ";" on Windows, ":" elsewhere. */
    readonly delimiter: string
    /** Refused: rejects with "The `Path` module is not enabled. You must enable one of its APIs in the allowlist.". */
    appDir(): Promise<never>
    /** Refused: rejects with "The `Path` module is not enabled. You must enable one of its APIs in the allowlist.". */
    appConfigDir(): Promise<never>
    /** Refused: rejects with "The `Path` module is not enabled. You must enable one of its APIs in the allowlist.". */
    appDataDir(): Promise<never>
    /** Refused: rejects with "The `Path` module is not enabled. You must enable one of its APIs in the allowlist.". */
    appLocalDataDir(): Promise<never>
    /** Refused: rejects with "The `Path` module is not enabled. You must enable one of its APIs in the allowlist.". */
    appCacheDir(): Promise<never>
    /** Refused: rejects with "The `Path` module is not enabled. You must enable one of its APIs in the allowlist.". */
    appLogDir(): Promise<never>
    /** Refused: rejects with "The `Path` module is not enabled. You must enable one of its APIs in the allowlist.". */
    audioDir(): Promise<never>
    /** Refused: rejects with "The `Path` module is not enabled. You must enable one of its APIs in the allowlist.". */
    cacheDir(): Promise<never>
    /** Refused: rejects with "The `Path` module is not enabled. You must enable one of its APIs in the allowlist.". */
    configDir(): Promise<never>
    /** Refused: rejects with "The `Path` module is not enabled. You must enable one of its APIs in the allowlist.". */
    dataDir(): Promise<never>
    /** Refused: rejects with "The `Path` module is not enabled. You must enable one of its APIs in the allowlist.". */
    desktopDir(): Promise<never>
    /** Refused: rejects with "The `Path` module is not enabled. You must enable one of its APIs in the allowlist.". */
    documentDir(): Promise<never>
    /** Refused: rejects with "The `Path` module is not enabled. You must enable one of its APIs in the allowlist.". */
    downloadDir(): Promise<never>
    /** Refused: rejects with "The `Path` module is not enabled. You must enable one of its APIs in the allowlist.". */
    executableDir(): Promise<never>
    /** Refused: rejects with "The `Path` module is not enabled. You must enable one of its APIs in the allowlist.". */
    fontDir(): Promise<never>
    /** Refused: rejects with "The `Path` module is not enabled. You must enable one of its APIs in the allowlist.". */
    homeDir(): Promise<never>
    /** Refused: rejects with "The `Path` module is not enabled. You must enable one of its APIs in the allowlist.". */
    localDataDir(): Promise<never>
    /** Refused: rejects with "The `Path` module is not enabled. You must enable one of its APIs in the allowlist.". */
    pictureDir(): Promise<never>
    /** Refused: rejects with "The `Path` module is not enabled. You must enable one of its APIs in the allowlist.". */
    publicDir(): Promise<never>
    /** Refused: rejects with "The `Path` module is not enabled. You must enable one of its APIs in the allowlist.". */
    resourceDir(): Promise<never>
    /** Refused: rejects with "The `Path` module is not enabled. You must enable one of its APIs in the allowlist.". */
    runtimeDir(): Promise<never>
    /** Refused: rejects with "The `Path` module is not enabled. You must enable one of its APIs in the allowlist.". */
    templateDir(): Promise<never>
    /** Refused: rejects with "The `Path` module is not enabled. You must enable one of its APIs in the allowlist.". */
    videoDir(): Promise<never>
    /** Refused: rejects with "The `Path` module is not enabled. You must enable one of its APIs in the allowlist.". */
    logDir(): Promise<never>
    /** Refused: rejects with "The `Path` module is not enabled. You must enable one of its APIs in the allowlist.". */
    tempDir(): Promise<never>
    /** Refused: rejects with "The `Path` module is not enabled. You must enable one of its APIs in the allowlist.". */
    resolveResource(resourcePath: string): Promise<never>
    /** Refused: rejects with "The `Path` module is not enabled. You must enable one of its APIs in the allowlist.". */
    resolve(...paths: string[]): Promise<never>
    /** Refused: rejects with "The `Path` module is not enabled. You must enable one of its APIs in the allowlist.". */
    normalize(path: string): Promise<never>
    /** Refused: rejects with "The `Path` module is not enabled. You must enable one of its APIs in the allowlist.". */
    join(...paths: string[]): Promise<never>
    /** Refused: rejects with "The `Path` module is not enabled. You must enable one of its APIs in the allowlist.". */
    dirname(path: string): Promise<never>
    /** Refused: rejects with "The `Path` module is not enabled. You must enable one of its APIs in the allowlist.". */
    extname(path: string): Promise<never>
    /** Refused: rejects with "The `Path` module is not enabled. You must enable one of its APIs in the allowlist.". */
    basename(path: string, ext?: string): Promise<never>
    /** Refused: rejects with "The `Path` module is not enabled. You must enable one of its APIs in the allowlist.". */
    isAbsolute(path: string): Promise<never>
  }

  // -------------------------------------------------------------------------
  // globalShortcut: a module this client does not have

  /** The GlobalShortcut module is not in this client. */
  interface GlobalShortcutNamespace {
    /** Refused: rejects with "The `GlobalShortcut` module is not enabled. You must enable one of its APIs in the allowlist.". */
    register(shortcut: string, handler: (shortcut: string) => void): Promise<never>
    /** Refused: rejects with "The `GlobalShortcut` module is not enabled. You must enable one of its APIs in the allowlist.". */
    registerAll(shortcuts: string[], handler: (shortcut: string) => void): Promise<never>
    /** Refused: rejects with "The `GlobalShortcut` module is not enabled. You must enable one of its APIs in the allowlist.". */
    isRegistered(shortcut: string): Promise<never>
    /** Refused: rejects with "The `GlobalShortcut` module is not enabled. You must enable one of its APIs in the allowlist.". */
    unregister(shortcut: string): Promise<never>
    /** Refused: rejects with "The `GlobalShortcut` module is not enabled. You must enable one of its APIs in the allowlist.". */
    unregisterAll(): Promise<never>
  }

  // -------------------------------------------------------------------------
  // http: a module this client does not have

  type ResponseTypes = { readonly JSON: 1; readonly Text: 2; readonly Binary: 3 }
  type ResponseType = ResponseTypes[keyof ResponseTypes]

  interface HttpOptions {
    method?: string
    url?: string
    headers?: Record<string, string>
    query?: Record<string, string>
    body?: Body
    timeout?: number
    responseType?: ResponseType
  }
  type RequestOptions = Omit<HttpOptions, 'method' | 'url' | 'body'>

  /** A request body, as the Http module would take it. */
  class Body {
    constructor(type: string, payload: unknown)
    type: string
    payload: unknown
    static form(data: Record<string, unknown> | FormData): Body
    static json(data: unknown): Body
    static text(value: string): Body
    static bytes(bytes: ArrayBuffer | ArrayLike<number>): Body
  }

  class Response<T = unknown> {
    constructor(response: { url: string; status: number; headers: Record<string, string>; rawHeaders: Record<string, string[]>; data: T })
    url: string
    status: number
    ok: boolean
    headers: Record<string, string>
    rawHeaders: Record<string, string[]>
    data: T
  }

  /** A client of the Http module; `http.getClient` never makes one here, as the module is absent. */
  class Client {
    constructor(id: number)
    id: number
    /** Refused: rejects with "The `Http` module is not enabled. You must enable one of its APIs in the allowlist.". */
    drop(): Promise<never>
    /** Refused: rejects with "The `Http` module is not enabled. You must enable one of its APIs in the allowlist.". */
    request(options: HttpOptions): Promise<never>
    /** Refused: rejects with "The `Http` module is not enabled. You must enable one of its APIs in the allowlist.". */
    get(url: string, options?: RequestOptions): Promise<never>
    /** Refused: rejects with "The `Http` module is not enabled. You must enable one of its APIs in the allowlist.". */
    post(url: string, body?: Body, options?: RequestOptions): Promise<never>
    /** Refused: rejects with "The `Http` module is not enabled. You must enable one of its APIs in the allowlist.". */
    put(url: string, body?: Body, options?: RequestOptions): Promise<never>
    /** Refused: rejects with "The `Http` module is not enabled. You must enable one of its APIs in the allowlist.". */
    patch(url: string, body?: Body, options?: RequestOptions): Promise<never>
    /** Refused: rejects with "The `Http` module is not enabled. You must enable one of its APIs in the allowlist.". */
    delete(url: string, options?: RequestOptions): Promise<never>
  }

  /** The Http module is not in this client; use the page's own `fetch`. */
  interface HttpNamespace {
    readonly ResponseType: ResponseTypes
    readonly Body: typeof Body
    readonly Client: typeof Client
    readonly Response: typeof Response
    /** Refused: rejects with "The `Http` module is not enabled. You must enable one of its APIs in the allowlist.". */
    getClient(options?: { maxRedirections?: number; connectTimeout?: number }): Promise<never>
    /** Refused: rejects with "The `Http` module is not enabled. You must enable one of its APIs in the allowlist.". */
    fetch(url: string, options?: HttpOptions): Promise<never>
  }

  // -------------------------------------------------------------------------
  // notification

  interface NotificationNamespace {
    /** Answers: resolves to false (this client never allows notifications). */
    isPermissionGranted(): Promise<boolean>
    /** Answers: resolves to "denied". */
    requestPermission(): Promise<NotificationPermission>
    /**
     * Shows nothing: the host refuses it with "'notification > all' not in
     * the allowlist (https://dealer.zelvor.com/docs/desktop-bridge/allowlist)",
     * a rejection nothing awaits. Returns at once.
     */
    sendNotification(options: string | (NotificationOptions & { title: string })): void
  }

  // -------------------------------------------------------------------------
  // dialog

  interface DialogFilter {
    name: string
    extensions: string[]
  }
  interface OpenDialogOptions {
    title?: string
    filters?: DialogFilter[]
    defaultPath?: string
    multiple?: boolean
    directory?: boolean
    recursive?: boolean
  }
  interface SaveDialogOptions {
    title?: string
    filters?: DialogFilter[]
    defaultPath?: string
  }
  interface MessageDialogOptions {
    /** The box's title; the application name when absent. */
    title?: string
    /** "warning" or "error" (any letter case) choose that icon; anything else the information icon. */
    type?: 'info' | 'warning' | 'error'
    okLabel?: string
  }
  interface ConfirmDialogOptions extends MessageDialogOptions {
    cancelLabel?: string
  }

  interface DialogNamespace {
    /** Refused: rejects with "'dialog > open' not in the allowlist (https://dealer.zelvor.com/docs/desktop-bridge/allowlist)". */
    open(options?: OpenDialogOptions): Promise<never>
    /** Refused: rejects with "'dialog > save' not in the allowlist (https://dealer.zelvor.com/docs/desktop-bridge/allowlist)". */
    save(options?: SaveDialogOptions): Promise<never>
    /** Refused: rejects with "'dialog > message' not in the allowlist (https://dealer.zelvor.com/docs/desktop-bridge/allowlist)". */
    message(text: string, options?: string | MessageDialogOptions): Promise<never>
    /**
     * Asks a yes/no question in a native box owned by the window; `options`
     * as a string is the title. The buttons are labelled `okLabel` and
     * `cancelLabel` ("Yes" and "No" when absent). Answers: resolves to true
     * for the first button, false for the second, Esc or the close button.
     */
    ask(text: string, options?: string | ConfirmDialogOptions): Promise<boolean>
    /** Refused: rejects with "'dialog > confirm' not in the allowlist (https://dealer.zelvor.com/docs/desktop-bridge/allowlist)". */
    confirm(text: string, options?: string | ConfirmDialogOptions): Promise<never>
  }

  // -------------------------------------------------------------------------
  // shell

  class EventEmitter<E extends string = string> {
    constructor()
    on(name: E, listener: (arg: any) => void): this
    once(name: E, listener: (arg: any) => void): this
    off(name: E, listener: (arg: any) => void): this
    /** Calls the listeners of `name`; true when there was one. */
    emit(name: E, arg?: unknown): boolean
  }

  /** A running program; no page can start one in this client. */
  class Child {
    constructor(pid: number)
    pid: number
    /** Refused: rejects with "'shell > execute or shell > sidecar' not in the allowlist (https://dealer.zelvor.com/docs/desktop-bridge/allowlist)". */
    write(data: string | ArrayLike<number>): Promise<never>
    /** Refused: rejects with "'shell > execute or shell > sidecar' not in the allowlist (https://dealer.zelvor.com/docs/desktop-bridge/allowlist)". */
    kill(): Promise<never>
  }

  interface SpawnOptions {
    cwd?: string
    env?: Record<string, string>
    encoding?: string
  }
  interface ChildProcessResult {
    code: number | null
    signal: number | null
    stdout: string
    stderr: string
  }

  /** A program to run; this client refuses to run any. */
  class Command extends EventEmitter<'close' | 'error'> {
    constructor(program: string, args?: string | string[], options?: SpawnOptions)
    static sidecar(program: string, args?: string | string[], options?: SpawnOptions): Command
    stdout: EventEmitter<'data'>
    stderr: EventEmitter<'data'>
    program: string
    args: string[]
    options: SpawnOptions & { sidecar?: boolean }
    /** Refused: rejects with "'shell > execute or shell > sidecar' not in the allowlist (https://dealer.zelvor.com/docs/desktop-bridge/allowlist)". */
    spawn(): Promise<never>
    /** Refused: rejects with "'shell > execute or shell > sidecar' not in the allowlist (https://dealer.zelvor.com/docs/desktop-bridge/allowlist)". */
    execute(): Promise<never>
  }

  interface ShellNamespace {
    readonly Command: typeof Command
    readonly Child: typeof Child
    readonly EventEmitter: typeof EventEmitter
    /**
     * Opens a web, mail or telephone address with the system's handler, or
     * with `openWith`: "open", "start", "xdg-open", "gio", "gnome-open",
     * "kde-open", "wslview", "firefox", "chrome", "google chrome",
     * "chromium" or "safari", in any letter case. Answers: resolves to null
     * once the system has accepted the launch. Rejects with "unknown program
     * name: {openWith}" for another program, and with "shell error: failed
     * to open: Scoped command argument at position 0 was found, but failed
     * regex validation ^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+" for an
     * address that does not match that pattern or holds a double quote.
     */
    open(path: string, openWith?: string): Promise<null>
  }

  // -------------------------------------------------------------------------
  // window

  class LogicalSize {
    constructor(width: number, height: number)
    type: 'Logical'
    width: number
    height: number
  }
  class PhysicalSize {
    constructor(width: number, height: number)
    type: 'Physical'
    width: number
    height: number
    toLogical(scaleFactor: number): LogicalSize
  }
  class LogicalPosition {
    constructor(x: number, y: number)
    type: 'Logical'
    x: number
    y: number
  }
  class PhysicalPosition {
    constructor(x: number, y: number)
    type: 'Physical'
    x: number
    y: number
    toLogical(scaleFactor: number): LogicalPosition
  }

  type UserAttentionTypes = { readonly Critical: 1; readonly Informational: 2 }
  type UserAttentionType = UserAttentionTypes[keyof UserAttentionTypes]

  interface Monitor {
    /** The system's name of the display, or null. */
    name: string | null
    size: PhysicalSize
    position: PhysicalPosition
    scaleFactor: number
  }

  /** What `onFileDropEvent` hands its handler. */
  type FileDropEvent = { type: 'hover'; paths: string[] } | { type: 'drop'; paths: string[] } | { type: 'cancel' }

  /** The two names a window object keeps to itself: they never reach the host. */
  type WindowLocalEventName = 'host://created' | 'host://error'

  /** A window by label, with events bound to that label. */
  class WebviewWindowHandle {
    constructor(label: string)
    label: string
    /**
     * Listens to `name` from this window. For "host://created" and
     * "host://error" the listener stays in the page and the function it
     * resolves to is synchronous.
     */
    listen(name: WindowLocalEventName, handler: EventCallback<unknown>): Promise<() => void>
    listen<K extends keyof HostEventPayloads>(name: K, handler: EventCallback<HostEventPayloads[K]>): Promise<UnlistenFn>
    listen<T = Json>(name: string, handler: EventCallback<T>): Promise<UnlistenFn>
    /** Like `listen`, for the first event only. */
    once(name: WindowLocalEventName, handler: EventCallback<unknown>): Promise<() => void>
    once<K extends keyof HostEventPayloads>(name: K, handler: EventCallback<HostEventPayloads[K]>): Promise<UnlistenFn>
    once<T = Json>(name: string, handler: EventCallback<T>): Promise<UnlistenFn>
    /**
     * Sends `name` to the windows labelled like this one. "host://created"
     * and "host://error" go to this object's own listeners (with `id` -1)
     * and resolve to undefined; any other name resolves to null.
     */
    emit(name: string, payload?: unknown): Promise<null | undefined>
  }

  /** The envelope `onCloseRequested` hands its handler. */
  class CloseRequestedEvent {
    constructor(eventData: HostEvent<null>)
    event: string
    windowLabel: string | null
    id: number
    /** Keeps the window open; without it the bundle then asks to close the window, which is refused. */
    preventDefault(): void
    isPreventDefault(): boolean
  }

  /**
   * Reads a window's state. This client answers the queries and refuses
   * every change. A label that names no open window rejects with "webview
   * not found: invalid label or it was closed".
   */
  class WindowManager extends WebviewWindowHandle {
    constructor(label: string)
    /** Answers: resolves to the scale factor (physical pixels per logical pixel). */
    scaleFactor(): Promise<number>
    /** Answers: resolves to the top-left corner of the client area. */
    innerPosition(): Promise<PhysicalPosition>
    /** Answers: resolves to the top-left corner of the window with its frame. */
    outerPosition(): Promise<PhysicalPosition>
    /** Answers: resolves to the size of the client area. */
    innerSize(): Promise<PhysicalSize>
    /** Answers: resolves to the size of the window with its frame. */
    outerSize(): Promise<PhysicalSize>
    /** Answers: resolves to whether the window is full-screen. */
    isFullscreen(): Promise<boolean>
    /** Answers: resolves to whether the window is minimised. */
    isMinimized(): Promise<boolean>
    /** Answers: resolves to whether the window is maximised. */
    isMaximized(): Promise<boolean>
    /** Answers: resolves to whether the window has its frame and title bar. */
    isDecorated(): Promise<boolean>
    /** Answers: resolves to whether the user can resize the window. */
    isResizable(): Promise<boolean>
    /** Answers: resolves to whether the window is shown. */
    isVisible(): Promise<boolean>
    /** Answers: resolves to the window's title. */
    title(): Promise<string>
    /** Answers: resolves to "dark" when the window shows the dark theme, else "light". */
    theme(): Promise<Theme>
    /** Refused: rejects with "'window > center' not in the allowlist (https://dealer.zelvor.com/docs/desktop-bridge/allowlist)". */
    center(): Promise<never>
    /** Refused: rejects with "'window > requestUserAttention' not in the allowlist (https://dealer.zelvor.com/docs/desktop-bridge/allowlist)". */
    requestUserAttention(requestType: UserAttentionType | null): Promise<never>
    /** Refused: rejects with "'window > setResizable' not in the allowlist (https://dealer.zelvor.com/docs/desktop-bridge/allowlist)". */
    setResizable(resizable: boolean): Promise<never>
    /** Refused: rejects with "'window > setTitle' not in the allowlist (https://dealer.zelvor.com/docs/desktop-bridge/allowlist)". */
    setTitle(title: string): Promise<never>
    /** Refused: rejects with "'window > maximize' not in the allowlist (https://dealer.zelvor.com/docs/desktop-bridge/allowlist)". */
    maximize(): Promise<never>
    /** Refused: rejects with "'window > unmaximize' not in the allowlist (https://dealer.zelvor.com/docs/desktop-bridge/allowlist)". */
    unmaximize(): Promise<never>
    /** Refused: rejects with "'window > maximize and window > unmaximize' not in the allowlist (https://dealer.zelvor.com/docs/desktop-bridge/allowlist)". */
    toggleMaximize(): Promise<never>
    /** Refused: rejects with "'window > minimize' not in the allowlist (https://dealer.zelvor.com/docs/desktop-bridge/allowlist)". */
    minimize(): Promise<never>
    /** Refused: rejects with "'window > unminimize' not in the allowlist (https://dealer.zelvor.com/docs/desktop-bridge/allowlist)". */
    unminimize(): Promise<never>
    /** Refused: rejects with "'window > show' not in the allowlist (https://dealer.zelvor.com/docs/desktop-bridge/allowlist)". */
    show(): Promise<never>
    /** Refused: rejects with "'window > hide' not in the allowlist (https://dealer.zelvor.com/docs/desktop-bridge/allowlist)". */
    hide(): Promise<never>
    /** Refused: rejects with "'window > close' not in the allowlist (https://dealer.zelvor.com/docs/desktop-bridge/allowlist)". */
    close(): Promise<never>
    /** Refused: rejects with "'window > setDecorations' not in the allowlist (https://dealer.zelvor.com/docs/desktop-bridge/allowlist)". */
    setDecorations(decorations: boolean): Promise<never>
    /** Refused: rejects with "'window > setAlwaysOnTop' not in the allowlist (https://dealer.zelvor.com/docs/desktop-bridge/allowlist)". */
    setAlwaysOnTop(alwaysOnTop: boolean): Promise<never>
    /** Refused: rejects with "'window > setContentProtected' not in the allowlist (https://dealer.zelvor.com/docs/desktop-bridge/allowlist)". */
    setContentProtected(protected_: boolean): Promise<never>
    /** Refused: rejects with "'window > setSize' not in the allowlist (https://dealer.zelvor.com/docs/desktop-bridge/allowlist)". */
    setSize(size: LogicalSize | PhysicalSize): Promise<never>
    /** Refused: rejects with "'window > setMinSize' not in the allowlist (https://dealer.zelvor.com/docs/desktop-bridge/allowlist)". */
    setMinSize(size: LogicalSize | PhysicalSize | null | undefined): Promise<never>
    /** Refused: rejects with "'window > setMaxSize' not in the allowlist (https://dealer.zelvor.com/docs/desktop-bridge/allowlist)". */
    setMaxSize(size: LogicalSize | PhysicalSize | null | undefined): Promise<never>
    /** Refused: rejects with "'window > setPosition' not in the allowlist (https://dealer.zelvor.com/docs/desktop-bridge/allowlist)". */
    setPosition(position: LogicalPosition | PhysicalPosition): Promise<never>
    /** Refused: rejects with "'window > setFullscreen' not in the allowlist (https://dealer.zelvor.com/docs/desktop-bridge/allowlist)". */
    setFullscreen(fullscreen: boolean): Promise<never>
    /** Refused: rejects with "'window' not in the allowlist (https://dealer.zelvor.com/docs/desktop-bridge/allowlist)" (the operation has no name of its own). */
    setFocus(): Promise<never>
    /** Refused: rejects with "'window > setIcon' not in the allowlist (https://dealer.zelvor.com/docs/desktop-bridge/allowlist)". */
    setIcon(icon: string | ArrayLike<number>): Promise<never>
    /** Refused: rejects with "'window > setSkipTaskbar' not in the allowlist (https://dealer.zelvor.com/docs/desktop-bridge/allowlist)". */
    setSkipTaskbar(skip: boolean): Promise<never>
    /** Refused: rejects with "'window > setCursorGrab' not in the allowlist (https://dealer.zelvor.com/docs/desktop-bridge/allowlist)". */
    setCursorGrab(grab: boolean): Promise<never>
    /** Refused: rejects with "'window > setCursorVisible' not in the allowlist (https://dealer.zelvor.com/docs/desktop-bridge/allowlist)". */
    setCursorVisible(visible: boolean): Promise<never>
    /** Refused: rejects with "'window > setCursorIcon' not in the allowlist (https://dealer.zelvor.com/docs/desktop-bridge/allowlist)". */
    setCursorIcon(icon: string): Promise<never>
    /** Refused: rejects with "'window > setCursorPosition' not in the allowlist (https://dealer.zelvor.com/docs/desktop-bridge/allowlist)". */
    setCursorPosition(position: LogicalPosition | PhysicalPosition): Promise<never>
    /** Refused: rejects with "'window > setIgnoreCursorEvents' not in the allowlist (https://dealer.zelvor.com/docs/desktop-bridge/allowlist)". */
    setIgnoreCursorEvents(ignore: boolean): Promise<never>
    /** Refused: rejects with "'window > startDragging' not in the allowlist (https://dealer.zelvor.com/docs/desktop-bridge/allowlist)". */
    startDragging(): Promise<never>

    /** `host://resize` from this window, its payload as a PhysicalSize. Answers: resolves to the function that stops listening. */
    onResized(handler: EventCallback<PhysicalSize>): Promise<UnlistenFn>
    /** `host://move` from this window, its payload as a PhysicalPosition. Answers: resolves to the function that stops listening. */
    onMoved(handler: EventCallback<PhysicalPosition>): Promise<UnlistenFn>
    /**
     * `host://close-requested` for this window. While this listener exists
     * the close button no longer closes the window, even after a reload;
     * unless the handler calls `preventDefault()` the bundle then asks to
     * close the window, which this client refuses, so the window stays open
     * either way. Answers: resolves to the function that stops listening
     * (and gives the close button back).
     */
    onCloseRequested(handler: (event: CloseRequestedEvent) => void | Promise<void>): Promise<UnlistenFn>
    /** `host://focus` and `host://blur`, with `payload` true and false. Answers: resolves to one function that stops both. */
    onFocusChanged(handler: EventCallback<boolean>): Promise<() => void>
    /** `host://scale-change` from this window. Answers: resolves to the function that stops listening. */
    onScaleChanged(handler: EventCallback<ScaleChangePayload>): Promise<UnlistenFn>
    /** `host://menu`, which never arrives here: the window has no menu. Answers: resolves to the function that stops listening. */
    onMenuClicked(handler: EventCallback<string>): Promise<UnlistenFn>
    /** The three file-drop events as one. Answers: resolves to one function that stops all three. */
    onFileDropEvent(handler: EventCallback<FileDropEvent>): Promise<() => void>
    /** `host://theme-changed` from this window. Answers: resolves to the function that stops listening. */
    onThemeChanged(handler: EventCallback<Theme>): Promise<UnlistenFn>
  }

  interface WindowOptions {
    /** Only names an existing window: nothing is created, nothing is sent. */
    skip?: boolean
    [option: string]: unknown
  }

  /**
   * A window. Constructed without `{ skip: true }` it asks the host to create
   * the window, which is refused: its "host://error" listeners receive
   * "'window > create' not in the allowlist (https://dealer.zelvor.com/docs/desktop-bridge/allowlist)"
   * as `payload`, and no window appears.
   */
  class WebviewWindow extends WindowManager {
    constructor(label: string, options?: WindowOptions)
    /** Answers: the window of that label when it exists (as `getAll` lists them), else null. */
    static getByLabel(label: string): WebviewWindow | null
  }

  interface WindowNamespace {
    readonly WebviewWindow: typeof WebviewWindow
    readonly WebviewWindowHandle: typeof WebviewWindowHandle
    readonly WindowManager: typeof WindowManager
    readonly CloseRequestedEvent: typeof CloseRequestedEvent
    readonly LogicalSize: typeof LogicalSize
    readonly PhysicalSize: typeof PhysicalSize
    readonly LogicalPosition: typeof LogicalPosition
    readonly PhysicalPosition: typeof PhysicalPosition
    readonly UserAttentionType: UserAttentionTypes
    /** The window this document lives in ("main"). */
    readonly appWindow: WebviewWindow
    /** Answers: the window this document lives in. */
    getCurrent(): WebviewWindow
    /** Answers: every window, from the labels the client wrote into the page (just "main"). */
    getAll(): WebviewWindow[]
    /** Answers: resolves to the monitor the window is on, or null. */
    currentMonitor(): Promise<Monitor | null>
    /** Answers: resolves to the primary monitor, or null. */
    primaryMonitor(): Promise<Monitor | null>
    /** Answers: resolves to every monitor. */
    availableMonitors(): Promise<Monitor[]>
  }

  // -------------------------------------------------------------------------
  // updater: driven by the update events

  type UpdateResult = { shouldUpdate: true; manifest: UpdateAvailablePayload } | { shouldUpdate: false }

  /**
   * This client asks the user itself, in its own box, whether to install a
   * newer version (at start, and on every `checkUpdate`). A build with that
   * prompt off leaves checking and installing to the page.
   */
  interface UpdaterNamespace {
    /** Calls `handler` with every `host://update-status` payload. Answers: resolves to the function that stops listening. */
    onUpdaterEvent(handler: (status: UpdateStatusPayload) => void): Promise<UnlistenFn>
    /**
     * Asks the host for a newer version. Here the host answers with its own
     * box, so the promise settles only by rejecting with an "ERROR" status's
     * text (e.g. "No updates available", "Could not fetch a valid release
     * JSON from the remote"). With the prompt off it resolves to
     * `{ shouldUpdate: true, manifest }` or `{ shouldUpdate: false }`.
     */
    checkUpdate(): Promise<UpdateResult>
    /**
     * Installs the version the last check found. Here nothing listens to the
     * request, so the promise stays pending unless an "ERROR" status
     * arrives. With the prompt off it resolves on "DONE" and rejects with an
     * "ERROR" status's text; an installer, once started, ends the client.
     */
    installUpdate(): Promise<void>
  }

  // -------------------------------------------------------------------------
  // The call primitives and the whole object

  /** A page function registered under `window['_' + id]`. */
  type TransformCallback = (callback?: (value: any) => unknown, once?: boolean) => number

  interface HostPrimitives {
    /** Sends `cmd` with `args` (keys of `args` win over `cmd`). Answers: resolves to the host's value, rejects with its failure text. */
    invoke<T = Json>(cmd: string, args?: CallArgs): Promise<T>
    /** Registers `callback` under `window['_' + id]` (deleted after one call when `once`). Answers: the id. */
    transformCallback: TransformCallback
    /** Answers: the asset address of a local file, "https://asset.localhost/{path}" on Windows. The host serves no such address. */
    convertFileSrc(filePath: string, protocol?: string): string
  }

  /** `window.__HOST__`: one asynchronous function per module command, in namespaces. */
  interface Host {
    readonly app: AppNamespace
    readonly cli: CliNamespace
    readonly clipboard: ClipboardNamespace
    readonly dialog: DialogNamespace
    readonly event: EventNamespace
    readonly fs: FsNamespace
    readonly globalShortcut: GlobalShortcutNamespace
    readonly http: HttpNamespace
    readonly notification: NotificationNamespace
    readonly os: OsNamespace
    readonly path: PathNamespace
    readonly process: ProcessNamespace
    readonly shell: ShellNamespace
    readonly updater: UpdaterNamespace
    readonly window: WindowNamespace
    readonly host: HostPrimitives
    /**
     * Sends `cmd` with `args`; keys of `args` win over `cmd`. Answers:
     * `greet` with `{ name }` resolves to "Hello, {name}! You've been greeted
     * from C++!"; any other name rejects with "command {cmd} not found", a
     * "plugin:" name with "plugin {name} not found".
     */
    invoke<T = Json>(cmd: string, args?: CallArgs): Promise<T>
    /** Registers `callback` under `window['_' + id]` (deleted after one call when `once`). Answers: the id. */
    transformCallback: TransformCallback
  }

  interface Metadata {
    /** Every window's label, as the page was prepared ([{ label: "main" }]). */
    __windows: { label: string }[]
    /** This document's window ({ label: "main" }). */
    __currentWindow: { label: string }
  }
}

/** The page API bundle. */
declare var __HOST__: HostApi.Host

/**
 * Sends a call and settles with its answer. `cmd` is a command name (then
 * `args.cmd` is set to it: the caller's object changes) or a whole message
 * object. Answers as `__HOST__.invoke`; a `cmd` that is neither string nor
 * object rejects with an Error "Invalid argument type." and sends nothing.
 */
declare var __HOST_INVOKE__: <T = HostApi.Json>(cmd: string | HostApi.CallArgs, args?: HostApi.CallArgs) => Promise<T>

interface Window {
  /** Posts a ready message and waits for nothing. Cannot be replaced. */
  readonly __HOST_IPC__: (message: HostApi.BridgeMessage) => void
  /** Encodes one message (Map values as objects) and posts it. Cannot be replaced. */
  readonly __HOST_POST_MESSAGE__: (message: unknown) => void
  /** The windows the page knows of. The property cannot be replaced; its object can. */
  readonly __HOST_METADATA__: HostApi.Metadata
  /** The bridge pattern, deep-frozen. */
  readonly __HOST_PATTERN__: { readonly pattern: 'brownfield' }
  /** The web view's message channel to the host. */
  readonly ipc: { readonly postMessage: (text: string) => void }
}

declare const __HOST_IPC__: Window['__HOST_IPC__']
declare const __HOST_POST_MESSAGE__: Window['__HOST_POST_MESSAGE__']
declare const __HOST_METADATA__: Window['__HOST_METADATA__']
declare const __HOST_PATTERN__: Window['__HOST_PATTERN__']
