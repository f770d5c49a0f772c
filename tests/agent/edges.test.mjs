// zamrel-agent.exe under Wine 64-bit at the edges of HTTP and of its own
// start: the Host without a port, a text whose encoded bytes hold "|", a
// card call followed on its connection by a malformed request, two Host
// headers and a request line naming another host, a request that never
// finishes, a bad token file, a start that fails, a body that is not JSON,
// the parser's refusals in the log, refusals that repeat counted, and the
// token never logged. Run by tests/agent/run.sh (under the port lock).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { Agent, Simulator, runAgent, windowsPath, env, waitFor, sentDuring } from './support.mjs';

let sim;
let agent;
const FOREIGN = 'https://evil.example';

before(async () => {
  sim = await Simulator.start([], 'edges-locksim');
  agent = await Agent.start(['--port', '18091', '--allow-origin', 'https://pms.example'], 'edges-agent');
});

after(async () => {
  await agent?.stop();
  await sim?.stop();
});

// Bytes written as they are on one connection; everything the agent sends
// back until it closes the connection (or `limit` ms pass: then `open`).
function raw(port, bytes, { limit = 20000 } = {}) {
  return new Promise((resolve, reject) => {
    const started = Date.now();
    const socket = net.connect(port, '127.0.0.1');
    const chunks = [];
    const timer = setTimeout(() => { socket.destroy(); resolve({ text: Buffer.concat(chunks).toString('utf8'), open: true }); }, limit);
    socket.on('data', (chunk) => chunks.push(chunk));
    socket.on('error', (error) => { if (error.code !== 'ECONNRESET') reject(error); });
    socket.on('close', () => {
      clearTimeout(timer);
      resolve({ text: Buffer.concat(chunks).toString('utf8'), open: false, ms: Date.now() - started });
    });
    socket.write(bytes);
  });
}

// The status lines of the answers in a raw exchange, in order (an answer
// follows the body of the one before at once).
const statuses = (text) => [...text.matchAll(/HTTP\/1\.1 (\d{3}) /g)].map((m) => Number(m[1]));

const head = (a, lines) => [...lines, `Authorization: Bearer ${a.token}`].join('\r\n') + '\r\n';

test('a Host without a port is this agent exactly when its port is 80, the default of http', async (t) => {
  const cases = [
    // [agent, Host header, status]
    ['port 80', '127.0.0.1', 200],
    ['port 80', 'localhost', 200],
    ['port 80', '127.0.0.1:80', 200],
    ['port 80', '127.0.0.1:18091', 403],
    ['port 18091', '127.0.0.1', 403],
    ['port 18091', 'localhost', 403],
    ['port 18091', '127.0.0.1:80', 403],
  ];
  const onDefault = await Agent.start(['--port', '80'], 'edges-agent-80', { waitForLink: false });
  try {
    for (const [which, host, status] of cases) {
      const a = which === 'port 80' ? onDefault : agent;
      const answer = await a.request('GET', '/v1/version', { headers: { Host: host } });
      assert.equal(answer.status, status, `${which}, Host: ${host}: ${JSON.stringify(answer.body)}`);
    }
  } finally {
    await onDefault.stop();
  }
});

test('a card text whose code page 936 bytes hold "|" is refused with 400, unsent', async () => {
  // 億 is 83 7C in code page 936: the lock service would split the request there.
  const { result, sent } = await sentDuring(sim, () => agent.request('POST', '/v1/cards/type', { body: { cardData: '5515億0102' } }));
  assert.equal(result.status, 400, JSON.stringify(result.body));
  assert.equal(result.body.code, null);
  assert.match(result.body.message, /cardData has "億", whose bytes in code page 936 hold 7C \("\|"\)/);
  assert.deepEqual(sent, []);
  // A character whose bytes hold no 7C still goes out.
  const fine = await agent.request('POST', '/v1/cards/type', { body: { cardData: '5515丨0102' } });
  assert.notEqual(fine.status, 400, JSON.stringify(fine.body));
});

test('a card call followed on its connection by a malformed request: its answer first, then the refusal', async () => {
  await sim.command('delay 500'); // the card call is still waiting for the lock service when the second request is read
  try {
    const bytes = head(agent, ['POST /v1/cards/beep HTTP/1.1', `Host: 127.0.0.1:${agent.port}`, 'Content-Length: 0']) + '\r\n' +
      'NOT A REQUEST\r\n\r\n';
    const { result, sent } = await sentDuring(sim, () => raw(agent.port, bytes));
    assert.deepEqual(sent, ['KB|BT50']);
    assert.deepEqual(statuses(result.text), [200, 400], result.text);
    assert.match(result.text, /"message":"the lock service reports success"/);
    assert.equal(result.open, false, 'the connection is closed after the refusal');
  } finally {
    await sim.command('delay 0');
  }
});

