// The Windows web-view layer script with a stand-in window.chrome.webview:
// window.ipc is frozen and fixed, posts strings only and always through the
// engine function read at document start, framed with the secret; a
// sub-frame gets nothing. Usage: node layer_script_test.js FILE, where FILE
// holds the secret on its first line and the script after it.
"use strict";
const assert = require("node:assert/strict");
const fs = require("node:fs");
const vm = require("node:vm");

const raw = fs.readFileSync(process.argv[2], "utf8");
const newline = raw.indexOf("\n");
const secret = raw.slice(0, newline);
const script = raw.slice(newline + 1);
assert.match(secret, /^[0-9a-f]{32}$/);

// A document's window: `top` is itself unless it is a sub-frame's.
function makeWindow({ subFrame }) {
  const posted = [];
  const listeners = {};
  let engineReads = 0;
  const webview = {
    postMessage(message) {
      assert.equal(this, webview, "the engine's postMessage is called on its own object");
      posted.push(message);
    },
  };
  const window = {
    addEventListener(type, listener) {
      (listeners[type] = listeners[type] || []).push(listener);
    },
    close() {},
  };
  // Reading the engine's object counts, so a sub-frame can be seen not to.
  Object.defineProperty(window, "chrome", {
    get() {
      engineReads += 1;
      return { webview };
    },
    configurable: true,
  });
  window.window = window;
  window.top = subFrame ? {} : window;
  const context = vm.createContext(window);
  vm.runInContext(script, context);
  return {
    window,
    context,
    posted,
    webview,
    fire(type, event) {
      for (const listener of listeners[type] || []) listener(event);
    },
    engineReads: () => engineReads,
  };
}

const checks = [];
function check(name, body) {
  checks.push([name, body]);
}

check("ipc is a frozen, fixed object", () => {
  const page = makeWindow({ subFrame: false });
  const ipc = page.window.ipc;
  assert.equal(typeof ipc.postMessage, "function");
  assert.ok(Object.isFrozen(ipc));
  const descriptor = Object.getOwnPropertyDescriptor(page.window, "ipc");
  assert.equal(descriptor.writable, false);
  assert.equal(descriptor.configurable, false);
  // The context's own TypeError, not this realm's.
  assert.throws(() => vm.runInContext('"use strict"; window.ipc = {};', page.context), { name: "TypeError" });
  assert.throws(() => vm.runInContext('"use strict"; window.ipc.postMessage = null;', page.context), {
    name: "TypeError",
  });
  assert.equal(page.window.ipc, ipc);
});

check("posts strings only, framed with the secret", () => {
  const page = makeWindow({ subFrame: false });
  page.window.ipc.postMessage('{"cmd":"greet"}');
  page.window.ipc.postMessage("中文");
  for (const notText of [{ cmd: "x" }, 42, null, undefined, ["a"], true]) page.window.ipc.postMessage(notText);
  assert.deepEqual(page.posted, [secret + 'm{"cmd":"greet"}', secret + "m中文"]);
  for (const message of page.posted) assert.equal(typeof message, "string");
});

check("the engine function is read at document start only", () => {
  const page = makeWindow({ subFrame: false });
  const readsAtStart = page.engineReads();
  page.window.ipc.postMessage("first");
  assert.equal(page.engineReads(), readsAtStart);
  // Page code replacing the engine's function or object redirects nothing.
  const stolen = [];
  page.webview.postMessage = (message) => stolen.push(message);
  Object.defineProperty(page.window, "chrome", { value: { webview: { postMessage: (m) => stolen.push(m) } } });
  page.window.ipc.postMessage("after");
  assert.deepEqual(stolen, []);
  assert.deepEqual(page.posted, [secret + "mfirst", secret + "mafter"]);
});

check("mouse texts and the page's close go through the channel", () => {
  const page = makeWindow({ subFrame: false });
  page.fire("mousedown", { buttons: 1 });
  page.fire("mousedown", { buttons: 2 });
  page.fire("mousemove", {});
  page.window.close();
  assert.deepEqual(page.posted, [
    secret + "m__WEBVIEW_LEFT_MOUSE_DOWN__",
    secret + "m__WEBVIEW_MOUSE_MOVE__",
    secret + "c",
  ]);
});

check("a sub-frame gets nothing", () => {
  const frame = makeWindow({ subFrame: true });
  assert.equal(frame.window.ipc, undefined);
  assert.equal(frame.engineReads(), 0);
  frame.fire("mousedown", { buttons: 1 });
  frame.fire("mousemove", {});
  frame.window.close();
  assert.deepEqual(frame.posted, []);
});

let failed = 0;
for (const [name, body] of checks) {
  try {
    body();
    console.log("ok   " + name);
  } catch (error) {
    failed += 1;
    console.log("FAIL " + name + "\n" + (error && error.stack ? error.stack : error));
  }
}
process.exit(failed === 0 ? 0 : 1);
