// The certificate chain a TLS server presents, fetched by the relay's own
// handshake: the engine reports a certificate error with its address only,
// while the client judges the certificate itself.
"use strict";

const tls = require("node:tls");
const crypto = require("node:crypto");
const net = require("node:net");

function toPem(der) {
  const lines = der.toString("base64").match(/.{1,64}/g) || [];
  return "-----BEGIN CERTIFICATE-----\n" + lines.join("\n") + "\n-----END CERTIFICATE-----\n";
}

// Resolves { certificatePem, issuerChainPem, fingerprint } for an https
// address (the fingerprint: SHA-256 of the server's certificate); an empty
// certificate when the server cannot be reached in time.
const NO_CHAIN = Object.freeze({ certificatePem: "", issuerChainPem: [], fingerprint: "" });

function fetchServerChain(address, timeoutMs = 5000) {
  return new Promise((resolve) => {
    let url;
    try {
      url = new URL(address);
    } catch {
      return resolve(NO_CHAIN);
    }
    const host = url.hostname.replace(/^\[|\]$/g, "");
    const socket = tls.connect({
      host,
      port: Number(url.port || 443),
      // SNI carries names only, never an address.
      servername: net.isIP(host) ? undefined : host,
      // The point is to see an untrusted chain; nothing is sent over it.
      rejectUnauthorized: false,
      ALPNProtocols: ["http/1.1"],
    });
    const finish = (result) => {
      clearTimeout(timer);
      socket.destroy();
      resolve(result);
    };
    const timer = setTimeout(() => finish(NO_CHAIN), timeoutMs);
    socket.once("error", () => finish(NO_CHAIN));
    socket.once("secureConnect", () => {
      const chain = [];
      const seen = new Set();
      const own = socket.getPeerCertificate(false);
      const fingerprint = own && own.raw ? crypto.createHash("sha256").update(own.raw).digest("hex") : "";
      for (let cert = socket.getPeerCertificate(true); cert && cert.raw; cert = cert.issuerCertificate) {
        if (seen.has(cert.fingerprint256)) break;
        seen.add(cert.fingerprint256);
        chain.push(toPem(cert.raw));
      }
      finish({ certificatePem: chain[0] || "", issuerChainPem: chain.slice(1), fingerprint });
    });
  });
}

module.exports = { fetchServerChain, toPem };
