// One web view: a page target of the environment's browser with the client's
// scripts, binding, filters and settings in its top-level session and in the
// session of every cross-site frame, which the engine attaches paused until
// the same set-up is in place.
"use strict";

const { pageScript, POST, CLOSE, CURSOR } = require("./page_script.js");
const { NavigationTracker } = require("./navigation_tracker.js");
const { ResourceRequests } = require("./resource_requests.js");
const { CertificateErrors } = require("./certificate_errors.js");
const { jpegSize } = require("./jpeg_size.js");

const SCREENCAST_QUALITY = 80;
// Frames waiting in the connection beyond this hold the engine's next frame.
const FRAME_BACKLOG_BYTES = 4 * 1024 * 1024;
const MOUSE_BUTTON_BITS = { left: 1, right: 2, middle: 4 };

class View {
  // environment: the browser's owner (send, console, options); owner: the
  // connection whose events these are.
  constructor(environment, id, owner) {
    this.environment = environment;
    this.id = id;
    this.owner = owner;
    this.gone = false;
    this.sessions = new Map(); // sessionId → { isTop, contexts: Map contextId → frameId }
    this.frames = new Map(); // frameId → { url, sessionId }
    this.scripts = new Map(); // scriptId → { source, identifiers: Map sessionId → engine identifier }
    this.nextScriptId = 1;
    this.settings = { isWebMessageEnabled: true, isScriptEnabled: true, userAgent: null };
    this.colorScheme = "auto";
    this.visible = true;
    this.pressedButtons = 0;
    this.bindingName = environment.bindingName;
    const timeoutMs = environment.options.answerTimeoutMs;
    const send = (method, params, sessionId) => environment.send(method, params, sessionId);
    const emit = (event, params) => this.emit(event, params);
    this.requests = new ResourceRequests(send, emit, timeoutMs);
    this.certificates = new CertificateErrors(
      send,
      emit,
      (url, errorType) => this.navigation.certificateRefused(url, errorType),
      timeoutMs,
      environment.allowedCertificates,
    );
  }

  emit(event, params) {
    if (this.gone) return;
    this.owner.send({ event, params: { view: this.id, ...params } });
  }

  async create({ width, height, scale }) {
    const { targetId } = await this.environment.send("Target.createTarget", { url: "about:blank" });
    this.targetId = targetId;
    this.navigation = new NavigationTracker(targetId, (event, params) => this.emit(event, params));
    this.bounds = { width, height, scale };
    const { sessionId } = await this.environment.send("Target.attachToTarget", { targetId, flatten: true });
    this.topSession = sessionId;
    await this.setUpSession(sessionId, true);
  }

  send(method, params = {}) {
    return this.environment.send(method, params, this.topSession);
  }

  // Everything a session needs is sent at once, in order, so a script added
  // meanwhile reaches each session exactly once.
  setUpSession(sessionId, isTop) {
    this.environment.sessionOwners.set(sessionId, this);
    this.sessions.set(sessionId, { isTop, contexts: new Map() });
    const send = (method, params = {}) => this.environment.send(method, params, sessionId);
    const steps = [
      send("Page.enable"),
      send("Runtime.enable"),
      send("Network.enable"),
      send("Log.enable"),
      send("Runtime.addBinding", { name: this.bindingName }),
      send("Page.addScriptToEvaluateOnNewDocument", { source: pageScript(this.bindingName) }),
    ];
    for (const script of this.scripts.values()) steps.push(this.addScriptIn(sessionId, script));
    steps.push(...this.settingsCommands(sessionId));
    if (this.requests.filters.length) steps.push(this.requests.enableIn(sessionId));
    steps.push(send("Target.setAutoAttach", { autoAttach: true, waitForDebuggerOnStart: true, flatten: true }));
    if (isTop) {
      steps.push(send("Security.enable"), this.overrideCertificateErrors());
      steps.push(this.metricsCommand());
      if (this.visible) steps.push(this.screencastCommand());
      return Promise.all(steps);
    }
    // The session handles its commands in order, so the frame's document
    // starts after all of it; some of it (the interception) answers only
    // once the frame runs, so nothing here waits before letting it run.
    steps.push(send("Runtime.runIfWaitingForDebugger"));
    return Promise.all(steps);
  }

  // A deprecated command: should the engine drop it, certificate errors fail
  // as the engine's own, and the view works on.
  overrideCertificateErrors() {
    return this.send("Security.setOverrideCertificateErrors", { override: true }).catch((error) => {
      this.environment.console.add(this.id, "error", "relay: certificate errors are not raised: " + error.message, "");
      process.stderr.write("relay: certificate errors are not raised: " + error.message + "\n");
    });
  }

