#!/usr/bin/env node
// The forwarding engine's relay: the runtime DLL's WebView2 calls, received
// over loopback TCP (PROTOCOL.md beside this folder), played on Chromium
// over the DevTools protocol, with the runtime's documented behaviour
// modelled on top. Also answers the control connection of tests and people.
//   node relay.js --port-file FILE [--chromium PATH] [--ca-file PEM] [--answer-timeout-ms N]
"use strict";

const fs = require("node:fs");
const net = require("node:net");
const path = require("node:path");
const crypto = require("node:crypto");
const { execFile } = require("node:child_process");
const { LineChannel } = require("./line_channel.js");
const { Environment } = require("./environment.js");
const { ConsoleLog } = require("./console_log.js");
const { profileFolderOf } = require("./chromium_profile.js");
const { HRESULT, RelayError } = require("./hresult.js");
const { engineRequests, controlRequests } = require("./requests.js");

function parseArguments(argv) {
  const options = { chromium: "/usr/bin/chromium", caFile: null, portFile: null, answerTimeoutMs: 10000 };
  for (let i = 0; i < argv.length; i++) {
    const value = argv[i + 1];
    switch (argv[i]) {
      case "--port-file":
        options.portFile = value;
        break;
      case "--chromium":
        options.chromium = value;
        break;
      case "--ca-file":
        options.caFile = path.resolve(value);
        break;
      case "--answer-timeout-ms":
        options.answerTimeoutMs = Number(value);
        break;
      default:
        throw new Error("unknown argument " + argv[i]);
    }
    if (value === undefined) throw new Error(argv[i] + " needs a value");
    i++;
  }
  if (!options.portFile) throw new Error("--port-file is required");
  if (!(options.answerTimeoutMs > 0)) throw new Error("--answer-timeout-ms must be a positive number");
  if (options.caFile && !fs.existsSync(options.caFile)) throw new Error("no CA file at " + options.caFile);
  return options;
}

class Relay {
  constructor(options) {
    this.options = options;
    this.token = crypto.randomBytes(16).toString("hex");
    this.console = new ConsoleLog();
    this.nextViewId = 1;
    this.environments = new Map(); // profile folder → Environment
    this.connections = new Set();
  }

  listen() {
    this.server = net.createServer((socket) => this.connections.add(new Connection(this, socket)));
    return new Promise((resolve, reject) => {
      this.server.once("error", reject);
      this.server.listen(0, "127.0.0.1", () => {
        const { port } = this.server.address();
        const temporary = this.options.portFile + ".partial";
        // A fresh file, so the mode holds even where an old one was left.
        fs.rmSync(temporary, { force: true });
        fs.writeFileSync(temporary, `${port} ${this.token}\n`, { mode: 0o600, flag: "wx" });
        fs.renameSync(temporary, this.options.portFile);
        resolve(port);
      });
    });
  }

  tokenMatches(token) {
    const given = Buffer.from(String(token || ""));
    const expected = Buffer.from(this.token);
    return given.length === expected.length && crypto.timingSafeEqual(given, expected);
  }

  chromiumVersion() {
    if (!this.version)
      this.version = new Promise((resolve) =>
        execFile(this.options.chromium, ["--version"], { timeout: 10000 }, (error, stdout) => {
          const found = /(\d+\.\d+\.\d+\.\d+)/.exec(String(stdout || ""));
          resolve(found ? found[1] : "");
        }),
      );
    return this.version;
  }

  environmentFor(userDataFolder, openParams) {
    const key = profileFolderOf(userDataFolder);
    let environment = this.environments.get(key);
    if (environment && environment.gone) environment = null;
    if (!environment) {
      environment = new Environment(userDataFolder, openParams, this.options, this, () => {
        if (this.environments.get(key) === environment) this.environments.delete(key);
      });
      this.environments.set(key, environment);
    } else if (JSON.stringify(environment.openParams) !== JSON.stringify(openParams)) {
      // As the runtime refuses a second environment on a folder with other options.
      throw new RelayError(HRESULT.INVALID_STATE, "the profile folder is in use with other options");
    }
    return environment;
  }

  allViews() {
    return [...this.environments.values()].flatMap((e) => [...e.views.values()]).sort((a, b) => a.id - b.id);
  }

  allPopups() {
    return [...this.environments.values()].flatMap((e) => [...e.popups.values()].map((p) => ({ ...p })));
  }

