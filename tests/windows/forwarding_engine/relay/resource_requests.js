// The client's resource filters as the engine's request interception, and
// the requests it holds for the client's answer. A request the client leaves
// unanswered is let go on after a bound, so a page never hangs on it.
"use strict";

const { contextOf, resourceTypesOf } = require("./web_status.js");

// The filter's wildcard form: '*' any run, '?' one character; the engine's
// patterns use the same with a backslash escape.
function fetchPatterns(filters) {
  const patterns = [];
  for (const { uri, context } of filters) {
    const urlPattern = uri.replace(/\\/g, "\\\\");
    const types = resourceTypesOf(context);
    if (!types) patterns.push({ urlPattern, requestStage: "Request" });
    else for (const resourceType of types) patterns.push({ urlPattern, resourceType, requestStage: "Request" });
  }
  return patterns;
}

// "Name: value" lines joined by CRLF, as the runtime takes a response's headers.
function parseHeaderText(text) {
  const headers = [];
  for (const line of String(text || "").split(/\r?\n/)) {
    const colon = line.indexOf(":");
    if (colon <= 0) continue;
    headers.push({ name: line.slice(0, colon).trim(), value: line.slice(colon + 1).trim() });
  }
  return headers;
}

class ResourceRequests {
  // send(method, params, sessionId) → promise; emit(event, params).
  constructor(send, emit, answerTimeoutMs) {
    this.send = send;
    this.emit = emit;
    this.answerTimeoutMs = answerTimeoutMs;
    this.filters = [];
    this.held = new Map();
    this.nextId = 1;
  }

  add(uri, context) {
    this.filters.push({ uri, context });
  }

  remove(uri, context) {
    const at = this.filters.findIndex((f) => f.uri === uri && f.context === context);
    if (at === -1) return false;
    this.filters.splice(at, 1);
    return true;
  }

  // The interception one session needs now.
  enableIn(sessionId) {
    const patterns = fetchPatterns(this.filters);
    // No patterns at all would mean every request to the engine.
    if (patterns.length === 0) return this.send("Fetch.disable", {}, sessionId);
    return this.send("Fetch.enable", { patterns }, sessionId);
  }

  paused(sessionId, { requestId, request, resourceType }) {
    const id = String(this.nextId++);
    const timer = setTimeout(() => this.letGoOn(id), this.answerTimeoutMs);
    this.held.set(id, { sessionId, fetchId: requestId, timer });
    this.emit("webResourceRequested", {
      requestId: id,
      uri: request.url + (request.urlFragment || ""),
      method: request.method,
      headers: request.headers || {},
      context: contextOf(resourceType),
    });
  }

  take(id) {
    const held = this.held.get(String(id));
    if (!held) return null;
    this.held.delete(String(id));
    clearTimeout(held.timer);
    return held;
  }

  respond({ requestId, statusCode, reasonPhrase, headers, bodyBase64 }) {
    const held = this.take(requestId);
    if (!held) return null;
    const params = {
      requestId: held.fetchId,
      responseCode: statusCode,
      responseHeaders: parseHeaderText(headers),
      body: bodyBase64 || "",
    };
    if (reasonPhrase) params.responsePhrase = reasonPhrase;
    return this.send("Fetch.fulfillRequest", params, held.sessionId);
  }

  continue(requestId) {
    const held = this.take(requestId);
    if (!held) return null;
    return this.send("Fetch.continueRequest", { requestId: held.fetchId }, held.sessionId);
  }

  letGoOn(id) {
    const held = this.take(id);
    // The frame may be gone already; nothing waits on the answer.
    if (held) this.send("Fetch.continueRequest", { requestId: held.fetchId }, held.sessionId).catch(() => {});
  }

  // A session that ended takes its held requests with it.
  forgetSession(sessionId) {
    for (const [id, held] of this.held) if (held.sessionId === sessionId) this.take(id);
  }

  stop() {
    for (const id of [...this.held.keys()]) this.take(id);
  }
}

module.exports = { ResourceRequests, fetchPatterns, parseHeaderText };