test('two Host headers, and a request line naming another host, are refused; nothing is sent', async (t) => {
  const port = agent.port;
  const cases = [
    ['the agent\'s Host, then a foreign one', ['POST /v1/cards/beep HTTP/1.1', `Host: 127.0.0.1:${port}`, 'Host: evil.example'], 400,
      /2 Host headers/],
    ['a foreign Host, then the agent\'s', ['POST /v1/cards/beep HTTP/1.1', 'Host: evil.example', `Host: 127.0.0.1:${port}`], 400,
      /2 Host headers/],
    ['the absolute form naming another host', ['POST http://evil.example/v1/cards/beep HTTP/1.1', `Host: 127.0.0.1:${port}`], 403,
      /the request line names \\"evil\.example\\", which is not this agent/],
    ['the absolute form naming the agent on another port', [`POST http://127.0.0.1:${port + 1}/v1/cards/beep HTTP/1.1`, `Host: 127.0.0.1:${port}`], 403,
      /which is not this agent/],
    ['the absolute form with https', [`POST https://127.0.0.1:${port}/v1/cards/beep HTTP/1.1`, `Host: 127.0.0.1:${port}`], 403,
      /which is not this agent/],
  ];
  for (const [what, lines, status, message] of cases) {
    await t.test(what, async () => {
      const logBefore = agent.log().length;
      const bytes = head(agent, [...lines, 'Content-Length: 0', 'Connection: close']) + '\r\n';
      const { result, sent } = await sentDuring(sim, () => raw(port, bytes));
      assert.deepEqual(statuses(result.text), [status], result.text);
      assert.match(result.text, message);
      assert.deepEqual(sent, []);
      assert.match(agent.log().slice(logBefore), new RegExp(`refused POST \\S+ from 127\\.0\\.0\\.1: ${status} `));
    });
  }
  // The absolute form naming this agent is served (RFC 9112 §3.2.2: a server accepts it).
  const own = await raw(port, head(agent, [`GET http://127.0.0.1:${port}/v1/version HTTP/1.1`, `Host: 127.0.0.1:${port}`,
    'Connection: close']) + '\r\n');
  assert.deepEqual(statuses(own.text), [200], own.text);
});

test('a request not complete within 10 s is answered 408 and its connection closed', async () => {
  const port = agent.port;
  const logBefore = agent.log().length;
  const [body, headers] = await Promise.all([
    // The headers, and 2 of the 40 bytes of body they announce.
    raw(port, head(agent, ['POST /v1/cards/guest HTTP/1.1', `Host: 127.0.0.1:${port}`, 'Content-Type: application/json',
      'Content-Length: 40']) + '\r\n{"', { limit: 60000 }),
    // Headers that never end.
    raw(port, `POST /v1/cards/read HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\n`, { limit: 60000 }),
  ]);
  for (const [what, result] of [['an unfinished body', body], ['unfinished headers', headers]]) {
    assert.equal(result.open, false, `${what}: still open after 60 s`);
    assert.ok(result.ms >= 10000, `${what}: closed after ${result.ms} ms, before the 10 s limit`);
    assert.deepEqual(statuses(result.text), [408], `${what}: ${result.text}`);
    assert.match(result.text, /the request was not complete within 10 s/);
  }
  const logged = agent.log().slice(logBefore);
  assert.match(logged, /refused a request from 127\.0\.0\.1: 408 the request was not complete within 10 s/);
  assert.doesNotMatch(logged, /aborted/, 'one line for the refusal, not a second for the body cut short');
});

test('a token file that holds no token: a one-line error, no stack trace', async (t) => {
  const file = path.join(env.work, 'edges-bad-token');
  fs.writeFileSync(file, 'not a token\n');
  for (const [what, args] of [['--show-token', ['--show-token']], ['a start', ['--port', '18092']]]) {
    await t.test(what, async () => {
      const run = await runAgent([...args, '--token-file', windowsPath(file)], 'edges-bad-token');
      assert.equal(run.status, 2, run.stdout + run.stderr);
      const lines = run.stderr.trim().split('\n');
      assert.equal(lines.length, 1, run.stderr);
      assert.match(lines[0], /^zamrel-agent: .*edges-bad-token does not hold an agent token; delete it and start the agent again/);
      assert.equal(fs.readFileSync(file, 'utf8'), 'not a token\n', 'the file is left as it was');
    });
  }
});

test('a start that fails leaves no token file behind', async (t) => {
  const cases = [
    ['the port is in use', ['--port', String(agent.port)], 'the port is in use'],
    ['the library does not load', ['--port', '18093', '--dll', windowsPath(path.join(env.work, 'no-such.dll'))], 'cannot load'],
  ];
  for (const [what, args, message] of cases) {
    await t.test(what, async () => {
      const file = path.join(env.work, 'edges-new-token');
      fs.rmSync(file, { force: true });
      const run = await runAgent([...args, '--token-file', windowsPath(file)], 'edges-failed-start');
      assert.equal(run.status, 2, run.stdout + run.stderr);
      assert.ok(run.stderr.includes(message), run.stderr);
      assert.equal(fs.existsSync(file), false, 'the token file it made is gone');
    });
  }
  // A token file that was there before the failed start stays.
  const run = await runAgent(['--port', String(agent.port), '--token-file', windowsPath(agent.tokenFile)], 'edges-failed-start');
  assert.equal(run.status, 2);
  assert.equal(fs.readFileSync(agent.tokenFile, 'latin1').trim(), agent.token);
});

