// Web-view layer script: runs first, at document start, and is the page's one
// road to the host. The host fills in the secret and, as the only
// engine-specific part, the expression that gives the engine's post function.
// Every text goes out as secret + kind + text and the host drops whatever
// arrives without the secret, so a sub-frame, or page code calling the
// engine's channel itself, cannot reach the dispatcher.
(function () {
  "use strict";
  // Engines that run this script in sub-frames too get no channel there.
  if (window !== window.top) return;
  var secret = "__ZELVOR_SECRET__";
  var post = __ZELVOR_ENGINE_POST__;
  // kind "m": a page text for the host; kind "c": the document closed its window.
  function send(kind, text) {
    post(secret + kind + text);
  }

  function postMessage(message) {
    // Only strings travel; every engine's channel hands the host strings alone.
    if (typeof message === "string") send("m", message);
  }
  Object.defineProperty(window, "ipc", { value: Object.freeze({ postMessage: postMessage }) });

  window.addEventListener("mousedown", function (event) {
    if (event.buttons === 1) send("m", "__WEBVIEW_LEFT_MOUSE_DOWN__");
  });
  window.addEventListener("mousemove", function () {
    send("m", "__WEBVIEW_MOUSE_MOVE__");
  });

  // Engines let only script-opened views close themselves; the host destroys
  // the window for every top-document close instead.
  Object.defineProperty(window, "close", {
    value: function close() {
      send("c", "");
    },
    writable: true,
    enumerable: true,
    configurable: true,
  });
})();
