// Web-view layer script: runs first, at document start, in the top frame only.
// It is the page's one road to the host. The host fills in the channel name
// and a per-process secret; every text goes out as secret + kind + text and
// the host drops whatever arrives without the secret, so a sub-frame (which
// never runs this script) cannot reach the dispatcher through the channel.
(function () {
  "use strict";
  var secret = "__ZELVOR_SECRET__";
  var handler = window.webkit.messageHandlers.__ZELVOR_CHANNEL__;
  var post = handler.postMessage.bind(handler);
  // kind "m": a page text for the host; kind "c": the document closed its window.
  function send(kind, text) {
    post(secret + kind + text);
  }

  function postMessage(message) {
    // The Windows engine hands the host only string messages; others are dropped there too.
    if (typeof message === "string") send("m", message);
  }
  Object.defineProperty(window, "ipc", { value: Object.freeze({ postMessage: postMessage }) });

  window.addEventListener("mousedown", function (event) {
    if (event.buttons === 1) send("m", "__WEBVIEW_LEFT_MOUSE_DOWN__");
  });
  window.addEventListener("mousemove", function () {
    send("m", "__WEBVIEW_MOUSE_MOVE__");
  });

  // The engine only lets script-opened views close themselves; the host
  // destroys the window for every top-document close instead.
  Object.defineProperty(window, "close", {
    value: function close() {
      send("c", "");
    },
    writable: true,
    enumerable: true,
    configurable: true,
  });
})();
