// Every console message of every view, numbered, for the control connection.
"use strict";

// The oldest messages go beyond this many: a chatty page cannot grow the relay without end.
const KEPT_MESSAGES = 20000;

class ConsoleLog {
  constructor() {
    this.messages = [];
    this.nextSeq = 1;
  }

  add(view, level, text, frameUrl) {
    this.messages.push({ seq: this.nextSeq++, view, level, text: String(text), frameUrl: frameUrl || "" });
    if (this.messages.length > KEPT_MESSAGES) this.messages.splice(0, this.messages.length - KEPT_MESSAGES);
  }

  since(seq = 0) {
    return this.messages.filter((m) => m.seq > seq);
  }
}

module.exports = { ConsoleLog };
