// The loopback page server of the relay's tests: plain HTTP and HTTPS on
// 127.0.0.1, addressed as localhost (and as 127.0.0.1 for a cross-site
// frame), with a test CA and a server certificate made by openssl.
"use strict";

const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const http = require("node:http");
const https = require("node:https");
const { execFileSync } = require("node:child_process");

// A CA and a localhost certificate it issued, in a fresh folder.
function makeCertificates(folder) {
  // Each command a line of blank-separated arguments, none with a blank inside.
  const openssl = (line) => execFileSync("openssl", line.trim().split(/\s+/), { cwd: folder, stdio: "pipe" });
  fs.writeFileSync(path.join(folder, "server.ext"), "subjectAltName=DNS:localhost\nbasicConstraints=CA:FALSE\n");
  openssl(`req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj /CN=RelayTestCA
           -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign`);
  openssl("req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj /CN=localhost");
  openssl(`x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2
           -extfile server.ext`);
  const read = (name) => fs.readFileSync(path.join(folder, name), "utf8");
  return {
    caFile: path.join(folder, "ca.pem"),
    caPem: read("ca.pem"),
    serverPem: read("server.pem"),
    serverKey: read("server.key"),
  };
}

function listen(server) {
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server.address().port)));
}

// pages: path → { status, type, body, headers } or a function (request) → that.
async function startPageServer(pages) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), "relay-test-"));
  const certificates = makeCertificates(folder);
  const requests = [];
  const handler = (request, response) => {
    const url = new URL(request.url, "http://localhost");
    requests.push(url.pathname);
    let page = pages[url.pathname];
    if (typeof page === "function") page = page(request, url);
    if (!page) page = { status: 404, body: "not here" };
    response.writeHead(page.status || 200, {
      "content-type": page.type || "text/html; charset=utf-8",
      ...(page.headers || {}),
    });
    response.end(page.body || "");
  };
  const plain = http.createServer(handler);
  // The server sends its CA after its own certificate, as servers send their chain.
  const secure = https.createServer(
    { key: certificates.serverKey, cert: certificates.serverPem + certificates.caPem },
    handler,
  );
  const [port, securePort] = await Promise.all([listen(plain), listen(secure)]);
  return {
    folder,
    certificates,
    requests,
    origin: `http://localhost:${port}`,
    crossSiteOrigin: `http://127.0.0.1:${port}`,
    secureOrigin: `https://localhost:${securePort}`,
    close() {
      plain.closeAllConnections();
      secure.closeAllConnections();
      plain.close();
      secure.close();
      fs.rmSync(folder, { recursive: true, force: true });
    },
  };
}

module.exports = { startPageServer };
