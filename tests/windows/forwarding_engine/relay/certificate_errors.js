// Certificate errors as the client's engine raises them: the engine holds
// the request while the client judges the server's certificate, and its
// answer continues or cancels exactly that request. An unanswered error is
// refused after a bound.
"use strict";

const { errorStatusOf } = require("./web_status.js");
const { fetchServerChain } = require("./server_certificate.js");

class CertificateErrors {
  // send(method, params, sessionId) → promise; emit(event, params);
  // refused(url, errorType) for an answer other than alwaysAllow; allowed:
  // the browser's set of host and certificate pairs the client always allows.
  constructor(send, emit, refused, answerTimeoutMs, allowed) {
    this.send = send;
    this.allowed = allowed;
    this.emit = emit;
    this.refused = refused;
    this.answerTimeoutMs = answerTimeoutMs;
    this.held = new Map();
    this.nextId = 1;
    this.stopped = false;
  }

  async raised(sessionId, { eventId, errorType, requestURL }) {
    const id = this.nextId++;
    const chain = await fetchServerChain(requestURL);
    if (this.stopped) return;
    // The runtime keeps an alwaysAllow for that host and certificate for the
    // session; the engine itself remembers it for navigations only.
    const key = allowedKey(requestURL, chain.fingerprint);
    if (key && this.allowed.has(key)) {
      await this.send("Security.handleCertificateError", { eventId, action: "continue" }, sessionId);
      return;
    }
    const timer = setTimeout(() => this.answer(id, "default").catch(() => {}), this.answerTimeoutMs);
    this.held.set(id, { sessionId, cdpEventId: eventId, errorType, url: requestURL, key, timer });
    this.emit("serverCertificateError", {
      eventId: id,
      uri: requestURL,
      errorStatus: errorStatusOf(errorType),
      certificatePem: chain.certificatePem,
      issuerChainPem: chain.issuerChainPem,
    });
  }

  // Resolves false for an event that is not (or no longer) held.
  async answer(eventId, action) {
    const held = this.held.get(Number(eventId));
    if (!held) return false;
    this.held.delete(Number(eventId));
    clearTimeout(held.timer);
    const allow = action === "alwaysAllow";
    if (!allow) this.refused(held.url, held.errorType);
    else if (held.key) this.allowed.add(held.key);
    await this.send(
      "Security.handleCertificateError",
      { eventId: held.cdpEventId, action: allow ? "continue" : "cancel" },
      held.sessionId,
    );
    return true;
  }

  stop() {
    this.stopped = true;
    for (const held of this.held.values()) clearTimeout(held.timer);
    this.held.clear();
  }
}

function allowedKey(url, fingerprint) {
  if (!fingerprint) return null;
  try {
    return new URL(url).hostname + " " + fingerprint;
  } catch {
    return null;
  }
}

module.exports = { CertificateErrors };
