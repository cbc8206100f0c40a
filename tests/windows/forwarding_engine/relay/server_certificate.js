// The certificate chain a TLS server presents, fetched by the relay's own
// handshake: the engine reports a certificate error with its address only,
// while the client judges the certificate itself.
"use strict";

const tls = require("node:tls");
const net = require("node:net");

function toPem(der) {
  const lines = der.toString("base64").match(/.{1,64}/g) || [];
  return "-----BEGIN CERTIFICATE-----\n" + lines.join("\n") + "\n-----END CERTIFICATE-----\n";
}

// Resolves { certificatePem, issuerChainPem } for an https address; an empty
// certificate when the server cannot be reached in time.
function fetchServerChain(address, timeoutMs = 5000) {
  return new Promise((resolve) => {
    let url;
    try {
      url = new URL(address);
    } catch {
      return resolve({ certificatePem: "", issuerChainPem: [] });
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
    const timer = setTimeout(() => finish({ certificatePem: "", issuerChainPem: [] }), timeoutMs);
    socket.once("error", () => finish({ certificatePem: "", issuerChainPem: [] }));
    socket.once("secureConnect", () => {
      const chain = [];
      const seen = new Set();
      for (let cert = socket.getPeerCertificate(true); cert && cert.raw; cert = cert.issuerCertificate) {
        if (seen.has(cert.fingerprint256)) break;
        seen.add(cert.fingerprint256);
        chain.push(toPem(cert.raw));
      }
      finish({ certificatePem: chain[0] || "", issuerChainPem: chain.slice(1) });
    });
  });
}

module.exports = { fetchServerChain, toPem };