  addScriptIn(sessionId, script) {
    return this.environment
      .send("Page.addScriptToEvaluateOnNewDocument", { source: script.source }, sessionId)
      .then(({ identifier }) => script.identifiers.set(sessionId, identifier));
  }

  settingsCommands(sessionId) {
    const send = (method, params) => this.environment.send(method, params, sessionId);
    const commands = [];
    if (this.settings.userAgent)
      commands.push(send("Emulation.setUserAgentOverride", { userAgent: this.settings.userAgent }));
    if (!this.settings.isScriptEnabled) commands.push(send("Emulation.setScriptExecutionDisabled", { value: true }));
    if (this.colorScheme !== "auto")
      commands.push(
        send("Emulation.setEmulatedMedia", { features: [{ name: "prefers-color-scheme", value: this.colorScheme }] }),
      );
    return commands;
  }

  metricsCommand() {
    const { width, height, scale } = this.bounds;
    const factor = scale > 0 ? scale : 1;
    return this.send("Emulation.setDeviceMetricsOverride", {
      width: Math.max(1, Math.round(width / factor)),
      height: Math.max(1, Math.round(height / factor)),
      deviceScaleFactor: factor,
      mobile: false,
    });
  }

  screencastCommand() {
    return this.send("Page.startScreencast", {
      format: "jpeg",
      quality: SCREENCAST_QUALITY,
      maxWidth: Math.max(1, Math.round(this.bounds.width)),
      maxHeight: Math.max(1, Math.round(this.bounds.height)),
    });
  }

  eachSession(command) {
    return Promise.all([...this.sessions.keys()].map((sessionId) => command(sessionId)));
  }

  // --- requests from the runtime DLL ---

  async setBounds({ width, height, scale }) {
    this.bounds = { width, height, scale };
    await this.metricsCommand();
    if (this.visible) {
      await this.send("Page.stopScreencast");
      await this.screencastCommand();
    }
  }

  async setVisible(visible) {
    if (visible === this.visible) return;
    this.visible = visible;
    await (visible ? this.screencastCommand() : this.send("Page.stopScreencast"));
  }

  async focus() {
    await this.send("Page.bringToFront");
    await this.send("Emulation.setFocusEmulationEnabled", { enabled: true });
  }

  async applySettings(settings) {
    if ("isWebMessageEnabled" in settings) this.settings.isWebMessageEnabled = !!settings.isWebMessageEnabled;
    const commands = [];
    if ("isScriptEnabled" in settings) {
      this.settings.isScriptEnabled = !!settings.isScriptEnabled;
      commands.push((s) =>
        this.environment.send("Emulation.setScriptExecutionDisabled", { value: !this.settings.isScriptEnabled }, s),
      );
    }
    if (typeof settings.userAgent === "string" && settings.userAgent) {
      this.settings.userAgent = settings.userAgent;
      commands.push((s) =>
        this.environment.send("Emulation.setUserAgentOverride", { userAgent: settings.userAgent }, s),
      );
    }
    // Developer tools, context menus, zoom, pinch zoom, the status bar and
    // script dialogs: the headless engine shows none of them whatever the
    // setting (see the README).
    for (const command of commands) await this.eachSession(command);
  }

  async setColorScheme(scheme) {
    this.colorScheme = scheme;
    const value = scheme === "auto" ? "" : scheme;
    await this.eachSession((s) =>
      this.environment.send("Emulation.setEmulatedMedia", { features: [{ name: "prefers-color-scheme", value }] }, s),
    );
  }

  async addScript(source) {
    const scriptId = String(this.nextScriptId++);
    const script = { source, identifiers: new Map() };
    this.scripts.set(scriptId, script);
    await this.eachSession((s) => this.addScriptIn(s, script));
    return scriptId;
  }

  async removeScript(scriptId) {
    const script = this.scripts.get(String(scriptId));
    if (!script) return false;
    this.scripts.delete(String(scriptId));
    await Promise.all(
      [...script.identifiers].map(([sessionId, identifier]) =>
        this.sessions.has(sessionId)
          ? this.environment.send("Page.removeScriptToEvaluateOnNewDocument", { identifier }, sessionId)
          : null,
      ),
    );
    return true;
  }

  async navigate(uri) {
    this.navigation.hostNavigating();
    try {
      await this.send("Page.navigate", { url: uri });
    } finally {
      this.navigation.hostNavigateAnswered();
    }
  }

