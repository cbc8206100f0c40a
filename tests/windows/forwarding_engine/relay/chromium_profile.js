// The browser for one client profile folder: its own user data and HOME
// inside that folder (so cookies, storage and the NSS database with the
// machine's extra CA persist per profile), and the flags it runs with.
"use strict";

const fs = require("node:fs");
const path = require("node:path");
const { execFileSync } = require("node:child_process");

const PROFILE_SUBFOLDER = "forwarding-chromium";
const CA_NICKNAME = "forwarding-relay-machine-ca";

function profileFolderOf(userDataFolder) {
  return path.join(path.resolve(userDataFolder), PROFILE_SUBFOLDER);
}

// With a CA file the profile's NSS database trusts that CA for servers;
// without one it trusts no extra CA, whatever an earlier run left there.
function prepareTrust(home, caFile) {
  const db = path.join(home, ".pki", "nssdb");
  const dbArg = "sql:" + db;
  if (!caFile && !fs.existsSync(path.join(db, "cert9.db"))) return;
  fs.mkdirSync(db, { recursive: true, mode: 0o700 });
  const certutil = (args, options = {}) =>
    execFileSync("certutil", ["-d", dbArg, ...args], { stdio: "pipe", ...options });
  if (!fs.existsSync(path.join(db, "cert9.db"))) certutil(["-N", "--empty-password"]);
  try {
    certutil(["-D", "-n", CA_NICKNAME]);
  } catch {
    // not there: nothing to remove
  }
  if (caFile) certutil(["-A", "-t", "C,,", "-n", CA_NICKNAME, "-i", path.resolve(caFile)]);
}

// The runtime's additional browser arguments: a command line, split on
// blanks outside double quotes.
function splitArguments(text) {
  const args = [];
  let current = null;
  let quoted = false;
  for (const ch of String(text || "")) {
    if (ch === '"') {
      quoted = !quoted;
      current = current || "";
    } else if (/\s/.test(ch) && !quoted) {
      if (current !== null) args.push(current);
      current = null;
    } else {
      current = (current || "") + ch;
    }
  }
  if (current !== null) args.push(current);
  return args;
}

// Every test server is on loopback: the engine's checks on pages reaching
// local addresses would block a host-served page's loopback frames and
// requests, which no public portal meets.
const DISABLED_FEATURES = ["LocalNetworkAccessChecks"];

function browserArguments(profileFolder, { additionalBrowserArguments, language }) {
  const args = [
    "--headless=new",
    "--remote-debugging-pipe",
    "--user-data-dir=" + profileFolder,
    "--no-first-run",
    "--no-default-browser-check",
    "--disable-background-networking",
    "--disable-sync",
    "--disable-component-update",
    "--password-store=basic",
    // A restored page fires no load event, and a failed page would load
    // itself again a second later: neither is an event the client expects.
    "--disable-back-forward-cache",
    "--disable-auto-reload",
  ];
  if (typeof process.getuid === "function" && process.getuid() === 0) args.push("--no-sandbox");
  if (language) args.push("--lang=" + language);
  // The engine keeps one value of a switch: the client's own disabled
  // features join the relay's.
  const disabled = [...DISABLED_FEATURES];
  for (const arg of splitArguments(additionalBrowserArguments)) {
    if (arg.startsWith("--disable-features=")) disabled.push(...arg.slice("--disable-features=".length).split(","));
    else args.push(arg);
  }
  args.push("--disable-features=" + disabled.filter(Boolean).join(","));
  args.push("about:blank");
  return args;
}

module.exports = { profileFolderOf, prepareTrust, browserArguments, splitArguments };
