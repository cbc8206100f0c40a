// One browser per client profile folder, shared by every connection that
// opens an environment on that folder (as the runtime shares one browser
// process), ended when the last of them goes.
"use strict";

const fs = require("node:fs");
const crypto = require("node:crypto");
const { CdpPipe } = require("./cdp_pipe.js");
const { View } = require("./view.js");
const { profileFolderOf, prepareTrust, browserArguments } = require("./chromium_profile.js");

// Only the last words the browser wrote go into a failure's text.
const STDERR_TAIL_BYTES = 4000;

class Environment {
  // options: { chromium, caFile, answerTimeoutMs }; registry: the relay's
  // view numbers and console; onEnded(): the browser is gone.
  constructor(userDataFolder, openParams, options, registry, onEnded) {
    this.profileFolder = profileFolderOf(userDataFolder);
    this.openParams = openParams;
    this.options = options;
    this.registry = registry;
    this.console = registry.console;
    this.onEnded = onEnded;
    this.connections = new Set();
    this.views = new Map();
    this.sessionOwners = new Map();
    this.popups = new Map(); // targetId → { url, opener }
    this.allowedCertificates = new Set(); // "host fingerprint" the client always allows
    this.bindingName = "__relayPost" + crypto.randomBytes(8).toString("hex");
    this.stderrTail = "";
    this.ended = null;
  }

  start() {
    if (!this.starting) this.starting = this.launch();
    return this.starting;
  }

  async launch() {
    fs.mkdirSync(this.profileFolder, { recursive: true, mode: 0o700 });
    prepareTrust(this.profileFolder, this.options.caFile);
    const env = { ...process.env, HOME: this.profileFolder };
    this.pipe = new CdpPipe(this.options.chromium, browserArguments(this.profileFolder, this.openParams), env, {
      onEvent: (method, params, sessionId) => this.onEvent(method, params, sessionId),
      onExit: (reason) => this.onExit(reason),
      onStderr: (text) => {
        this.stderrTail = (this.stderrTail + text).slice(-STDERR_TAIL_BYTES);
      },
    });
    try {
      const { product } = await this.pipe.send("Browser.getVersion");
      await this.pipe.send("Target.setDiscoverTargets", { discover: true });
      this.browserVersion = String(product).split("/").pop();
    } catch (error) {
      throw new Error(error.message + (this.stderrTail ? "; the browser said: " + this.stderrTail.trim() : ""));
    }
    return this.browserVersion;
  }

  send(method, params, sessionId) {
    return this.pipe.send(method, params, sessionId);
  }

  get gone() {
    return this.ended !== null;
  }

  async createView(owner, bounds) {
    const view = new View(this, this.registry.nextViewId++, owner);
    this.views.set(view.id, view);
    try {
      await view.create(bounds);
    } catch (error) {
      this.views.delete(view.id);
      view.stop("not created");
      throw error;
    }
    return view;
  }

  async closeView(view) {
    this.views.delete(view.id);
    await view.close();
  }

  onEvent(method, params, sessionId) {
    if (sessionId) {
      const view = this.sessionOwners.get(sessionId);
      if (view) view.onEvent(method, params, sessionId);
      return;
    }
    const info = params.targetInfo;
    switch (method) {
      case "Target.targetCreated":
        // A page the engine opened for a page's window.open: it has an opener.
        if (info.type === "page" && info.openerId) {
          const opener = [...this.views.values()].find((v) => v.targetId === info.openerId);
          this.popups.set(info.targetId, { url: info.url, opener: opener ? opener.id : null });
        }
        break;
      case "Target.targetInfoChanged":
        if (this.popups.has(info.targetId)) this.popups.get(info.targetId).url = info.url;
        break;
      case "Target.targetDestroyed":
        this.popups.delete(params.targetId);
        break;
    }
  }

  onExit(reason) {
    this.ended = reason;
    for (const view of this.views.values()) view.stop(reason, true);
    this.views.clear();
    this.onEnded();
  }

  // A connection leaves: its views close, and with the last connection the browser.
  async release(connection) {
    this.connections.delete(connection);
    for (const view of [...this.views.values()])
      if (view.owner === connection) await this.closeView(view).catch(() => {});
    if (this.connections.size === 0) await this.close();
  }

  async close() {
    if (!this.pipe) return;
    for (const view of this.views.values()) view.stop("the relay ended");
    await this.pipe.close();
  }
}

module.exports = { Environment };
