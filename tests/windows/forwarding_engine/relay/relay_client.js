// A client of the relay's protocol: the control command line's and the
// tests' side of the connection (requests as promises, events to a listener).
"use strict";

const fs = require("node:fs");
const net = require("node:net");
const { LineChannel } = require("./line_channel.js");

function readPortFile(file) {
  const [port, token] = fs.readFileSync(file, "utf8").trim().split(/\s+/);
  return { port: Number(port), token };
}

class RelayClient {
  static connect({ port, token, role, onEvent }) {
    return new Promise((resolve, reject) => {
      const socket = net.connect(port, "127.0.0.1");
      socket.once("error", reject);
      socket.once("connect", async () => {
        socket.removeListener("error", reject);
        const client = new RelayClient(socket, onEvent);
        try {
          client.hello = await client.request("hello", { token, role });
          resolve(client);
        } catch (error) {
          client.close();
          reject(error);
        }
      });
    });
  }

  constructor(socket, onEvent) {
    this.nextId = 1;
    this.pending = new Map();
    this.closed = false;
    this.channel = new LineChannel(socket, {
      onMessage: (message) => {
        if (message.id === undefined) return onEvent && onEvent(message.event, message.params);
        const waiter = this.pending.get(message.id);
        if (!waiter) return;
        this.pending.delete(message.id);
        if (message.error) {
          const error = new Error(message.error.message);
          error.hresult = message.error.hresult;
          waiter.reject(error);
        } else {
          waiter.resolve(message.result);
        }
      },
      onClose: () => {
        this.closed = true;
        for (const waiter of this.pending.values()) waiter.reject(new Error("the relay closed the connection"));
        this.pending.clear();
        if (this.onClose) this.onClose();
      },
    });
  }

  request(method, params = {}) {
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject });
      if (!this.channel.send({ id, method, params })) {
        this.pending.delete(id);
        reject(new Error("the connection is closed"));
      }
    });
  }

  close() {
    this.channel.close();
  }
}

module.exports = { RelayClient, readPortFile };
