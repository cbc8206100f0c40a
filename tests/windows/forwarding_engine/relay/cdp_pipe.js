// One Chromium driven over --remote-debugging-pipe: NUL-ended JSON messages
// on file descriptors 3 (to the browser) and 4 (from it). Commands are
// promises; events go to the listener given at start, with their session.
"use strict";

const { spawn } = require("node:child_process");

// RELAY_TRACE=1: every message both ways on standard error, shortened.
const TRACE = !!process.env.RELAY_TRACE;

class CdpPipe {
  // onEvent(method, params, sessionId); onExit(reason) once, when the browser
  // or its pipe is gone; every pending command fails at that moment.
  constructor(executable, args, env, { onEvent, onExit, onStderr }) {
    this.nextId = 1;
    this.pending = new Map();
    this.gone = null;
    this.onEvent = onEvent;
    this.onExit = onExit;
    this.child = spawn(executable, args, {
      env,
      stdio: ["ignore", "ignore", "pipe", "pipe", "pipe"],
      // A group of its own, so ending it ends its helper processes too.
      detached: true,
    });
    this.toBrowser = this.child.stdio[3];
    this.fromBrowser = this.child.stdio[4];
    this.child.stdio[2].on("data", (chunk) => onStderr && onStderr(chunk.toString()));
    let buffered = [];
    this.fromBrowser.on("data", (chunk) => {
      let start = 0;
      for (let end = chunk.indexOf(0); end !== -1; end = chunk.indexOf(0, start)) {
        buffered.push(chunk.subarray(start, end));
        this.dispatch(Buffer.concat(buffered).toString("utf8"));
        buffered = [];
        start = end + 1;
      }
      if (start < chunk.length) buffered.push(chunk.subarray(start));
    });
    // A write to a pipe whose reader died reports here; the exit below
    // already fails everything.
    this.toBrowser.on("error", () => this.end("the browser's pipe broke"));
    this.fromBrowser.on("error", () => this.end("the browser's pipe broke"));
    this.fromBrowser.on("close", () => this.end("the browser closed its pipe"));
    this.child.on("error", (error) => this.end("the browser did not start: " + error.message));
    this.child.on("exit", (code, signal) => {
      // Helpers that outlive a browser that crashed go with it.
      this.signalGroup("SIGKILL");
      this.end("the browser ended (" + (signal ? "signal " + signal : "status " + code) + ")");
    });
  }

  dispatch(text) {
    if (TRACE) process.stderr.write("<- " + text.slice(0, 300) + "\n");
    let message;
    try {
      message = JSON.parse(text);
    } catch {
      return; // the browser never sends broken JSON; a torn tail at exit is dropped
    }
    if (message.id !== undefined) {
      const waiter = this.pending.get(message.id);
      if (!waiter) return;
      this.pending.delete(message.id);
      if (message.error) waiter.reject(new Error(waiter.method + ": " + message.error.message));
      else waiter.resolve(message.result || {});
      return;
    }
    this.onEvent(message.method, message.params || {}, message.sessionId);
  }

  send(method, params = {}, sessionId = undefined) {
    if (this.gone) return Promise.reject(new Error(method + ": " + this.gone));
    const id = this.nextId++;
    const message = { id, method, params };
    if (sessionId) message.sessionId = sessionId;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject, method });
      if (TRACE) process.stderr.write("-> " + JSON.stringify(message).slice(0, 300) + "\n");
      this.toBrowser.write(JSON.stringify(message) + "\0");
    });
  }

  end(reason) {
    if (this.gone) return;
    this.gone = reason;
    for (const waiter of this.pending.values()) waiter.reject(new Error(waiter.method + ": " + reason));
    this.pending.clear();
    this.onExit(reason);
  }

  // Ends the browser; resolves once its process is gone.
  close() {
    return new Promise((resolve) => {
      if (this.child.exitCode !== null || this.child.signalCode !== null) return resolve();
      const hard = setTimeout(() => this.signalGroup("SIGKILL"), 3000);
      this.child.once("exit", () => {
        clearTimeout(hard);
        resolve();
      });
      this.signalGroup("SIGTERM");
    });
  }

  signalGroup(signal) {
    try {
      process.kill(-this.child.pid, signal);
    } catch {
      // the group is gone already
    }
  }
}

module.exports = { CdpPipe };
