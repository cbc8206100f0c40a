// One JSON object per line over a stream socket, both ways: the framing of
// the relay's protocol, shared by the relay, its control client and tests.
"use strict";

// A line longer than this is a broken or hostile peer: the connection ends.
const MAX_LINE_BYTES = 64 * 1024 * 1024;

class LineChannel {
  // onMessage(object) for each line; onClose() once. A line that is not a
  // JSON object ends the connection.
  constructor(socket, { onMessage, onClose }) {
    this.socket = socket;
    this.closed = false;
    let pending = [];
    let pendingBytes = 0;
    socket.on("data", (chunk) => {
      let start = 0;
      for (let end = chunk.indexOf(10); end !== -1; end = chunk.indexOf(10, start)) {
        pending.push(chunk.subarray(start, end));
        const text = Buffer.concat(pending).toString("utf8");
        pending = [];
        pendingBytes = 0;
        start = end + 1;
        let message;
        try {
          message = JSON.parse(text);
        } catch {
          this.close();
          return;
        }
        if (message === null || typeof message !== "object" || Array.isArray(message)) {
          this.close();
          return;
        }
        onMessage(message);
        if (this.closed) return;
      }
      if (start < chunk.length) {
        pending.push(chunk.subarray(start));
        pendingBytes += chunk.length - start;
        if (pendingBytes > MAX_LINE_BYTES) this.close();
      }
    });
    const closed = () => {
      if (this.closed && this.reported) return;
      this.closed = true;
      this.reported = true;
      onClose();
    };
    socket.on("close", closed);
    socket.on("error", () => socket.destroy());
  }

  send(message) {
    if (this.closed) return false;
    this.socket.write(JSON.stringify(message) + "\n");
    return true;
  }

  // Bytes queued for the peer and not yet taken: a slow reader's backlog.
  get backlog() {
    return this.socket.writableLength;
  }

  whenDrained(callback) {
    if (this.closed) return;
    this.socket.once("drain", callback);
  }

  close() {
    this.closed = true;
    this.socket.end();
    this.socket.destroy();
  }
}

module.exports = { LineChannel };
