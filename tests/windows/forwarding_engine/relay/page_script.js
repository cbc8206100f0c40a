// The relay's own document-start script, registered before any of the
// client's in every frame: it gives the page window.chrome.webview.postMessage
// over a DevTools binding whose global it removes, so page code can reach the
// relay only through the object it defines. In the top document it also turns
// window.close() into a close request, which the engine itself would refuse.
"use strict";

// The first character of each binding payload says what it is.
const POST = "m";
const CLOSE = "c";
const CURSOR = "k";

function pageScript(bindingName) {
  return `(() => {
  "use strict";
  const post = globalThis[${JSON.stringify(bindingName)}];
  delete globalThis[${JSON.stringify(bindingName)}];
  if (typeof post !== "function") return;
  const stringify = JSON.stringify;
  const webview = new EventTarget();
  Object.defineProperty(webview, "postMessage", {
    value: function postMessage(message) {
      const json = stringify(message);
      post(${JSON.stringify(POST)} + (json === undefined ? "null" : json));
    },
  });
  if (typeof window.chrome !== "object" || window.chrome === null) {
    Object.defineProperty(window, "chrome", { value: {}, writable: true, configurable: true });
  }
  Object.defineProperty(window.chrome, "webview", { value: webview, configurable: true, enumerable: true });
  // The cursor the pointer shows, for the DLL's window: what the engine
  // would set on its own window, as far as computed styles tell it.
  let cursor = "";
  addEventListener(
    "mousemove",
    (event) => {
      const target = event.target instanceof Element ? event.target : document.documentElement;
      const now = target ? getComputedStyle(target).cursor : "auto";
      if (now !== cursor) {
        cursor = now;
        post(${JSON.stringify(CURSOR)} + now);
      }
    },
    { capture: true, passive: true },
  );
  if (window === window.top) {
    Object.defineProperty(window, "close", {
      value: function close() {
        post(${JSON.stringify(CLOSE)});
      },
      writable: true,
      enumerable: true,
      configurable: true,
    });
  }
})();`;
}

module.exports = { pageScript, POST, CLOSE, CURSOR };