  // The completion value's JSON; "null" for undefined, a function or an
  // exception, as the runtime's ExecuteScript gives.
  async executeScript(script) {
    let reply;
    try {
      reply = await this.send("Runtime.evaluate", { expression: script, returnByValue: true });
    } catch (error) {
      // A value the engine cannot hand over by value (a cycle, say).
      if (/by value|reference chain/i.test(error.message)) return "null";
      throw error;
    }
    if (reply.exceptionDetails) return "null";
    return resultJson(reply.result);
  }

  async setFilters(change) {
    change();
    await this.eachSession((s) => this.requests.enableIn(s));
  }

  async mouse({ type, x, y, button = "none", clickCount = 0, modifiers = 0, deltaX = 0, deltaY = 0 }) {
    const bit = MOUSE_BUTTON_BITS[button] || 0;
    if (type === "mousePressed") {
      this.pressedButtons |= bit;
      this.navigation.userActed();
    }
    if (type === "mouseReleased") this.pressedButtons &= ~bit;
    const params = { type, x, y, button, clickCount, modifiers, buttons: this.pressedButtons };
    if (type === "mouseWheel") Object.assign(params, { deltaX, deltaY });
    await this.send("Input.dispatchMouseEvent", params);
  }

  async key({ type, key, code, text, windowsVirtualKeyCode, modifiers = 0 }) {
    const params = { type, modifiers };
    if (type !== "keyUp") this.navigation.userActed();
    if (key !== undefined) params.key = key;
    if (code !== undefined) params.code = code;
    if (text !== undefined && text !== "") params.text = text;
    if (windowsVirtualKeyCode !== undefined) {
      params.windowsVirtualKeyCode = windowsVirtualKeyCode;
      params.nativeVirtualKeyCode = windowsVirtualKeyCode;
    }
    await this.send("Input.dispatchKeyEvent", params);
  }

  async close() {
    this.stop("closed by the host");
    await this.environment.send("Target.closeTarget", { targetId: this.targetId }).catch(() => {});
  }

  // No more events, timers or held requests.
  stop(reason, tell = false) {
    if (this.gone) return;
    if (tell) this.emit("viewGone", { reason });
    this.gone = true;
    if (this.navigation) this.navigation.stop();
    this.requests.stop();
    this.certificates.stop();
    for (const sessionId of this.sessions.keys()) this.environment.sessionOwners.delete(sessionId);
  }

  // --- for the control connection ---

  topUrl() {
    const top = this.frames.get(this.targetId);
    return top ? top.url : "about:blank";
  }

  // The session and execution context of the first frame whose address
  // starts with the prefix.
  frameContext(prefix) {
    for (const [frameId, frame] of this.frames) {
      if (!frame.url.startsWith(prefix)) continue;
      const session = this.sessions.get(frame.sessionId);
      if (!session) continue;
      for (const [contextId, contextFrame] of session.contexts)
        if (contextFrame === frameId) return { sessionId: frame.sessionId, contextId };
    }
    return null;
  }

  // --- the engine's events for this view's sessions ---

  onEvent(method, params, sessionId) {
    const session = this.sessions.get(sessionId);
    if (!session || this.gone) return;
    const nav = this.navigation;
    switch (method) {
      case "Runtime.executionContextCreated": {
        const { id, auxData } = params.context;
        if (auxData && auxData.isDefault) session.contexts.set(id, auxData.frameId);
        break;
      }
      case "Runtime.executionContextDestroyed":
        session.contexts.delete(params.executionContextId);
        break;
      case "Runtime.executionContextsCleared":
        session.contexts.clear();
        break;
      case "Runtime.bindingCalled":
        this.onBindingCalled(session, params);
        break;
      case "Runtime.consoleAPICalled":
        this.environment.console.add(
          this.id,
          params.type,
          params.args.map(consoleText).join(" "),
          this.contextUrl(session, params.executionContextId),
        );
        break;
      case "Runtime.exceptionThrown": {
        const details = params.exceptionDetails;
        const text = (details.exception && details.exception.description) || details.text;
        this.environment.console.add(this.id, "error", text, this.contextUrl(session, details.executionContextId));
        break;
      }
      case "Log.entryAdded":
        // The engine's own messages (a failed load, say) belong to the page.
        this.environment.console.add(this.id, params.entry.level, params.entry.text, this.topUrl());
        break;
      case "Page.frameNavigated":
        this.frames.set(params.frame.id, { url: params.frame.url + (params.frame.urlFragment || ""), sessionId });
        if (session.isTop) nav.frameNavigated(params);
        break;
      case "Page.navigatedWithinDocument": {
        const frame = this.frames.get(params.frameId);
        if (frame) frame.url = params.url;
        break;
      }
      case "Page.frameDetached":
        if (params.reason !== "swap") this.frames.delete(params.frameId);
        break;
      case "Page.frameStartedNavigating":
        if (session.isTop) nav.started(params);
        break;
      case "Page.loadEventFired":
        if (session.isTop) nav.loaded();
        break;
      case "Page.javascriptDialogOpening":
        // Nobody can answer the engine's dialog here: an alert is dismissed
        // as read, a question as refused, so the page never hangs on one.
        this.environment
          .send(
            "Page.handleJavaScriptDialog",
            { accept: params.type === "alert" || params.type === "beforeunload" },
            sessionId,
          )
          .catch(() => {});
        break;
      case "Page.screencastFrame":
        if (session.isTop) this.onScreencastFrame(params);
        break;
      case "Network.requestWillBeSent":
        if (session.isTop) nav.requestWillBeSent(params);
        break;
      case "Network.responseReceived":
        if (session.isTop) nav.responseReceived(params);
        break;
      case "Network.loadingFailed":
        if (session.isTop) nav.loadingFailed(params);
        break;
      case "Fetch.requestPaused":
        this.requests.paused(sessionId, params);
        break;
      case "Security.certificateError":
        this.certificates.raised(sessionId, params).catch(() => {});
        break;
      case "Target.attachedToTarget":
        this.onAttached(params);
        break;
      case "Target.detachedFromTarget":
        this.forgetSession(params.sessionId);
        break;
    }
  }

