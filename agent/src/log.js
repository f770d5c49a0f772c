// The agent's log: a file of bounded size (one older file kept beside it),
// and refusals that repeat counted rather than written one line each.
'use strict';

const fs = require('node:fs');
const path = require('node:path');

// Lines go to FILE (when there is one) and to the console (a program
// started without one writes nowhere there). When FILE would grow past
// maxBytes, it becomes FILE.1 (replacing the one before) and a new FILE is
// begun: the log never takes more than about twice maxBytes.
class LogFile {
  constructor(file, { maxBytes = 1024 * 1024, console = process.stdout } = {}) {
    this.file = file;
    this.maxBytes = maxBytes;
    this.console = console;
    this.fd = null;
    this.size = 0;
    this.problem = null;
    if (file) this.open();
  }

  open() {
    try {
      fs.mkdirSync(path.dirname(this.file), { recursive: true });
      this.fd = fs.openSync(this.file, 'a');
      this.size = fs.fstatSync(this.fd).size;
    } catch (error) {
      // The agent is of use without its log file: say so on the console, once.
      this.fd = null;
      this.problem = `cannot write the log file ${this.file}: ${error.message}`;
    }
  }

  write(line) {
    const text = `${new Date().toISOString()} ${line}\n`;
    try {
      this.console?.write(text);
    } catch { /* no console */ }
    if (this.fd === null) return;
    const bytes = Buffer.byteLength(text);
    try {
      if (this.size > 0 && this.size + bytes > this.maxBytes) this.rotate();
      fs.writeSync(this.fd, text);
      this.size += bytes;
    } catch (error) {
      this.close();
      this.problem = `cannot write the log file ${this.file}: ${error.message}`;
      try { this.console?.write(`zamrel-agent: ${this.problem}; logging to the console only\n`); } catch { /* none */ }
    }
  }

  rotate() {
    fs.closeSync(this.fd);
    this.fd = null;
    fs.renameSync(this.file, `${this.file}.1`);
    this.fd = fs.openSync(this.file, 'a');
    this.size = 0;
  }

  close() {
    if (this.fd === null) return;
    try { fs.closeSync(this.fd); } catch { /* already gone */ }
    this.fd = null;
  }
}

// Refusals by reason (the status and message): the first `burst` of a
// reason are written whole; while more of it keep coming, one line a window
// says how many. Any number of distinct reasons in a window (a Host or an
// origin is the sender's text) costs at most maxReasons + 1 lines.
class RefusalLog {
  constructor(write, { burst = 5, windowMs = 1000, maxReasons = 50 } = {}) {
    this.write = write;
    this.burst = burst;
    this.windowMs = windowMs;
    this.maxReasons = maxReasons;
    this.reasons = new Map();
  }

  // line: the whole refusal line; reason: what makes two refusals alike.
  refused(reason, line) {
    let key = reason;
    if (!this.reasons.has(key) && this.reasons.size >= this.maxReasons) key = null; // counted with the rest
    let entry = this.reasons.get(key);
    if (!entry) {
      entry = { written: key === null ? this.burst : 0, more: 0, timer: null };
      this.reasons.set(key, entry);
      this.startWindow(key, entry);
    }
    if (entry.written < this.burst) {
      entry.written++;
      this.write(line);
    } else {
      entry.more++;
    }
  }

  startWindow(key, entry) {
    entry.timer = setTimeout(() => this.endWindow(key, entry), this.windowMs);
    entry.timer.unref?.();
  }

  endWindow(key, entry) {
    if (entry.more === 0) {
      this.reasons.delete(key);
      return;
    }
    this.writeCount(key, entry);
    entry.written = this.burst; // still coming: counted until a window passes without one
    this.startWindow(key, entry);
  }

  writeCount(key, entry) {
    const seconds = this.windowMs / 1000;
    this.write(`refused ${entry.more} more in ${seconds} s: ${key === null ? 'for other reasons' : key}`);
    entry.more = 0;
  }

  // The counts not yet written (the agent is stopping).
  flush() {
    for (const [key, entry] of this.reasons) {
      clearTimeout(entry.timer);
      if (entry.more > 0) this.writeCount(key, entry);
    }
    this.reasons.clear();
  }
}

module.exports = { LogFile, RefusalLog };
