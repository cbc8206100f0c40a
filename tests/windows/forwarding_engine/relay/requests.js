// The protocol's requests: what the runtime DLL and the control connection
// may ask, checked and handed to the environment and its views.
"use strict";

const path = require("node:path");
const { HRESULT, RelayError } = require("./hresult.js");

const invalid = (message) => new RelayError(HRESULT.E_INVALIDARG, message);

function need(params, name, type) {
  const value = params[name];
  if (typeof value !== type || (type === "number" && !Number.isFinite(value)))
    throw invalid(`${name} must be a ${type}`);
  return value;
}

function size(params) {
  const width = need(params, "width", "number");
  const height = need(params, "height", "number");
  const scale = params.scale === undefined ? 1 : need(params, "scale", "number");
  if (width < 0 || height < 0 || scale <= 0) throw invalid("the size must be positive");
  return { width, height, scale };
}

const COLOR_SCHEMES = new Set(["auto", "light", "dark"]);
const CERTIFICATE_ACTIONS = new Set(["alwaysAllow", "cancel", "default"]);
const MOUSE_TYPES = new Set(["mousePressed", "mouseReleased", "mouseMoved", "mouseWheel"]);
const KEY_TYPES = new Set(["keyDown", "keyUp", "rawKeyDown", "char"]);

// Requests of the engine role: (connection, params) → result.
const engineRequests = {
  "environment.open": async (conn, params) => {
    const folder = need(params, "userDataFolder", "string");
    if (!path.isAbsolute(folder)) throw invalid("userDataFolder must be an absolute path");
    const environment = await conn.openEnvironment(folder, {
      additionalBrowserArguments:
        typeof params.additionalBrowserArguments === "string" ? params.additionalBrowserArguments : "",
      language: typeof params.language === "string" ? params.language : "",
    });
    return { browserVersion: environment.browserVersion };
  },
  "view.create": async (conn, params) => {
    const view = await conn.environment().createView(conn, size(params));
    return { view: view.id };
  },
  "view.close": async (conn, params) => {
    await conn.environment().closeView(conn.view(params));
    return {};
  },
  "view.setBounds": async (conn, params) => (await conn.view(params).setBounds(size(params)), {}),
  "view.setVisible": async (conn, params) => (await conn.view(params).setVisible(!!params.visible), {}),
  "view.focus": async (conn, params) => (await conn.view(params).focus(), {}),
  "view.settings": async (conn, params) => (await conn.view(params).applySettings(params), {}),
  "view.setColorScheme": async (conn, params) => {
    const scheme = need(params, "scheme", "string");
    if (!COLOR_SCHEMES.has(scheme)) throw invalid("unknown colour scheme " + scheme);
    await conn.view(params).setColorScheme(scheme);
    return {};
  },
  "view.addScript": async (conn, params) => ({
    scriptId: await conn.view(params).addScript(need(params, "source", "string")),
  }),
  "view.removeScript": async (conn, params) => {
    if (!(await conn.view(params).removeScript(params.scriptId))) throw invalid("no such script");
    return {};
  },
  "view.navigate": async (conn, params) => {
    const uri = need(params, "uri", "string");
    try {
      new URL(uri);
    } catch {
      throw invalid("not an address: " + uri);
    }
    await conn.view(params).navigate(uri);
    return {};
  },
  "view.executeScript": async (conn, params) => ({
    resultJson: await conn.view(params).executeScript(need(params, "script", "string")),
  }),
  "view.addResourceFilter": async (conn, params) => {
    const view = conn.view(params);
    const uri = need(params, "uri", "string");
    const context = need(params, "context", "number");
    await view.setFilters(() => view.requests.add(uri, context));
    return {};
  },
  "view.removeResourceFilter": async (conn, params) => {
    const view = conn.view(params);
    const uri = need(params, "uri", "string");
    const context = need(params, "context", "number");
    let removed = false;
    await view.setFilters(() => (removed = view.requests.remove(uri, context)));
    if (!removed) throw invalid("no such filter");
    return {};
  },
  "resource.respond": async (conn, params) => {
    need(params, "statusCode", "number");
    const answered = conn.view(params).requests.respond(params);
    if (!answered) throw new RelayError(HRESULT.NOT_FOUND, "the request is no longer held");
    await answered;
    return {};
  },
  "resource.continue": async (conn, params) => {
    const answered = conn.view(params).requests.continue(params.requestId);
    if (!answered) throw new RelayError(HRESULT.NOT_FOUND, "the request is no longer held");
    await answered;
    return {};
  },
  "certificate.answer": async (conn, params) => {
    const action = need(params, "action", "string");
    if (!CERTIFICATE_ACTIONS.has(action)) throw invalid("unknown action " + action);
    if (!(await conn.view(params).certificates.answer(params.eventId, action)))
      throw new RelayError(HRESULT.NOT_FOUND, "the certificate error is no longer held");
    return {};
  },
  "input.mouse": async (conn, params) => {
    if (!MOUSE_TYPES.has(params.type)) throw invalid("unknown mouse event " + params.type);
    need(params, "x", "number");
    need(params, "y", "number");
    await conn.view(params).mouse(params);
    return {};
  },
  "input.key": async (conn, params) => {
    if (!KEY_TYPES.has(params.type)) throw invalid("unknown key event " + params.type);
    await conn.view(params).key(params);
    return {};
  },
};

// Requests of the control role, over every view of the relay.
const controlRequests = {
  "control.views": async (relay) => ({
    views: await Promise.all(
      relay.allViews().map(async (view) => {
        const info = await view.environment
          .send("Target.getTargetInfo", { targetId: view.targetId })
          .catch(() => ({ targetInfo: {} }));
        return { view: view.id, url: view.topUrl(), title: info.targetInfo.title || "" };
      }),
    ),
  }),
  "control.evaluate": async (relay, params) => {
    const view = relay.controlView(params);
    const expression = need(params, "expression", "string");
    const evaluation = { expression, returnByValue: true, awaitPromise: !!params.awaitPromise };
    let sessionId = view.topSession;
    if (typeof params.frame === "string") {
      const found = view.frameContext(params.frame);
      if (!found) throw invalid("no frame's address starts with " + params.frame);
      sessionId = found.sessionId;
      evaluation.contextId = found.contextId;
    }
    const reply = await view.environment.send("Runtime.evaluate", evaluation, sessionId);
    if (reply.exceptionDetails) {
      const details = reply.exceptionDetails;
      return { exception: (details.exception && details.exception.description) || details.text };
    }
    const value = reply.result.value;
    return { value: value === undefined ? null : value };
  },
  "control.console": async (relay, params) => ({
    messages: relay.console.since(typeof params.since === "number" ? params.since : 0),
  }),
  "control.screenshot": async (relay, params) => {
    const view = relay.controlView(params);
    const { data } = await view.send("Page.captureScreenshot", { format: "png" });
    return { pngBase64: data };
  },
  "control.popups": async (relay) => ({ popups: relay.allPopups() }),
};

module.exports = { engineRequests, controlRequests };