  // The view a control request names, or the newest.
  controlView(params) {
    const views = this.allViews();
    const view = params.view === undefined ? views[views.length - 1] : views.find((v) => v.id === params.view);
    if (!view) throw new RelayError(HRESULT.E_INVALIDARG, "no such view");
    return view;
  }

  async shutdown() {
    if (this.shuttingDown) return this.shuttingDown;
    this.shuttingDown = (async () => {
      if (this.server) this.server.close();
      for (const connection of this.connections) connection.channel.close();
      await Promise.all([...this.environments.values()].map((e) => e.close()));
      fs.rmSync(this.options.portFile, { force: true });
    })();
    return this.shuttingDown;
  }
}

class Connection {
  constructor(relay, socket) {
    this.relay = relay;
    this.role = null;
    this.openedEnvironment = null;
    this.channel = new LineChannel(socket, {
      onMessage: (message) => this.onMessage(message),
      onClose: () => this.onClose(),
    });
  }

  send(message) {
    return this.channel.send(message);
  }

  get backlog() {
    return this.channel.backlog;
  }

  whenDrained(callback) {
    this.channel.whenDrained(callback);
  }

  onMessage(message) {
    const { id, method } = message;
    if (!Number.isInteger(id) || id <= 0 || typeof method !== "string") return this.channel.close();
    const params = message.params && typeof message.params === "object" ? message.params : {};
    this.handle(method, params).then(
      (result) => this.send({ id, result }),
      (error) => {
        const hresult = error instanceof RelayError ? error.hresult : this.failureCode();
        this.send({ id, error: { hresult, message: error.message } });
        if (error.closesConnection) this.channel.close();
      },
    );
  }

  failureCode() {
    return this.openedEnvironment && this.openedEnvironment.gone ? HRESULT.INVALID_STATE : HRESULT.E_FAIL;
  }

  async handle(method, params) {
    if (!this.role) {
      if (method !== "hello" || !this.relay.tokenMatches(params.token)) {
        const error = new RelayError(HRESULT.E_ACCESSDENIED, "the first request must be hello with the token");
        error.closesConnection = true;
        throw error;
      }
      if (params.role !== "engine" && params.role !== "control") {
        const error = new RelayError(HRESULT.E_INVALIDARG, "role must be engine or control");
        error.closesConnection = true;
        throw error;
      }
      this.role = params.role;
      return { browserVersion: await this.relay.chromiumVersion() };
    }
    const table = this.role === "engine" ? engineRequests : controlRequests;
    if (!Object.hasOwn(table, method)) throw new RelayError(HRESULT.E_NOTIMPL, "unknown method " + method);
    return this.role === "engine" ? table[method](this, params) : table[method](this.relay, params);
  }

  async openEnvironment(userDataFolder, openParams) {
    if (this.openedEnvironment) throw new RelayError(HRESULT.INVALID_STATE, "this connection has its environment");
    const environment = this.relay.environmentFor(userDataFolder, openParams);
    environment.connections.add(this);
    this.openedEnvironment = environment;
    try {
      await environment.start();
    } catch (error) {
      this.openedEnvironment = null;
      await environment.release(this);
      throw error;
    }
    return environment;
  }

  environment() {
    const environment = this.openedEnvironment;
    if (!environment) throw new RelayError(HRESULT.INVALID_STATE, "no environment is open");
    if (environment.gone) throw new RelayError(HRESULT.INVALID_STATE, "the browser is gone: " + environment.ended);
    return environment;
  }

  view(params) {
    const environment = this.environment();
    const view = environment.views.get(params.view);
    if (!view || view.owner !== this) throw new RelayError(HRESULT.E_INVALIDARG, "no such view");
    return view;
  }

  onClose() {
    this.relay.connections.delete(this);
    if (this.openedEnvironment) this.openedEnvironment.release(this).catch(() => {});
  }
}

async function main() {
  let options;
  try {
    options = parseArguments(process.argv.slice(2));
  } catch (error) {
    process.stderr.write("relay: " + error.message + "\n");
    process.exit(2);
  }
  const relay = new Relay(options);
  const end = () => relay.shutdown().finally(() => process.exit(0));
  process.on("SIGTERM", end);
  process.on("SIGINT", end);
  process.stdin.on("end", end);
  process.stdin.on("close", end);
  process.stdin.resume();
  await relay.listen();
}

if (require.main === module) main();

module.exports = { Relay, parseArguments };