  onBindingCalled(session, { name, payload, executionContextId }) {
    if (name !== this.bindingName) return;
    // Any frame under the pointer sets the cursor; only a CSS cursor name passes.
    if (payload.startsWith(CURSOR)) {
      const cursor = payload.slice(1);
      if (/^[a-z-]{1,32}$/.test(cursor) && cursor !== this.cursor) {
        this.cursor = cursor;
        this.emit("cursor", { cursor });
      }
      return;
    }
    // Only the top document's own main world reaches the host: a frame's
    // posts go nowhere, as with no frame handler registered.
    if (!session.isTop || session.contexts.get(executionContextId) !== this.targetId) return;
    const kind = payload.slice(0, 1);
    if (kind === CLOSE) {
      this.emit("windowCloseRequested", {});
    } else if (kind === POST && this.settings.isWebMessageEnabled) {
      this.emit("webMessage", { source: this.topUrl(), messageJson: payload.slice(1) });
    }
  }

  contextUrl(session, contextId) {
    const frameId = session.contexts.get(contextId);
    const frame = frameId && this.frames.get(frameId);
    return frame ? frame.url : "";
  }

  onScreencastFrame({ data, sessionId: frameNumber }) {
    const jpeg = Buffer.from(data, "base64");
    const size = jpegSize(jpeg) || { width: this.bounds.width, height: this.bounds.height };
    this.emit("frame", { jpegBase64: data, width: size.width, height: size.height });
    const ack = () => {
      if (!this.gone) this.send("Page.screencastFrameAck", { sessionId: frameNumber }).catch(() => {});
    };
    if (this.owner.backlog > FRAME_BACKLOG_BYTES) this.owner.whenDrained(ack);
    else ack();
  }

  onAttached({ sessionId, targetInfo }) {
    if (targetInfo.type === "iframe") {
      this.setUpSession(sessionId, false).catch(() => {});
      return;
    }
    // Workers and the like run as they are, without the client's set-up.
    this.environment.send("Runtime.runIfWaitingForDebugger", {}, sessionId).catch(() => {});
  }

  forgetSession(sessionId) {
    this.sessions.delete(sessionId);
    this.environment.sessionOwners.delete(sessionId);
    this.requests.forgetSession(sessionId);
    for (const [frameId, frame] of this.frames) if (frame.sessionId === sessionId) this.frames.delete(frameId);
    for (const script of this.scripts.values()) script.identifiers.delete(sessionId);
  }
}

function resultJson(result) {
  if (result.type === "undefined" || result.type === "function" || result.type === "symbol") return "null";
  if ("unserializableValue" in result) {
    // -0 is 0 in JSON; NaN, the infinities and big integers have no form.
    return result.unserializableValue === "-0" ? "0" : "null";
  }
  const json = JSON.stringify(result.value);
  return json === undefined ? "null" : json;
}

function consoleText(arg) {
  if (arg.type === "string") return arg.value;
  if ("value" in arg) return JSON.stringify(arg.value);
  if ("unserializableValue" in arg) return arg.unserializableValue;
  return arg.description || arg.type;
}

module.exports = { View, resultJson };
