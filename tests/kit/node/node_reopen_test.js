// The Node binding's Link when the lock service is not there or restarts,
// and Links made in a worker_threads Worker, under Windows Node.js. This
// program is the lock service itself (a plain TCP server on the library's
// port, answering every request at once), so that it can stop and start
// it; run_node_tests.sh runs it with the simulator stopped. Lines go to the
// log as they come, so that a hang still leaves them.
// Usage: node node_reopen_test.js ZAMREL_DLL LOG
'use strict';
const fs = require('node:fs');
const net = require('node:net');
const path = require('node:path');
const { Worker } = require('node:worker_threads');
const zamrel = require('./zamrel');

const [dllPath, logPath] = process.argv.slice(2);
const DEADLINE_MS = 30000;
const CARD_ID = '0011223344556677';
let failures = 0;
fs.writeFileSync(logPath, '');

function check(passed, what, detail = '') {
  fs.appendFileSync(logPath, `${passed ? 'ok  ' : 'FAIL'}  ${what}${detail ? `  [${detail}]` : ''}\n`);
  if (!passed) failures++;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// A call's outcome within the deadline: { code, text }, or the error's
// message, or 'pending'.
async function outcome(promise) {
  let result = 'pending';
  await Promise.race([promise.then((reply) => { result = reply; }, (error) => { result = `rejected: ${error.message}`; }),
    sleep(DEADLINE_MS)]);
  return result;
}
const show = (result) => (typeof result === 'string' ? result : JSON.stringify(result));
const answered = (result) => result.code === zamrel.OK && result.text === CARD_ID;
const noReply = (result) => result.code === zamrel.NO_REPLY;

// The lock service: counts connections and requests, answers each request.
const service = {
  server: null,
  sockets: new Set(),
  connections: 0,
  requests: 0,
  start() {
    return new Promise((resolve, reject) => {
      this.server = net.createServer((socket) => {
        this.connections++;
        this.sockets.add(socket);
        socket.on('data', () => {
          this.requests++;
          socket.write(`AS0|ID${CARD_ID}`);
        });
        socket.on('error', () => {});
        socket.on('close', () => this.sockets.delete(socket));
      });
      this.server.once('error', reject);
      this.server.listen(10086, '127.0.0.1', resolve);
    });
  },
  // As a lock service that ends: the port closes and so does every connection.
  stop() {
    for (const socket of this.sockets) socket.destroy();
    return new Promise((resolve) => this.server.close(resolve));
  },
};

// Runs source in a worker_threads Worker that has this folder's zamrel.js as
// `zamrel`; resolves with what it posts back.
function inWorker(source) {
  const code = `const { parentPort, workerData } = require('node:worker_threads');
    const zamrel = require(workerData.binding);
    (async () => { ${source} })().then((value) => parentPort.postMessage({ value }),
      (error) => parentPort.postMessage({ error: error.message }));`;
  const worker = new Worker(code, { eval: true, workerData: { binding: path.join(__dirname, 'zamrel.js'), dllPath } });
  return outcome(new Promise((resolve, reject) => {
    worker.once('message', resolve);
    worker.once('error', reject);
  }));
}

async function main() {
  // First of all, the desk starts before its lock service: the first
  // opening finds nobody, and the first card call once it is up is answered.
  const link = new zamrel.Link(dllPath);
  const opened = await outcome(link.open());
  check(noReply(opened), 'open() with no lock service running gives 1', show(opened));
  await service.start();
  const first = await outcome(link.readCardId());
  check(answered(first) && service.connections === 1, 'once it runs, the next card call opens the link again and is answered',
    `${show(first)}, ${service.connections} connection(s)`);

  // The lock service restarts under an open link.
  await service.stop();
  const during = await outcome(link.readCardId());
  check(noReply(during), 'a card call while the lock service is away gives 1', show(during));
  await service.start();
  const after = await outcome(link.readCardId());
  check(answered(after) && service.connections === 2, 'after its restart the next card call is answered on a new connection',
    `${show(after)}, ${service.connections} connection(s)`);

  // The same with opening again turned off for a Link (sharing the worker).
  const manual = new zamrel.Link(dllPath, { reopenAfterNoReply: false });
  await service.stop();
  const away = await outcome(manual.readCardId());
  await service.start();
  const requestsBefore = service.requests;
  const stillOne = await outcome(manual.readCardId());
  check(noReply(away) && noReply(stillOne) && service.requests === requestsBefore,
    'with reopenAfterNoReply false the calls go on with 1, and nothing is sent', `${show(away)}; ${show(stillOne)}`);
  const reopened = await outcome(manual.open());
  const byHand = await outcome(manual.readCardId());
  check(reopened.code === zamrel.OK, 'until open() is called', show(reopened));
  check(answered(byHand), 'after which the call is answered', show(byHand));

  // A Link made in a worker_threads Worker while this thread has Links.
  // (Made, it would open the link on its own thread and take it.)
  const inside = await inWorker(`
    let link;
    try { link = new zamrel.Link(workerData.dllPath); } catch (error) { return error.message; }
    const opened = await link.open();
    await link.close();
    return 'made and opened: ' + opened.code;`);
  check(inside.value !== undefined && /another JavaScript realm/.test(inside.value) && /worker thread/.test(inside.value),
    'new Link() in a Worker while the main thread has Links throws at once, saying why', show(inside));
  const mine = await outcome(link.readCardId());
  check(answered(mine), "the main thread's Link goes on undisturbed", show(mine));

  // Once this realm's Links are closed (their worker ended), a Worker may
  // make its own; this realm cannot meanwhile.
  await Promise.all([link.close(), manual.close()]);
  const elsewhere = await inWorker(`
    const link = new zamrel.Link(workerData.dllPath);
    const opened = await link.open();
    const read = await link.readCardId();
    await link.close();
    return [opened.code, read.code, read.text];`);
  check(JSON.stringify(elsewhere.value) === JSON.stringify([0, 0, CARD_ID]),
    'with no Link left here, a Worker makes one, opens the link and is answered', show(elsewhere));

  // And back here: a new worker, which opens the link again before its
  // first card call (the library's link was last on the Worker's thread).
  const again = new zamrel.Link(dllPath);
  const back = await outcome(again.readCardId());
  check(answered(back), 'a Link made here afterwards is answered without open()', show(back));
  await again.close();
  await service.stop();
}

main().catch((error) => check(false, 'the test ran to its end', error.stack)).finally(() => {
  fs.appendFileSync(logPath, failures === 0 ? 'PASSED\n' : `FAILED: ${failures} check(s)\n`);
  process.exit(failures === 0 ? 0 : 1);
});
