// The agent under load: many callers at once for a while (card calls and
// local ones mixed), against the simulator. Nothing may be lost or sent
// twice: every request gets an answer, and every beep answered 200 reached
// the lock service exactly once (each beep has a value of its own), none
// answered 503 did. The agent's memory, sampled through /v1/status, must stay
// flat. Prints the figures. Environment as for agent.test.mjs.
import http from 'node:http';
import assert from 'node:assert/strict';
import { Agent, Simulator, sleep } from './support.mjs';

// Callers: most mix card calls and local ones, a few make local ones only
// (which must not wait behind the card calls).
const CALLERS = Number(process.env.LOAD_CALLERS || 32);
const LOCAL_ONLY = Math.floor(CALLERS / 4);
const SECONDS = Number(process.env.LOAD_SECONDS || 30);
const WARM_UP_SECONDS = 8;

const sim = await Simulator.start([], 'load-locksim');
const agent = await Agent.start(['--port', '18088', '--queue-max', '1000', '--queue-wait', '30'], 'load-agent');
const connections = new http.Agent({ keepAlive: true, maxSockets: CALLERS + 1 });
const counts = new Map(); // "operation status" -> n
const latency = { card: [], local: [] };
const beepsOk = [];
const beepsBusy = [];
const failures = [];
const memory = [];

function count(key) {
  counts.set(key, (counts.get(key) || 0) + 1);
}

async function caller(n, end) {
  for (let i = 0; Date.now() < end; i++) {
    const started = Date.now();
    const beep = n * 100000 + i;
    const mix = n > CALLERS - LOCAL_ONLY ? ['decode', 'version', 'decode', 'status'] : ['beep', 'read', 'decode', 'beep', 'version', 'status'];
    const operation = mix[i % mix.length];
    let answer;
    try {
      if (operation === 'beep') {
        answer = await agent.request('POST', '/v1/cards/beep', { body: { beep }, httpAgent: connections });
        if (answer.status === 200) beepsOk.push(beep);
        else if (answer.status === 503) beepsBusy.push(beep);
      } else if (operation === 'read') {
        answer = await agent.request('POST', '/v1/cards/read', { httpAgent: connections });
      } else if (operation === 'decode') {
        answer = await agent.request('POST', '/v1/decode', {
          body: { cardData: '55150100000001000A020101611C82AE1C83000000000000000000000000000000000000000004005A3C91E2' }, httpAgent: connections,
        });
      } else {
        answer = await agent.request('GET', `/v1/${operation}`, { httpAgent: connections });
      }
    } catch (error) {
      failures.push(`${operation}: ${error.message}`);
      continue;
    }
    count(`${operation} ${answer.status}`);
    (['beep', 'read'].includes(operation) ? latency.card : latency.local).push(Date.now() - started);
  }
}

async function sampleMemory(end, started) {
  while (Date.now() < end) {
    const status = await agent.request('GET', '/v1/status', { httpAgent: connections });
    memory.push({ t: Math.round((Date.now() - started) / 1000), rss: status.body.agent.memory.rssBytes, heap: status.body.agent.memory.heapUsedBytes });
    await sleep(2000);
  }
}

const percentile = (list, p) => {
  const sorted = [...list].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * p))];
};
const mb = (bytes) => (bytes / 1048576).toFixed(1);

let status = 0;
try {
  const started = Date.now();
  const end = started + SECONDS * 1000;
  await Promise.all([...Array.from({ length: CALLERS }, (_, n) => caller(n + 1, end)), sampleMemory(end, started)]);
  const seconds = (Date.now() - started) / 1000;
  connections.destroy();

  const sent = sim.requests();
  const sentBeeps = sent.filter((r) => r.startsWith('KB|BT')).map((r) => Number(r.slice(5)));
  const total = [...counts.values()].reduce((a, b) => a + b, 0);
  console.log(`load: ${CALLERS} callers (${LOCAL_ONLY} of them local calls only) for ${seconds.toFixed(0)} s: ${total} requests answered (${(total / seconds).toFixed(0)}/s), ` +
    `${failures.length} without an answer`);
  console.log(`load: answers by operation and status: ${[...counts].sort().map(([k, v]) => `${k}: ${v}`).join(', ')}`);
  console.log(`load: card calls sent to the lock service: ${sent.length} (${sentBeeps.length} beeps, ${sent.length - sentBeeps.length} reads); ` +
    `${(sent.length / seconds).toFixed(1)}/s`);
  console.log(`load: latency card calls p50 ${percentile(latency.card, 0.5)} ms, p95 ${percentile(latency.card, 0.95)} ms; ` +
    `local calls p50 ${percentile(latency.local, 0.5)} ms, p95 ${percentile(latency.local, 0.95)} ms`);
  console.log(`load: memory (s: RSS MB / heap MB): ${memory.map((m) => `${m.t}: ${mb(m.rss)}/${mb(m.heap)}`).join(', ')}`);

  assert.deepEqual(failures, [], 'every request got an answer');
  const duplicates = sentBeeps.filter((b, i) => sentBeeps.indexOf(b) !== i);
  assert.deepEqual(duplicates, [], 'no beep sent twice');
  assert.deepEqual([...sentBeeps].sort((a, b) => a - b), [...beepsOk].sort((a, b) => a - b), 'the beeps sent are exactly those answered 200');
  assert.equal(beepsBusy.filter((b) => sentBeeps.includes(b)).length, 0, 'no beep answered 503 was sent');
  const readsAnswered = [...counts].filter(([k]) => /^read (200|502|504)$/.test(k)).reduce((a, [, v]) => a + v, 0);
  assert.equal(sent.length - sentBeeps.length, readsAnswered, 'the reads sent are those answered by the lock service');
  // How many went out depends on the machine's speed (a benchmark's matter);
  // that both kinds went out shows that the run exercised the queue at all.
  assert.ok(sentBeeps.length > 0 && sent.length > sentBeeps.length, `beeps and reads went out (${sentBeeps.length}, ${sent.length - sentBeeps.length})`);
  // Flat: after the warm-up, the last samples are no more than 64 MB above the first.
  const settled = memory.filter((m) => m.t >= WARM_UP_SECONDS);
  const first = settled.slice(0, 2);
  const last = settled.slice(-2);
  const growth = Math.max(...last.map((m) => m.rss)) - Math.max(...first.map((m) => m.rss));
  console.log(`load: RSS growth after the warm-up: ${mb(growth)} MB (from ${mb(Math.max(...first.map((m) => m.rss)))} MB)`);
  assert.ok(growth < 64 * 1048576, `RSS grew by ${mb(growth)} MB`);
  console.log('load: passed');
} catch (error) {
  console.log(`load: FAILED: ${error.message}`);
  status = 1;
} finally {
  await agent.stop();
  await sim.stop();
}
process.exit(status);
