// The Node binding's Link under the mistakes integrators make, under Windows
// Node.js against the simulator (run_node_tests.sh starts it, answering each
// request after a delay). No call may be left pending: each case has a
// generous deadline, and a promise still pending then is a failure. Lines
// go to the log as they come, so that a hang still leaves them.
// Usage: node node_misuse_test.js ZAMREL_DLL REPLY_DELAY_MS LOG
//        node node_misuse_test.js --child ZAMREL_DLL   (opens a Link and never closes it)
'use strict';
const fs = require('node:fs');
const { spawn } = require('node:child_process');
const zamrel = require('./zamrel');

const DEADLINE_MS = 20000;

if (process.argv[2] === '--child') {
  // A program that forgets close(): it must still end.
  (async () => {
    const link = new zamrel.Link(process.argv[3]);
    const open = await link.open();
    const cardId = await link.readCardId();
    process.exitCode = open.code === 0 && cardId.code === 0 ? 0 : 3;
  })();
  return;
}

const [dllPath, delayText, logPath] = process.argv.slice(2);
const replyDelayMs = Number(delayText);
let failures = 0;
fs.writeFileSync(logPath, '');

function log(line) {
  fs.appendFileSync(logPath, line + '\n');
}

function check(passed, what, detail = '') {
  log(`${passed ? 'ok  ' : 'FAIL'}  ${what}${detail ? `  [${detail}]` : ''}`);
  if (!passed) failures++;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The simulator's log, in the folder the tests run in (run_node_tests.sh
// starts it there), and how many requests it has taken with this text.
const SIMULATOR_LOG = 'locksim.log';
function simulatorRequests(request) {
  const text = fs.existsSync(SIMULATOR_LOG) ? fs.readFileSync(SIMULATOR_LOG, 'latin1') : '';
  return text.split('\n').filter((line) => line.replace(/\r$/, '').endsWith(` <- ${request}`)).length;
}

// Whether test() came true within ms, looking every few milliseconds.
async function until(test, ms) {
  const end = Date.now() + ms;
  while (!test()) {
    if (Date.now() > end) return false;
    await sleep(5);
  }
  return true;
}

// How a promise stands once the event loop has turned once: a call refused
// at once is rejected by then, one that went to the worker is not. (If it
// was still pending, how it ended later goes into the detail.)
async function atOnce(promise) {
  const outcome = settle(promise);
  await new Promise((resolve) => setImmediate(resolve));
  const now = outcome.now();
  if (now.state !== 'pending') return now;
  const later = await outcome.within(DEADLINE_MS);
  return { state: 'pending', later };
}

// Watches a promise: now() is its state so far, within(ms) waits for it.
function settle(promise) {
  let state = { state: 'pending' };
  const done = promise.then((value) => { state = { state: 'resolved', value }; },
    (error) => { state = { state: 'rejected', error }; });
  return {
    now: () => state,
    within: async (ms) => {
      await Promise.race([done, sleep(ms)]);
      return state;
    },
  };
}

function show(outcome) {
  if (outcome.state === 'resolved') return `resolved ${JSON.stringify(outcome.value)}`;
  if (outcome.state === 'rejected') return `rejected ${outcome.error && outcome.error.name}: ${outcome.error && outcome.error.message}`;
  return outcome.later ? `pending at once, then ${show(outcome.later)}` : 'still pending';
}

const rejectedWith = (outcome, pattern) =>
  outcome.state === 'rejected' && outcome.error instanceof Error && pattern.test(outcome.error.message);
const resolvedOk = (outcome) => outcome.state === 'resolved' && outcome.value.code === zamrel.OK;

const CASES = {
  // Must come first: no link has been opened in this process yet.
  async 'a card call before open() rejects with ZamrelError, code 10'() {
    const link = new zamrel.Link(dllPath);
    const read = await settle(link.readCard()).within(DEADLINE_MS);
    check(read.state === 'rejected' && read.error instanceof zamrel.ZamrelError && read.error.code === zamrel.FAILED,
      'readCard before any open()', show(read));
    const decoded = await settle(link.lockNumber('12')).within(DEADLINE_MS);
    check(decoded.state === 'rejected' && decoded.error.code === zamrel.FAILED, 'lockNumber of a too short card data string', show(decoded));
    await link.close();
  },

  async 'after close() every call rejects at once; close() twice is harmless'() {
    const link = new zamrel.Link(dllPath);
    check(resolvedOk(await settle(link.open()).within(DEADLINE_MS)), 'open');
    const first = link.close();
    const second = link.close();
    const [one, two] = [await settle(first).within(DEADLINE_MS), await settle(second).within(DEADLINE_MS)];
    check(one.state === 'resolved' && two.state === 'resolved', 'both close() calls resolve', `${show(one)}; ${show(two)}`);
    for (const [name, call] of [['readCard', () => link.readCard()], ['version', () => link.version()]]) {
      const outcome = await atOnce(call());
      check(rejectedWith(outcome, /closed/), `${name} after close() rejects at once`, show(outcome));
    }
    check((await settle(link.close()).within(DEADLINE_MS)).state === 'resolved', 'a third close() resolves too');
  },

  async 'close() with calls queued finishes them first'() {
    const link = new zamrel.Link(dllPath);
    check(resolvedOk(await settle(link.open()).within(DEADLINE_MS)), 'open');
    const order = [];
    const calls = [link.readCardId(), link.buzzer(), link.version()].map((p, i) => p.then((v) => { order.push(i); return v; }));
    const closing = link.close().then(() => order.push('close'));
    const late = await atOnce(link.readCard());
    check(rejectedWith(late, /closed/), 'a call made after close() rejects at once', show(late));
    const outcomes = await Promise.all(calls.map((p) => settle(p).within(DEADLINE_MS)));
    check(outcomes.every(resolvedOk), 'the three queued calls finish with 0', outcomes.map(show).join('; '));
    check((await settle(closing).within(DEADLINE_MS)).state === 'resolved' && order.join() === '0,1,2,close',
      'close() resolves after them', order.join());
  },

  async "the worker's death rejects the calls waiting and every later one"() {
    const link = new zamrel.Link(dllPath);
    check(resolvedOk(await settle(link.open()).within(DEADLINE_MS)), 'open');
    const readsBefore = simulatorRequests('KI|');
    const calls = [link.readCard(), link.readCardId(), link.buzzer()].map(settle);
    // The first call is waiting for its reply once the simulator has its
    // request (it answers replyDelayMs later).
    const sent = await until(() => simulatorRequests('KI|') > readsBefore, DEADLINE_MS);
    check(sent, 'the first call reached the simulator', sent ? '' : `no new "<- KI|" in ${SIMULATOR_LOG}`);
    link.worker.terminate();
    const outcomes = await Promise.all(calls.map((c) => c.within(DEADLINE_MS)));
    check(outcomes.every((o) => o.state !== 'pending'), 'no call is left pending', outcomes.map(show).join('; '));
    check(outcomes.slice(1).every((o) => rejectedWith(o, /worker thread has ended/)), 'the queued calls reject with the reason',
      outcomes.slice(1).map(show).join('; '));
    const later = await atOnce(link.readCardId());
    check(rejectedWith(later, /worker thread has ended/), 'a later call rejects at once', show(later));
    check((await settle(link.close()).within(DEADLINE_MS)).state === 'resolved', 'close() after the death resolves');
  },

  async 'a worker ended while it sleeps between calls: the next call rejects'() {
    const link = new zamrel.Link(dllPath);
    check(resolvedOk(await settle(link.version()).within(DEADLINE_MS)), 'version, then the worker sleeps');
    const exited = settle(new Promise((resolve) => link.worker.once('exit', resolve)));
    link.worker.terminate();
    const call = await settle(link.readCardId()).within(DEADLINE_MS);
    check(rejectedWith(call, /worker thread has ended/), 'the call after terminate() rejects', show(call));
    check((await exited.within(DEADLINE_MS)).state === 'resolved', 'the worker has exited');
    await link.close();
  },

  async "a second Link shares the first's worker and never breaks it"() {
    const first = new zamrel.Link(dllPath);
    check(resolvedOk(await settle(first.open()).within(DEADLINE_MS)), 'first: open');
    const second = new zamrel.Link(dllPath);
    const worker = first.worker;
    check(second.worker === worker, 'the second Link runs on the first one\'s worker');
    let exited = false;
    worker.once('exit', () => { exited = true; });
    check(resolvedOk(await settle(second.open()).within(DEADLINE_MS)), 'second: open (the library restarts its link)');
    const order = [];
    const calls = [first.readCardId(), second.readCardId(), first.buzzer(), second.version(), first.readCard()]
      .map((p, i) => p.then((v) => { order.push(i); return v; }));
    const outcomes = await Promise.all(calls.map((p) => settle(p).within(DEADLINE_MS)));
    check(outcomes.every(resolvedOk) && outcomes[0].value.text === '5A3C91E2', 'calls of both, interleaved, all succeed',
      outcomes.map(show).join('; '));
    check(order.join() === '0,1,2,3,4', 'in the order made', order.join());
    await first.close();
    const still = await settle(second.readCardId()).within(DEADLINE_MS);
    check(resolvedOk(still) && !exited, 'with the first closed the second still works on the same worker', show(still));
    const closing = await settle(second.close()).within(DEADLINE_MS);
    check(closing.state === 'resolved' && exited, 'closing the last Link ends the worker', `${show(closing)}, exited ${exited}`);
    const third = new zamrel.Link(dllPath);
    check(third.worker instanceof require('node:worker_threads').Worker && third.worker !== worker, 'a Link made after that has a new worker');
    const reopened = await settle(third.open()).within(DEADLINE_MS);
    const read = await settle(third.readCardId()).within(DEADLINE_MS);
    check(resolvedOk(reopened) && resolvedOk(read), 'which opens the link again and works', `${show(reopened)}; ${show(read)}`);
    await third.close();
  },

  async 'a Link given a wrong DLL path rejects its calls, naming the path; a Link open beside it goes on'() {
    const good = new zamrel.Link(dllPath);
    check(resolvedOk(await settle(good.open()).within(DEADLINE_MS)), 'open');
    const wrongPath = dllPath.replace(/Zamrel\.dll$/i, 'NoSuch.dll');
    const wrong = new zamrel.Link(wrongPath);
    const outcomes = await Promise.all([wrong.open(), good.readCardId(), wrong.version()].map((p) => settle(p).within(DEADLINE_MS)));
    check(outcomes[0].state === 'rejected' && outcomes[0].error.message.includes(wrongPath) && rejectedWith(outcomes[2], /cannot load/),
      'its calls reject, naming the path', `${show(outcomes[0])}; ${show(outcomes[2])}`);
    check(resolvedOk(outcomes[1]), 'the other Link\'s call between them succeeds', show(outcomes[1]));
    await Promise.all([wrong.close(), good.close()]);
  },

  async 'a refused text rejects at once, naming the argument; the link goes on'() {
    const link = new zamrel.Link(dllPath);
    check(resolvedOk(await settle(link.open()).within(DEADLINE_MS)), 'open');
    const REFUSED = [
      [() => link.issueGuestCard('01|20A', '3012161200'), RangeError, 'lockNo'],
      [() => link.issueGuestCard('01020A', '30121\n1200'), RangeError, 'checkOut'],
      [() => link.issueGuestCard(0x01020a, '3012161200'), TypeError, 'lockNo'],
      [() => link.cardType('中'.repeat(65)), RangeError, 'cardData'], // 130 bytes
      [() => link.cardType('C9한'), RangeError, 'cardData'],
      [() => link.buzzer(0.5), RangeError, 'beep'],
    ];
    for (const [call, Type, argument] of REFUSED) {
      const outcome = await atOnce(call());
      check(outcome.state === 'rejected' && outcome.error instanceof Type && outcome.error.argument === argument &&
        outcome.error.message.includes(argument), `${call.toString().slice(6)}: ${Type.name} naming ${argument}`, show(outcome));
    }
    const after = await settle(link.readCardId()).within(DEADLINE_MS);
    check(resolvedOk(after), 'the next call succeeds', show(after));
    await link.close();
  },

  async 'a program that never calls close() still ends'() {
    const started = Date.now();
    const child = spawn(process.execPath, [__filename, '--child', dllPath], { stdio: 'ignore' });
    const ended = await settle(new Promise((resolve, reject) => {
      child.on('exit', (code) => resolve(code));
      child.on('error', reject);
    })).within(60000);
    if (ended.state === 'pending') child.kill();
    check(ended.state === 'resolved' && ended.value === 0, 'the child opened, read and exited with 0',
      `${show(ended)} after ${Date.now() - started} ms`);
  },
};

(async () => {
  for (const [name, run] of Object.entries(CASES)) {
    log(`== ${name}`);
    const outcome = await settle(run()).within(3 * DEADLINE_MS);
    if (outcome.state !== 'resolved') check(false, `${name}: the case ended`, show(outcome));
  }
  log(failures ? `FAILED (${failures})` : 'PASSED');
  process.exitCode = failures ? 1 : 0;
})();
