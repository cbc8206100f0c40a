#!/usr/bin/env node
// The relay's control connection from the command line; prints each result
// as JSON.
//   node control.js --port-file FILE eval EXPRESSION [--view N] [--frame PREFIX] [--await]
//   node control.js --port-file FILE console [--since SEQ] | views | popups | screenshot OUT.png [--view N]
"use strict";

const fs = require("node:fs");
const { RelayClient, readPortFile } = require("./relay_client.js");

const USAGE =
  "usage: control.js --port-file FILE (eval EXPRESSION [--frame PREFIX] [--await] | console [--since SEQ] | views | popups | screenshot OUT.png) [--view N]";

function parse(argv) {
  const options = { positional: [] };
  for (let i = 0; i < argv.length; i++) {
    const arg = argv[i];
    if (arg === "--await") options.awaitPromise = true;
    else if (arg === "--port-file" || arg === "--view" || arg === "--frame" || arg === "--since") {
      if (argv[i + 1] === undefined) throw new Error(arg + " needs a value");
      options[arg.slice(2)] = argv[++i];
    } else options.positional.push(arg);
  }
  if (!options["port-file"] || options.positional.length === 0) throw new Error(USAGE);
  return options;
}

function requestOf(options) {
  const [command, argument] = options.positional;
  const view = options.view === undefined ? {} : { view: Number(options.view) };
  switch (command) {
    case "eval":
      if (argument === undefined) throw new Error(USAGE);
      return [
        "control.evaluate",
        { ...view, expression: argument, frame: options.frame, awaitPromise: !!options.awaitPromise },
      ];
    case "console":
      return ["control.console", { since: options.since === undefined ? 0 : Number(options.since) }];
    case "views":
      return ["control.views", {}];
    case "popups":
      return ["control.popups", {}];
    case "screenshot":
      if (argument === undefined) throw new Error(USAGE);
      return ["control.screenshot", view];
    default:
      throw new Error(USAGE);
  }
}

async function main() {
  let options;
  let request;
  try {
    options = parse(process.argv.slice(2));
    request = requestOf(options);
  } catch (error) {
    process.stderr.write(error.message + "\n");
    process.exit(2);
  }
  const client = await RelayClient.connect({ ...readPortFile(options["port-file"]), role: "control" });
  try {
    const result = await client.request(...request);
    if (request[0] === "control.screenshot") {
      fs.writeFileSync(options.positional[1], Buffer.from(result.pngBase64, "base64"));
      process.stdout.write(JSON.stringify({ file: options.positional[1] }) + "\n");
    } else {
      process.stdout.write(JSON.stringify(result) + "\n");
    }
    process.exitCode = result.exception === undefined ? 0 : 1;
  } finally {
    client.close();
  }
}

main().catch((error) => {
  process.stderr.write("control: " + error.message + "\n");
  process.exit(1);
});
