// The relay against a real Chromium and a loopback page server, with the
// test playing the runtime DLL's part over the protocol.
"use strict";

const fs = require("node:fs");
const net = require("node:net");
const assert = require("node:assert/strict");
const { describe, it, before, after } = require("node:test");
const { startPageServer } = require("./test_support/page_server.js");
const { startRelay, Engine, control, waitUntil } = require("./test_support/relay_under_test.js");
const { HRESULT } = require("./hresult.js");
const { RelayClient } = require("./relay_client.js");
const { jpegSize } = require("./jpeg_size.js");

// Short, so a request left unanswered is let go on within the test.
const ANSWER_TIMEOUT_MS = 2000;
const CONTEXT = { ALL: 0, DOCUMENT: 1, IMAGE: 3, XML_HTTP_REQUEST: 7 };
const WEB_ERROR = { CERTIFICATE_IS_INVALID: 5, CANNOT_CONNECT: 12 };

const pages = {};
let server;
let relay;
let ctl;

function freePort() {
  return new Promise((resolve) => {
    const probe = net.createServer().listen(0, "127.0.0.1", () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

const samePem = (a, b) => assert.equal(a.replace(/\s+/g, ""), b.replace(/\s+/g, ""));

// The relay's children named chromium: its browsers.
function browserPids(relayPid) {
  return fs
    .readdirSync("/proc")
    .filter((name) => /^\d+$/.test(name))
    .filter((pid) => {
      try {
        const stat = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
        const [, comm, rest] = /^\d+ \((.*)\) (.*)$/s.exec(stat);
        return comm.startsWith("chromium") && Number(rest.split(" ")[1]) === relayPid;
      } catch {
        return false;
      }
    })
    .map(Number);
}

// Running: neither gone nor a zombie waiting to be reaped.
function alive(pid) {
  try {
    return !/\) Z /.test(fs.readFileSync(`/proc/${pid}/stat`, "utf8"));
  } catch {
    return false;
  }
}

before(async () => {
  server = await startPageServer(pages);
  const { origin, crossSiteOrigin } = server;
  Object.assign(pages, {
    "/ok": { body: "<title>ok</title>fine" },
    "/ok2": { body: "<title>ok2</title>fine" },
    "/redirect": { status: 302, headers: { location: "/ok" } },
    "/scripts": {
      body: `<title>scripts</title><script>window.pageSaw = (window.order || []).slice();</script>
        <iframe src="${crossSiteOrigin}/frame"></iframe><iframe src="${origin}/frame"></iframe>`,
    },
    "/frame": { body: "<script>window.frameSaw = (window.order || []).slice();</script>frame" },
    "/opener": {
      body: `<body style="margin:0"><button style="width:100%;height:300px" onclick="window.open('/popup')">open</button>`,
    },
    "/popup": {
      body: `<script>opener.popupSaw = { bridge: typeof (window.chrome && window.chrome.webview), scripts: typeof window.order };</script>`,
    },
    "/filtered-frame": {
      body: `<script>fetch("/intercepted/frame").then((r) => r.text()).then((t) => (window.frameResult = t));</script>`,
    },
  });
  for (const name of ["answered", "continued", "unanswered", "frame"])
    pages["/intercepted/" + name] = { type: "text/plain", body: "from server:" + name };
  pages["/img/picture"] = { type: "text/plain", body: "from server:img" };
  relay = await startRelay(["--answer-timeout-ms", String(ANSWER_TIMEOUT_MS)]);
  ctl = await control(relay);
});

after(async () => {
  if (ctl) ctl.close();
  if (relay) await relay.stop();
  if (server) server.close();
});

const evaluate = async (params) => {
  const reply = await ctl.request("control.evaluate", params);
  if (reply.exception) throw new Error(reply.exception);
  return reply.value;
};

describe("document-start scripts", () => {
  it("run in registration order before the page's own, in every frame, cross-site too", async () => {
    const engine = await Engine.connect(relay);
    const view = await engine.openView(relay);
    await engine.request("view.addScript", { view, source: 'window.order = ["first"];' });
    const { scriptId } = await engine.request("view.addScript", { view, source: 'window.order.push("removed");' });
    await engine.request("view.addScript", {
      view,
      source: 'window.order.push("second"); console.error("injected in " + location.href);',
    });
    await engine.request("view.removeScript", { view, scriptId });
    assert.equal((await engine.navigate(view, server.origin + "/scripts")).isSuccess, true);

    const cases = [
      { where: "the top document", params: { view, expression: "window.pageSaw" } },
      {
        where: "a cross-site frame",
        params: { view, frame: server.crossSiteOrigin + "/frame", expression: "window.frameSaw" },
      },
      { where: "a same-site frame", params: { view, frame: server.origin + "/frame", expression: "window.frameSaw" } },
    ];
    for (const { where, params } of cases) {
      assert.deepEqual(await waitUntil(() => evaluate(params), where), ["first", "second"], where);
    }
    // The injected script's console.error line, with the frame it ran in.
    const line = await waitUntil(async () => {
      const { messages } = await ctl.request("control.console");
      return messages.find((m) => m.level === "error" && m.frameUrl === server.crossSiteOrigin + "/frame");
    }, "the cross-site frame's console line");
    assert.equal(line.text, "injected in " + server.crossSiteOrigin + "/frame");
    engine.close();
  });
});

describe("page messages", () => {
  let engine;
  let view;
  before(async () => {
    engine = await Engine.connect(relay);
    view = await engine.openView(relay);
    await engine.navigate(view, server.origin + "/scripts");
    await waitUntil(() => evaluate({ view, frame: server.crossSiteOrigin + "/frame", expression: "1" }), "the frame");
  });
  after(() => engine.close());

  const top = () => server.origin + "/scripts";
  const cases = [
    { name: "a string from the top document", frame: null, post: '"text"', json: '"text"' },
    {
      name: "an object from the top document",
      frame: null,
      post: '({ a: [1, "x"], b: null })',
      json: '{"a":[1,"x"],"b":null}',
    },
    { name: "a number from the top document", frame: null, post: "42", json: "42" },
    { name: "null from the top document", frame: null, post: "null", json: "null" },
    {
      name: "a post from a cross-site frame",
      frame: () => server.crossSiteOrigin + "/frame",
      post: '"frame"',
      json: null,
    },
    { name: "a post from a same-site frame", frame: () => server.origin + "/frame", post: '"frame"', json: null },
  ];
  for (const { name, frame, post, json } of cases) {
    it(name + (json ? " arrives as JSON with the document's address" : " reaches nothing"), async () => {
      const before = engine.eventsOf(view, "webMessage").length;
      const params = { view, expression: `window.chrome.webview.postMessage(${post})` };
      if (frame) params.frame = frame();
      await evaluate(params);
      // A marker from the top document after it: anything the post raised came first.
      const marker = `"marker ${name}"`;
      await evaluate({ view, expression: `window.chrome.webview.postMessage(${marker})` });
      await engine.waitForEvent(view, "webMessage", (e) => e.messageJson === marker);
      const raised = engine.eventsOf(view, "webMessage").slice(before, -1);
      assert.deepEqual(
        raised.map((e) => [e.messageJson, e.source]),
        json ? [[json, top()]] : [],
      );
    });
  }

  it("gives the address after a fragment change, from the engine's records", async () => {
    await evaluate({ view, expression: 'location.hash = "moved"; window.chrome.webview.postMessage("after")' });
    const message = await engine.waitForEvent(view, "webMessage", (e) => e.messageJson === '"after"');
    assert.equal(message.source, top() + "#moved");
  });

  it("keeps the binding out of the page's reach", async () => {
    const globals = await evaluate({
      view,
      expression: "Object.getOwnPropertyNames(window).filter((n) => n.startsWith('__relay'))",
    });
    assert.deepEqual(globals, []);
  });

  it("turns the top document's window.close() into a close request, a frame's into nothing", async () => {
    await evaluate({ view, frame: server.crossSiteOrigin + "/frame", expression: "window.close()" });
    await evaluate({ view, expression: "window.close()" });
    await engine.waitForEvent(view, "windowCloseRequested");
    assert.equal(engine.eventsOf(view, "windowCloseRequested").length, 1);
  });
});

describe("executeScript", () => {
  let engine;
  let view;
  before(async () => {
    engine = await Engine.connect(relay);
    view = await engine.openView(relay);
    await engine.navigate(view, server.origin + "/ok");
  });
  after(() => engine.close());

  const cases = [
    ["1 + 1", "2"],
    ['"a" + "\\u2028"', '"a\u2028"'],
    ["({ a: [1, null], b: 'x' })", '{"a":[1,null],"b":"x"}'],
    ["document.title", '"ok"'],
    ["undefined", "null"],
    ["(function () {})", "null"],
    ["NaN", "null"],
    ["-0", "0"],
    ['throw new Error("no")', "null"],
    ["const cycle = {}; cycle.self = cycle; cycle", "null"],
  ];
  for (const [script, json] of cases)
    it(`${script} → ${json}`, async () => {
      assert.equal((await engine.request("view.executeScript", { view, script })).resultJson, json);
    });
});

describe("navigation events", () => {
  let engine;
  let view;
  before(async () => {
    engine = await Engine.connect(relay);
    view = await engine.openView(relay);
  });
  after(() => engine.close());

  const cases = [
    {
      name: "a page",
      path: "/ok",
      starts: [["/ok", false]],
      completed: { isSuccess: true, webErrorStatus: 0, httpStatusCode: 200 },
    },
    {
      name: "a missing page",
      path: "/missing",
      starts: [["/missing", false]],
      completed: { isSuccess: false, webErrorStatus: 0, httpStatusCode: 404 },
    },
    {
      name: "a redirect",
      path: "/redirect",
      starts: [
        ["/redirect", false],
        ["/ok", true],
      ],
      completed: { isSuccess: true, webErrorStatus: 0, httpStatusCode: 200 },
    },
    {
      name: "a refused connection",
      refused: true,
      completed: { isSuccess: false, webErrorStatus: WEB_ERROR.CANNOT_CONNECT, httpStatusCode: 0 },
    },
  ];
  for (const { name, path, refused, starts, completed } of cases)
    it(`${name}: starting before the request, then completed`, async () => {
      const uri = refused ? `http://localhost:${await freePort()}/` : server.origin + path;
      const before = engine.eventsOf(view).length;
      const done = await engine.navigate(view, uri);
      const events = engine
        .eventsOf(view)
        .slice(before)
        .filter((e) => e.event.startsWith("navigation"));
      const expectedStarts = refused
        ? [[uri, false]]
        : starts.map(([p, redirected]) => [server.origin + p, redirected]);
      assert.deepEqual(
        events.filter((e) => e.event === "navigationStarting").map((e) => [e.uri, e.isRedirected]),
        expectedStarts,
      );
      assert.equal(events.at(-1), done);
      assert.ok(
        events.slice(0, -1).every((e) => e.event === "navigationStarting" && e.navigationId === done.navigationId),
      );
      assert.equal(events[0].isUserInitiated, true);
      const { isSuccess, webErrorStatus, httpStatusCode } = done;
      assert.deepEqual({ isSuccess, webErrorStatus, httpStatusCode }, completed);
    });

  it("reports nothing for a fragment change, and a page's own navigation as not user initiated", async () => {
    await engine.navigate(view, server.origin + "/ok");
    const before = engine.eventsOf(view).length;
    await engine.request("view.executeScript", { view, script: 'location.hash = "part"; location.href = "/ok2"; 0' });
    const done = await engine.waitForEvent(
      view,
      "navigationCompleted",
      (e) => engine.eventsOf(view).indexOf(e) >= before,
    );
    const events = engine
      .eventsOf(view)
      .slice(before)
      .filter((e) => e.event.startsWith("navigation"));
    assert.deepEqual(
      events.map((e) => [e.event, e.uri, e.isUserInitiated]),
      [
        ["navigationStarting", server.origin + "/ok2", false],
        ["navigationCompleted", undefined, undefined],
      ],
    );
    assert.equal(done.isSuccess, true);
  });

  // Last in this view: the click counts for the view's next navigations too.
  it("counts a navigation after the user's click as user initiated", async () => {
    pages["/link"] = { body: '<a href="/ok2" style="display:block;height:300px">next</a>' };
    await engine.navigate(view, server.origin + "/link");
    const before = engine.eventsOf(view, "navigationStarting").length;
    for (const type of ["mousePressed", "mouseReleased"])
      await engine.request("input.mouse", { view, type, x: 20, y: 20, button: "left", clickCount: 1, modifiers: 0 });
    const started = await waitUntil(() => engine.eventsOf(view, "navigationStarting")[before], "the link's navigation");
    assert.deepEqual([started.uri, started.isUserInitiated], [server.origin + "/ok2", true]);
    await engine.waitForEvent(view, "navigationCompleted", (e) => e.navigationId === started.navigationId);
  });
});

describe("resource filters", () => {
  it("hand matching requests to the host in the view and its cross-site frames; an unanswered one goes on", async () => {
    const hostedPage = `<script>
      Promise.all(["answered", "continued", "unanswered"].map((n) => fetch("/intercepted/" + n).then((r) => r.text())))
        .then((texts) => (window.results = texts));
      fetch("/img/picture").then((r) => r.text()).then((t) => (window.picture = t));
    </script><iframe src="${server.crossSiteOrigin}/filtered-frame"></iframe>`;
    const answers = {
      "/hosted/page": {
        statusCode: 200,
        reasonPhrase: "OK",
        headers: "Content-Type: text/html\r\nX-From: host",
        body: hostedPage,
      },
      "/intercepted/answered": {
        statusCode: 200,
        reasonPhrase: "OK",
        headers: "Content-Type: text/plain",
        body: "from host",
      },
      "/intercepted/frame": {
        statusCode: 200,
        reasonPhrase: "",
        headers: "Content-Type: text/plain\r\nAccess-Control-Allow-Origin: *",
        body: "frame from host",
      },
    };
    const engine = await Engine.connect(relay, {
      onEvent: (event, params, self) => {
        if (event !== "webResourceRequested") return;
        const path = new URL(params.uri).pathname;
        const answer = answers[path];
        if (answer) {
          const { body, ...rest } = answer;
          self.request("resource.respond", {
            view: params.view,
            requestId: params.requestId,
            ...rest,
            bodyBase64: Buffer.from(body).toString("base64"),
          });
        } else if (path === "/intercepted/continued") {
          self.request("resource.continue", { view: params.view, requestId: params.requestId });
        }
      },
    });
    const view = await engine.openView(relay);
    await engine.request("view.addResourceFilter", { view, uri: server.origin + "/hosted/*", context: CONTEXT.ALL });
    await engine.request("view.addResourceFilter", { view, uri: "*/intercepted/*", context: CONTEXT.XML_HTTP_REQUEST });
    // Another context: a fetch of it is none of this filter's business.
    await engine.request("view.addResourceFilter", { view, uri: "*/img/*", context: CONTEXT.IMAGE });

    const done = await engine.navigate(view, server.origin + "/hosted/page");
    assert.equal(done.isSuccess, true);
    const results = await waitUntil(() => evaluate({ view, expression: "window.results" }), "the page's fetches");
    assert.deepEqual(results, ["from host", "from server:continued", "from server:unanswered"]);
    assert.equal(
      await waitUntil(() => evaluate({ view, expression: "window.picture" }), "the picture"),
      "from server:img",
    );
    const frameResult = await waitUntil(
      () => evaluate({ view, frame: server.crossSiteOrigin + "/filtered-frame", expression: "window.frameResult" }),
      "the cross-site frame's fetch",
    );
    assert.equal(frameResult, "frame from host");

    const requested = engine
      .eventsOf(view, "webResourceRequested")
      .map((e) => [new URL(e.uri).pathname, e.context, e.method]);
    assert.deepEqual(requested.sort(), [
      ["/hosted/page", CONTEXT.DOCUMENT, "GET"],
      ["/intercepted/answered", CONTEXT.XML_HTTP_REQUEST, "GET"],
      ["/intercepted/continued", CONTEXT.XML_HTTP_REQUEST, "GET"],
      ["/intercepted/frame", CONTEXT.XML_HTTP_REQUEST, "GET"],
      ["/intercepted/unanswered", CONTEXT.XML_HTTP_REQUEST, "GET"],
    ]);
    assert.ok(!server.requests.includes("/intercepted/answered") && !server.requests.includes("/hosted/page"));

    // An answer after the request went on finds nothing to answer.
    const late = engine.eventsOf(view, "webResourceRequested").find((e) => e.uri.endsWith("/unanswered"));
    await assert.rejects(
      engine.request("resource.continue", { view, requestId: late.requestId }),
      (e) => e.hresult === HRESULT.NOT_FOUND,
    );
    engine.close();
  });
});

describe("pop-ups", () => {
  it("window.open gives the engine's own window, without the client's scripts or bridge", async () => {
    const engine = await Engine.connect(relay);
    const view = await engine.openView(relay);
    await engine.request("view.addScript", { view, source: "window.order = [];" });
    await engine.navigate(view, server.origin + "/opener");
    for (const type of ["mousePressed", "mouseReleased"])
      await engine.request("input.mouse", { view, type, x: 50, y: 50, button: "left", clickCount: 1, modifiers: 0 });
    const popups = await waitUntil(async () => {
      const listed = (await ctl.request("control.popups")).popups;
      return listed.some((p) => p.url === server.origin + "/popup") && listed;
    }, "the pop-up");
    assert.deepEqual(
      popups.filter((p) => p.url === server.origin + "/popup"),
      [{ url: server.origin + "/popup", opener: view }],
    );
    const saw = await waitUntil(() => evaluate({ view, expression: "window.popupSaw" }), "the pop-up's report");
    assert.deepEqual(saw, { bridge: "undefined", scripts: "undefined" });
    engine.close();
  });
});

describe("frames", () => {
  it("follow the view's bounds and scale, each sized as its JPEG is", async () => {
    const engine = await Engine.connect(relay);
    const view = await engine.openView(relay, { width: 640, height: 480, scale: 2 });
    await engine.navigate(view, server.origin + "/ok");
    assert.equal(
      await evaluate({ view, expression: "[innerWidth, innerHeight, devicePixelRatio].join()" }),
      "320,240,2",
    );
    await engine.request("view.setBounds", { view, width: 500, height: 400, scale: 1 });
    assert.equal(
      await evaluate({ view, expression: "[innerWidth, innerHeight, devicePixelRatio].join()" }),
      "500,400,1",
    );
    const frame = await engine.waitForEvent(view, "frame", (e) => e.width === 500 && e.height === 400);
    const jpeg = Buffer.from(frame.jpegBase64, "base64");
    assert.equal(jpeg.readUInt16BE(0), 0xffd8);
    assert.deepEqual(jpegSize(jpeg), { width: 500, height: 400 });
    engine.close();
  });
});

describe("cursor", () => {
  it("follows the element under the pointer, in a cross-site frame too", async () => {
    pages["/cursors"] = {
      body: `<body style="margin:0"><div style="cursor:pointer;height:100px">link</div>
        <iframe src="${server.crossSiteOrigin}/text-cursor" style="border:0;display:block;height:100px"></iframe>`,
    };
    pages["/text-cursor"] = { body: '<body style="margin:0"><div style="cursor:text;height:100px">text</div>' };
    const engine = await Engine.connect(relay);
    const view = await engine.openView(relay);
    await engine.navigate(view, server.origin + "/cursors");
    await waitUntil(
      () => evaluate({ view, frame: server.crossSiteOrigin + "/text-cursor", expression: "1" }),
      "the frame",
    );
    for (const [y, cursor] of [
      [50, "pointer"],
      [150, "text"],
      [300, "auto"],
    ]) {
      await engine.request("input.mouse", {
        view,
        type: "mouseMoved",
        x: 20,
        y,
        button: "none",
        clickCount: 0,
        modifiers: 0,
      });
      await engine.waitForEvent(
        view,
        "cursor",
        (e) => e === engine.eventsOf(view, "cursor").at(-1) && e.cursor === cursor,
      );
    }
    engine.close();
  });
});

describe("certificates", () => {
  const cases = [
    { action: "alwaysAllow", completed: { isSuccess: true, webErrorStatus: 0 } },
    { action: "default", completed: { isSuccess: false, webErrorStatus: WEB_ERROR.CERTIFICATE_IS_INVALID } },
    { action: "cancel", completed: { isSuccess: false, webErrorStatus: WEB_ERROR.CERTIFICATE_IS_INVALID } },
    { action: null, completed: { isSuccess: false, webErrorStatus: WEB_ERROR.CERTIFICATE_IS_INVALID } },
  ];
  for (const { action, completed } of cases)
    it(`an untrusted server certificate is raised with its chain; ${action || "no answer"} → ${completed.isSuccess ? "loads" : "fails"}`, async () => {
      const engine = await Engine.connect(relay, {
        onEvent: (event, params, self) => {
          if (event === "serverCertificateError" && action)
            self.request("certificate.answer", { view: params.view, eventId: params.eventId, action });
        },
      });
      const view = await engine.openView(relay);
      const done = await engine.navigate(view, server.secureOrigin + "/ok");
      const [raised] = engine.eventsOf(view, "serverCertificateError");
      assert.equal(raised.uri, server.secureOrigin + "/ok");
      assert.equal(raised.errorStatus, WEB_ERROR.CERTIFICATE_IS_INVALID);
      samePem(raised.certificatePem, server.certificates.serverPem);
      assert.equal(raised.issuerChainPem.length, 1);
      samePem(raised.issuerChainPem[0], server.certificates.caPem);
      assert.deepEqual({ isSuccess: done.isSuccess, webErrorStatus: done.webErrorStatus }, completed);
      if (completed.isSuccess) assert.equal(await evaluate({ view, expression: "document.title" }), "ok");
      engine.close();
    });

  it("a sub-resource's error is raised too, and alwaysAllow holds for that host afterwards", async () => {
    pages["/cors"] = { type: "text/plain", headers: { "access-control-allow-origin": "*" }, body: "secure text" };
    pages["/fetches-secure"] = {
      body: `<script>fetch("${server.secureOrigin}/cors").then((r) => r.text()).then((t) => (window.fetched = t), (e) => (window.fetched = String(e)));</script>`,
    };
    const engine = await Engine.connect(relay, {
      onEvent: (event, params, self) => {
        if (event === "serverCertificateError")
          self.request("certificate.answer", { view: params.view, eventId: params.eventId, action: "alwaysAllow" });
      },
    });
    const view = await engine.openView(relay);
    await engine.navigate(view, server.origin + "/fetches-secure");
    assert.equal(await waitUntil(() => evaluate({ view, expression: "window.fetched" }), "the fetch"), "secure text");
    assert.equal((await engine.navigate(view, server.secureOrigin + "/ok")).isSuccess, true);
    assert.deepEqual(
      engine.eventsOf(view, "serverCertificateError").map((e) => e.uri),
      [server.secureOrigin + "/cors"],
    );
    engine.close();
  });

  it("with the machine's CA file, that CA's certificates load without an error", async () => {
    const trusting = await startRelay(["--ca-file", server.certificates.caFile]);
    try {
      const engine = await Engine.connect(trusting);
      const view = await engine.openView(trusting);
      const done = await engine.navigate(view, server.secureOrigin + "/ok");
      assert.equal(done.isSuccess, true);
      assert.deepEqual(engine.eventsOf(view, "serverCertificateError"), []);
      engine.close();
    } finally {
      await trusting.stop();
    }
  });
});

describe("losses", () => {
  it("the browser's end fails the pending call, raises viewGone and fails later calls at once", async () => {
    const own = await startRelay();
    try {
      const engine = await Engine.connect(own);
      const view = await engine.openView(own);
      await engine.navigate(view, server.origin + "/ok");
      const pending = engine.request("view.executeScript", { view, script: "for (;;) {}" });
      const [browser] = browserPids(own.child.pid);
      process.kill(browser, "SIGKILL");
      await assert.rejects(pending, (e) => e.hresult === HRESULT.INVALID_STATE);
      await engine.waitForEvent(view, "viewGone");
      await assert.rejects(
        engine.request("view.navigate", { view, uri: server.origin + "/ok" }),
        (e) => e.hresult === HRESULT.INVALID_STATE,
      );
      engine.close();
    } finally {
      await own.stop();
    }
  });

  it("a browser ends with the last connection on its profile; the relay's end ends the rest", async () => {
    const own = await startRelay();
    const sharedProfile = own.profile();
    const open = async (engine, userDataFolder) => {
      await engine.request("environment.open", { userDataFolder, additionalBrowserArguments: "", language: "" });
      return (await engine.request("view.create", { width: 400, height: 300, scale: 1 })).view;
    };
    const first = await Engine.connect(own);
    const firstView = await open(first, sharedProfile);
    const sharing = await Engine.connect(own);
    const sharingView = await open(sharing, sharedProfile);
    const other = await Engine.connect(own);
    await open(other, own.profile());
    const browsers = browserPids(own.child.pid);
    assert.equal(browsers.length, 2);
    const ownControl = await control(own);
    const listed = async () => (await ownControl.request("control.views")).views.map((v) => v.view);

    first.close();
    await waitUntil(async () => !(await listed()).includes(firstView), "the first connection's view to close");
    assert.equal(browsers.filter(alive).length, 2);
    assert.equal((await sharing.navigate(sharingView, server.origin + "/ok")).isSuccess, true);

    sharing.close();
    await waitUntil(() => browsers.filter(alive).length === 1, "the shared browser to end");
    ownControl.close();
    await own.stop();
    await waitUntil(() => browsers.filter(alive).length === 0, "the other browser to end");
  });

  it("refuses a connection without the token", async () => {
    await assert.rejects(
      RelayClient.connect({ port: relay.address.port, token: "0".repeat(32), role: "engine" }),
      (e) => e.hresult === HRESULT.E_ACCESSDENIED,
    );
  });
});
