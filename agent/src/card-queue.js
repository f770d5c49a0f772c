// The agent's one link to the lock service and the card calls waiting for it.
//
// The binding's Link already runs its calls one at a time on its own thread,
// but a call handed to it cannot be taken back. So the calls wait here, and
// each goes to the Link only when the one before has its answer: a call that
// waits too long, or whose caller has gone, leaves the queue without anything
// being sent. A call that has been sent is answered whatever happens; none is
// sent twice.
//
// The library does not reconnect by itself: once the lock service was not
// reached or did not answer, card calls keep ending with 1 until the link is
// opened again (which returns at once when it was opened before). So after
// a 1, the next card call first opens the link again.
'use strict';

const { NO_REPLY, ZamrelError } = require('../../bindings/node/zamrel.js');

class QueueRefusal extends Error {
  constructor(message) {
    super(message);
    this.name = 'QueueRefusal';
  }
}

class CardQueue {
  // makeLink() gives a new Link of the binding; log(line) writes a line.
  constructor({ makeLink, waitLimitMs, maxWaiting, log }) {
    this.makeLink = makeLink;
    this.waitLimitMs = waitLimitMs;
    this.maxWaiting = maxWaiting;
    this.log = log;
    // Made by start(), once the agent serves: a start refused before then
    // (the port in use) exits with no Link thread half set up, which an
    // exit can break into a crash instead of the refusal's status.
    this.link = null;
    this.needsOpen = true;
    this.waiting = [];
    this.running = null;
    this.busy = false;
    this.lastOpen = null; // { code, at }
    this.lastCall = null; // { operation, code, at }
    this.sent = 0;
  }

  // Opens the link now, ahead of any card call.
  start() {
    this.link = this.makeLink();
    this.enqueue('open', [], { internal: true }).promise.catch(() => {});
  }

  // A card call: { promise, cancel }. The promise gives the binding's
  // { code, text } or rejects with the binding's error, or with a
  // QueueRefusal when the call was never sent. cancel() takes a call that
  // is still waiting out of the queue (its promise then never settles).
  run(operation, args) {
    if (this.waiting.length >= this.maxWaiting) {
      const refusal = new QueueRefusal(`${this.waiting.length} card calls are already waiting for the lock service; ` +
        'this one was not sent: try again in a moment');
      return { promise: Promise.reject(refusal), cancel: () => false };
    }
    return this.enqueue(operation, args, { internal: false });
  }

  enqueue(operation, args, { internal }) {
    const job = { operation, args, internal, enqueuedAt: Date.now() };
    const promise = new Promise((resolve, reject) => { job.resolve = resolve; job.reject = reject; });
    if (!internal) {
      job.timer = setTimeout(() => {
        if (!this.remove(job)) return;
        const ahead = this.running ? ` behind ${this.running.operation}` : '';
        job.reject(new QueueRefusal(`the card call waited ${this.waitLimitMs / 1000} s${ahead} for the lock service ` +
          'and was not sent: try again'));
      }, this.waitLimitMs);
    }
    this.waiting.push(job);
    this.pump();
    return { promise, cancel: () => this.remove(job) };
  }

  remove(job) {
    const index = this.waiting.indexOf(job);
    if (index < 0) return false;
    this.waiting.splice(index, 1);
    clearTimeout(job.timer);
    return true;
  }

  async pump() {
    if (this.busy) return;
    this.busy = true;
    while (this.waiting.length > 0) {
      const job = this.waiting.shift();
      clearTimeout(job.timer);
      this.running = job;
      try {
        if (job.operation === 'open') {
          job.resolve(await this.open());
        } else {
          if (this.needsOpen) await this.open();
          job.resolve(await this.call(job.operation, job.args));
        }
      } catch (error) {
        job.reject(error);
      }
      this.running = null;
    }
    this.busy = false;
  }

  async open() {
    try {
      const reply = await this.link.open();
      this.lastOpen = { code: reply.code, at: new Date().toISOString() };
      this.needsOpen = reply.code !== 0;
      this.log(`link: opened, result ${reply.code}` + (reply.code === 0 ? '' : ' (the lock service was not reached; opened again before the next card call)'));
      return reply;
    } catch (error) {
      this.lastOpen = { code: typeof error.code === 'number' ? error.code : null, at: new Date().toISOString() };
      this.log(`link: opening failed: ${error.message}`);
      this.replaceDeadLink(error);
      throw error;
    }
  }

  async call(operation, args) {
    this.sent++;
    try {
      const reply = await this.link[operation](...args);
      this.lastCall = { operation, code: reply.code, at: new Date().toISOString() };
      if (reply.code === NO_REPLY) this.needsOpen = true;
      return reply;
    } catch (error) {
      this.lastCall = { operation, code: typeof error.code === 'number' ? error.code : null, at: new Date().toISOString() };
      this.replaceDeadLink(error);
      throw error;
    }
  }

  // The binding's refusals and the library's 10 leave the Link as it was;
  // any other error means its thread has ended: a new Link, opened before
  // the next call.
  replaceDeadLink(error) {
    if (error instanceof ZamrelError || error.argument !== undefined) return;
    this.log(`link: its thread has ended (${error.message}); a new link is opened before the next card call`);
    this.link.close().catch(() => {});
    this.link = this.makeLink();
    this.needsOpen = true;
  }

  status() {
    return {
      waiting: this.waiting.length,
      running: this.running && !this.running.internal ? this.running.operation : this.running ? 'open' : null,
      maxWaiting: this.maxWaiting,
      waitLimitSeconds: this.waitLimitMs / 1000,
      sent: this.sent,
    };
  }

  close() {
    for (const job of this.waiting.splice(0)) {
      clearTimeout(job.timer);
      job.reject(new QueueRefusal('the agent is stopping; the card call was not sent'));
    }
    return this.link ? this.link.close() : Promise.resolve();
  }
}

module.exports = { CardQueue, QueueRefusal };