test('a body that is not JSON is 415 on every route, with a body or without; nothing is sent', async (t) => {
  const cases = [
    ['/v1/cards/read', 'text/plain', 'x'],
    ['/v1/cards/read', 'text/plain; charset=utf-8', '{}'],
    ['/v1/cards/beep', 'text/plain', '{"beep":5}'],
    ['/v1/cards/guest', 'text/plain', '{"lockNumber":"01020A","checkOut":"2612161200"}'],
  ];
  for (const [url, type, body] of cases) {
    await t.test(`${url} with ${type}`, async () => {
      const { result, sent } = await sentDuring(sim, () => agent.request('POST', url, { body, headers: { 'Content-Type': type } }));
      assert.equal(result.status, 415, JSON.stringify(result.body));
      assert.deepEqual(sent, []);
    });
  }
});

test('refusals by Node.js\'s HTTP parser are answered and logged, without the token', async (t) => {
  const port = agent.port;
  const cases = [
    ['no Host', ['POST /v1/cards/read HTTP/1.1', 'Content-Length: 0'], 400, 'refused POST /v1/cards/read from 127.0.0.1: 400 no Host header'],
    ['a body both chunked and counted (smuggling)', ['POST /v1/cards/read HTTP/1.1', `Host: 127.0.0.1:${port}`, 'Content-Length: 5',
      'Transfer-Encoding: chunked'], 400, 'refused a request from 127.0.0.1: 400 a malformed request (HPE_'],
    ['headers too large', ['POST /v1/cards/read HTTP/1.1', `Host: 127.0.0.1:${port}`, `X-Filler: ${'f'.repeat(20000)}`, 'Content-Length: 0'], 431,
      'refused a request from 127.0.0.1: 431 the request\'s headers are too large'],
    ['a malformed header line', ['POST /v1/cards/read HTTP/1.1', `Host: 127.0.0.1:${port}`, 'No colon here', 'Content-Length: 0'], 400,
      'refused a request from 127.0.0.1: 400 a malformed request (HPE_'],
  ];
  for (const [what, lines, status, logLine] of cases) {
    await t.test(what, async () => {
      const logBefore = agent.log().length;
      const body = lines.includes('Transfer-Encoding: chunked') ? '0\r\n\r\n' : '';
      const { result, sent } = await sentDuring(sim, () => raw(port, head(agent, [...lines, 'Connection: close']) + '\r\n' + body));
      assert.equal(statuses(result.text)[0], status, result.text);
      assert.deepEqual(sent, []);
      const logged = agent.log().slice(logBefore);
      assert.ok(logged.includes(logLine), `log: ${logged}`);
      assert.ok(!logged.includes(agent.token), 'the token is not in the log');
    });
  }
});

test('a refusal that repeats is counted, not written once per request', async () => {
  const total = 300;
  const logBefore = agent.log().length;
  const started = Date.now();
  // 300 requests from a page off the allow-list, 20 at a time.
  for (let i = 0; i < total; i += 20) {
    const answers = await Promise.all(Array.from({ length: 20 }, () =>
      agent.request('POST', '/v1/cards/read', { headers: { Origin: FOREIGN } })));
    assert.ok(answers.every((a) => a.status === 403));
  }
  const reason = `403 the origin "${FOREIGN}" is not on the agent's allow-list`;
  const whole = (log) => log.split('\n').filter((l) => l.includes(`refused POST /v1/cards/read from 127.0.0.1: ${reason}`));
  const counts = (log) => [...log.matchAll(/refused (\d+) more in 1 s: (.*)$/gm)].filter((m) => m[2].startsWith(reason)).map((m) => Number(m[1]));
  const sum = (log) => whole(log).length + counts(log).reduce((a, b) => a + b, 0);
  // Each refusal is in the log, whole or counted, once the last window has passed.
  await waitFor('every refusal to be in the log', () => sum(agent.log().slice(logBefore)) >= total, 15000);
  const logged = agent.log().slice(logBefore);
  assert.equal(sum(logged), total);
  assert.ok(whole(logged).length <= 5, `${whole(logged).length} lines written whole`);
  const seconds = Math.ceil((Date.now() - started) / 1000);
  assert.ok(counts(logged).length <= seconds + 1, `${counts(logged).length} count lines in ${seconds} s`);
});

test('the token never appears in the log', () => {
  const log = agent.log();
  assert.ok(log.includes('refused'), 'the log has the refusals');
  assert.ok(!log.includes(agent.token), 'the token is not in the log');
});
