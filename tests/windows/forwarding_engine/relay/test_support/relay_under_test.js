// The relay as a test meets it: a child process started with a port file,
// and connections that play the runtime DLL's part (events kept in order,
// waited for with a deadline).
"use strict";

const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { spawn } = require("node:child_process");
const { RelayClient, readPortFile } = require("../relay_client.js");

const RELAY = path.join(__dirname, "..", "relay.js");
const DEADLINE_MS = 20000;

// Polls check (which may return a promise) until it gives a truthy value;
// a check that throws is asked again, until the deadline.
async function waitUntil(check, what, deadlineMs = DEADLINE_MS) {
  const started = Date.now();
  let lastError = null;
  for (;;) {
    try {
      const value = await check();
      if (value) return value;
    } catch (error) {
      lastError = error;
    }
    if (Date.now() - started > deadlineMs)
      throw new Error("timed out waiting for " + what + (lastError ? ": " + lastError.message : ""));
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

async function startRelay(args = []) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), "relay-run-"));
  const portFile = path.join(folder, "port");
  const chromium = process.env.RELAY_CHROMIUM ? ["--chromium", process.env.RELAY_CHROMIUM] : [];
  const child = spawn(process.execPath, [RELAY, "--port-file", portFile, ...chromium, ...args], {
    stdio: ["pipe", "inherit", "inherit"],
  });
  const exited = new Promise((resolve) => child.once("exit", (code, signal) => resolve({ code, signal })));
  await waitUntil(() => fs.existsSync(portFile) || child.exitCode !== null, "the relay's port file");
  if (!fs.existsSync(portFile)) throw new Error("the relay ended before it listened");
  const address = readPortFile(portFile);
  return {
    child,
    folder,
    portFile,
    address,
    exited,
    // A fresh client profile folder per call.
    profile: () => fs.mkdtempSync(path.join(folder, "profile-")),
    async stop() {
      child.stdin.end();
      await exited;
      fs.rmSync(folder, { recursive: true, force: true });
    },
  };
}

// The runtime DLL's side: requests, and every event in arrival order.
class Engine {
  static async connect(relay, { onEvent } = {}) {
    const engine = new Engine();
    engine.onEvent = onEvent;
    engine.client = await RelayClient.connect({
      ...relay.address,
      role: "engine",
      onEvent: (event, params) => {
        engine.events.push({ event, ...params });
        if (engine.onEvent) engine.onEvent(event, params, engine);
      },
    });
    return engine;
  }

  constructor() {
    this.events = [];
  }

  request(method, params) {
    return this.client.request(method, params);
  }

  async openView(relay, { width = 800, height = 600, scale = 1 } = {}) {
    await this.request("environment.open", {
      userDataFolder: relay.profile(),
      additionalBrowserArguments: "",
      language: "en-US",
    });
    const { view } = await this.request("view.create", { width, height, scale });
    return view;
  }

  eventsOf(view, event) {
    return this.events.filter((e) => e.view === view && (!event || e.event === event));
  }

  waitForEvent(view, event, predicate = () => true) {
    return waitUntil(() => this.eventsOf(view, event).find(predicate), event);
  }

  // Navigates and waits for that navigation's completion.
  async navigate(view, uri) {
    const before = this.eventsOf(view, "navigationStarting").length;
    await this.request("view.navigate", { view, uri });
    const starting = await waitUntil(() => this.eventsOf(view, "navigationStarting")[before], "the navigation's start");
    return this.waitForEvent(view, "navigationCompleted", (e) => e.navigationId === starting.navigationId);
  }

  close() {
    this.client.close();
  }
}

async function control(relay) {
  return RelayClient.connect({ ...relay.address, role: "control" });
}

module.exports = { startRelay, Engine, control, waitUntil };
