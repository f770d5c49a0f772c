// zamrel-agent.exe under Wine 64-bit against the simulator: each endpoint,
// each refusal, card calls queued in order, the wait limit, and the lock
// service silent or gone. Run by tests/agent/run.sh (under the port lock).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { Agent, Simulator, runAgent, cardTime, windowsPath, env, sleep, sentDuring } from './support.mjs';

const HOTEL = 0x12 * 65536 + 1234; // both parts of the hotel field in use
const CHIP = '7B1E33C0';
const ALLOWED = 'https://pms.example';
let sim;
let agent;

before(async () => {
  sim = await Simulator.start(['--hotel', String(HOTEL), '--chip', CHIP]);
  agent = await Agent.start(['--port', '18087', '--allow-origin', ALLOWED, '--allow-origin', 'http://127.0.0.1:18090',
    '--queue-wait', '4', '--queue-max', '6']);
});

after(async () => {
  await agent?.stop();
  await sim?.stop();
});

// Card calls the agent has taken so far (from /v1/status): those sent to the
// lock service and those waiting to be. (A call whose turn has come while the
// link is opened again counts only once it is sent: never too early.)
async function callsTaken() {
  const { queue } = (await agent.request('GET', '/v1/status')).body;
  return queue.sent + queue.waiting;
}

// Waits until the agent has taken `count` card calls in all: so that the
// next request comes after them however slowly the agent runs.
async function untilTaken(count) {
  for (let i = 0; i < 3000; i++) {
    if (await callsTaken() >= count) return;
    await sleep(20);
  }
  throw new Error(`the agent did not take ${count} card calls in 60 s`);
}

async function queueDrained() {
  for (let i = 0; i < 200; i++) {
    const { queue } = (await agent.request('GET', '/v1/status')).body;
    if (queue.waiting === 0 && queue.running === null) return;
    await sleep(100);
  }
  throw new Error('the queue did not drain in 20 s');
}

test('each endpoint answers with the library\'s code and text', async () => {
  const version = await agent.request('GET', '/v1/version');
  assert.equal(version.status, 200);
  assert.deepEqual(version.body, { code: 0, text: 'Velkor-20250108-5555', message: 'the library\'s version text', agentVersion: '1.0.0' });

  const issuedAt = new Date();
  const issued = await agent.request('POST', '/v1/cards/guest', { body: { lockNumber: '01020a', checkOut: '2612161200', generation: 3 } });
  assert.equal(issued.status, 200, JSON.stringify(issued.body));
  assert.equal(issued.body.code, 0);
  assert.match(issued.body.text, /^5521/);
  assert.match(sim.requests().at(-1), /^KR\|.*RN01020a\|.*CO2612161200\|LS3$/);

  const read = await agent.request('POST', '/v1/cards/read');
  assert.equal(read.status, 200);
  assert.equal(read.body.text, '5515' + issued.body.text.slice(4), 'read shows the issued card, 5521 read as 5515');

  const decoded = await agent.request('POST', '/v1/decode', { body: { cardData: read.body.text } });
  assert.equal(decoded.status, 200);
  assert.equal(decoded.body.code, 0);
  assert.equal(decoded.body.lockNumber, '01020A');
  assert.equal(decoded.body.checkOut, '2612161200');
  assert.equal(decoded.body.hotel, HOTEL);
  // The simulator writes the issue time as it is then, to the minute.
  const minutes = [-1, 0, 1].map((m) => cardTime(new Date(issuedAt.getTime() + m * 60000)));
  assert.ok(minutes.includes(decoded.body.issueTime), `issue time ${decoded.body.issueTime}, expected one of ${minutes}`);

  const type = await agent.request('POST', '/v1/cards/type', { body: { cardData: read.body.text } });
  assert.equal(type.status, 200);
  assert.equal(type.body.text, '6 客人卡'); // the simulator answers in code page 936, as a lock service does

  const id = await agent.request('POST', '/v1/cards/t5557-id');
  assert.deepEqual([id.status, id.body.text], [200, CHIP]);

  const { result: beeps, sent: beepsSent } = await sentDuring(sim, async () => [
    await agent.request('POST', '/v1/cards/beep', { body: { beep: 7 } }),
    await agent.request('POST', '/v1/cards/beep'), // no body: 50
  ]);
  assert.deepEqual(beeps.map((b) => [b.status, b.body.code, b.body.text]), [[200, 0, ''], [200, 0, '']]);
  assert.deepEqual(beepsSent, ['KB|BT7', 'KB|BT50']);

  const erased = await agent.request('POST', '/v1/cards/erase');
  assert.equal(erased.status, 200);
  const blank = await agent.request('POST', '/v1/cards/type', { body: { cardData: (await agent.request('POST', '/v1/cards/read')).body.text } });
  assert.match(blank.body.text, /^F/);

  const status = await agent.request('GET', '/v1/status');
  assert.equal(status.status, 200);
  assert.equal(status.body.link.lockService, 'answering');
  assert.equal(status.body.link.opened, true);
  assert.equal(status.body.queue.waiting, 0);
  assert.ok(status.body.agent.memory.rssBytes > 0);

  const doc = await agent.request('GET', '/openapi.json', { token: null });
  assert.equal(doc.status, 200);
  assert.equal(doc.body.openapi, '3.0.3');
});

test('every route is in the OpenAPI document and the other way round', async () => {
  const doc = (await agent.request('GET', '/openapi.json')).body;
  for (const [url, methods] of Object.entries(doc.paths)) {
    for (const method of Object.keys(methods)) {
      // An empty POST body is refused by the routes that need one; nothing answers 404.
      const answer = await agent.request(method.toUpperCase(), url, method === 'post' ? { body: {} } : {});
      assert.notEqual(answer.status, 404, `${method} ${url} is documented but not served`);
    }
  }
  const unknown = await agent.request('POST', '/v1/cards/format');
  assert.equal(unknown.status, 404);
});

// Each refusal: its status, its message, the reason in the agent's log, and
// nothing sent to the lock service.
const TOO_LONG = 'A'.repeat(5000);
const refusals = [
  ['no token', 'POST', '/v1/cards/read', { token: null }, 401, 'no token: send the header "Authorization: Bearer <token>"'],
  ['a wrong token', 'POST', '/v1/cards/read', { token: 'x'.repeat(43) }, 401, 'wrong token'],
  ['a token cut short', 'POST', '/v1/cards/read', { token: 'short' }, 401, 'wrong token'],
  ['Basic instead of Bearer', 'POST', '/v1/cards/read', { token: null, headers: { Authorization: 'Basic dXNlcjpwYXNz' } }, 401, 'wrong token'],
  ['a wrong Host (DNS rebinding)', 'POST', '/v1/cards/read', { headers: { Host: 'pms.attacker.example:18087' } }, 403,
    'the Host header "pms.attacker.example:18087" is not this agent'],
  ['the right host on another port', 'POST', '/v1/cards/read', { headers: { Host: '127.0.0.1:80' } }, 403, 'is not this agent'],
  ['an origin off the list', 'POST', '/v1/cards/read', { headers: { Origin: 'https://evil.example' } }, 403,
    'the origin "https://evil.example" is not on the agent\'s allow-list'],
  ['an allowed origin on another port', 'POST', '/v1/cards/read', { headers: { Origin: 'https://pms.example:8443' } }, 403, 'not on the agent\'s allow-list'],
  ['the origin null (a file or a sandbox)', 'POST', '/v1/cards/read', { headers: { Origin: 'null' } }, 403, 'not on the agent\'s allow-list'],
  ['a preflight from an origin off the list', 'OPTIONS', '/v1/cards/read',
    { token: null, headers: { Origin: 'https://evil.example', 'Access-Control-Request-Method': 'POST', 'Access-Control-Request-Private-Network': 'true' } },
    403, 'not on the agent\'s allow-list'],
  ['a missing field', 'POST', '/v1/cards/guest', { body: { checkOut: '2612161200' } }, 400, 'refused argument: body must have required property \'lockNumber\''],
  ['a lock number that is not six hex digits', 'POST', '/v1/cards/guest', { body: { lockNumber: '1020A', checkOut: '2612161200' } }, 400,
    'refused argument: body/lockNumber must match pattern'],
  ['a check-out time that is not ten digits', 'POST', '/v1/cards/guest', { body: { lockNumber: '01020A', checkOut: '26-12-16' } }, 400, 'body/checkOut must match pattern'],
  ['a generation above 255', 'POST', '/v1/cards/guest', { body: { lockNumber: '01020A', checkOut: '2612161200', generation: 256 } }, 400, 'body/generation must be <= 255'],
  ['a number as text (no coercion)', 'POST', '/v1/cards/beep', { body: { beep: '50' } }, 400, 'body/beep must be integer'],
  ['a misspelt field', 'POST', '/v1/cards/guest', { body: { lockNo: '01020A', lockNumber: '01020A', checkOut: '2612161200' } }, 400,
    'must NOT have additional properties'],
  ['a card text with "|" (the binding refuses it)', 'POST', '/v1/cards/type', { body: { cardData: '5515|KD' } }, 400,
    'refused argument: zamrel: cardType: cardData has "|", which separates the fields of a request'],
  ['a card text with no lock number (the decoder\'s 10)', 'POST', '/v1/decode', { body: { cardData: '5515' } }, 400, 'holds no lock number', 10],
  ['JSON that does not parse', 'POST', '/v1/cards/guest', { body: '{"lockNumber": ' }, 400, 'Body is not valid JSON'],
  ['a body that is not JSON', 'POST', '/v1/cards/guest', { body: 'lockNumber=01020A', headers: { 'Content-Type': 'application/x-www-form-urlencoded' } }, 415,
    'Unsupported Media Type'],
  ['a body too large', 'POST', '/v1/cards/type', { body: { cardData: TOO_LONG } }, 413, 'Request body is too large'],
  ['a route that does not exist', 'GET', '/v1/cards', {}, 404, 'no GET /v1/cards here'],
  ['a token in the query (never read, never logged)', 'GET', '/v1/version?token=QUERYSECRET', { token: null }, 401, 'no token'],
];

test('refusals: status, message and the reason logged; nothing sent', async (t) => {
  for (const [what, method, url, options, status, message, code = null] of refusals) {
    await t.test(what, async () => {
      const logBefore = agent.log().length;
      const { result: answer, sent } = await sentDuring(sim, () => agent.request(method, url, options));
      assert.equal(answer.status, status, JSON.stringify(answer.body));
      assert.equal(answer.body.code, code);
      assert.ok(answer.body.message.includes(message), `message: ${answer.body.message}`);
      assert.deepEqual(sent, [], 'nothing reaches the lock service');
      const logged = agent.log().slice(logBefore);
      assert.ok(logged.includes(`refused ${method} ${url.split('?')[0]} from 127.0.0.1: ${status} ${answer.body.message}`), `log: ${logged}`);
      if (status === 401) assert.equal(answer.headers['www-authenticate'], 'Bearer realm="zamrel-agent"');
      if (options.headers?.Origin) assert.equal(answer.headers['access-control-allow-origin'], undefined, 'no CORS header for a refused origin');
    });
  }
});

test('CORS for an allowed origin: the preflight, Private Network Access, the answer', async () => {
  const preflight = (extra) => agent.request('OPTIONS', '/v1/cards/guest', {
    token: null, headers: { Origin: ALLOWED, 'Access-Control-Request-Method': 'POST', 'Access-Control-Request-Headers': 'authorization,content-type', ...extra },
  });
  const withPna = await preflight({ 'Access-Control-Request-Private-Network': 'true' });
  assert.equal(withPna.status, 204);
  assert.equal(withPna.headers['access-control-allow-origin'], ALLOWED);
  assert.equal(withPna.headers['access-control-allow-private-network'], 'true');
  assert.match(withPna.headers['access-control-allow-headers'], /Authorization/);
  assert.match(withPna.headers.vary, /Origin/);
  const withoutPna = await preflight({});
  assert.equal(withoutPna.status, 204);
  assert.equal(withoutPna.headers['access-control-allow-private-network'], undefined);

  const read = await agent.request('POST', '/v1/cards/read', { headers: { Origin: ALLOWED } });
  assert.equal(read.status, 200);
  assert.equal(read.headers['access-control-allow-origin'], ALLOWED);
  // A refusal to an allowed page is readable by it.
  const noToken = await agent.request('POST', '/v1/cards/read', { token: null, headers: { Origin: ALLOWED } });
  assert.equal(noToken.status, 401);
  assert.equal(noToken.headers['access-control-allow-origin'], ALLOWED);
  // localhost is this agent too.
  const local = await agent.request('GET', '/v1/version', { headers: { Host: `localhost:${agent.port}` } });
  assert.equal(local.status, 200);
});

test('a failure status of the lock service is 502 with its code', async () => {
  await sim.command('fail 3');
  const failed = await agent.request('POST', '/v1/cards/read');
  assert.equal(failed.status, 502);
  assert.equal(failed.body.code, 3);
  assert.equal(failed.body.message, 'the lock service answered with status 3');
  // A lock number byte above 7F passes the agent's pattern; the lock service refuses it.
  const refused = await agent.request('POST', '/v1/cards/guest', { body: { lockNumber: '0102FF', checkOut: '2612161200' } });
  assert.deepEqual([refused.status, refused.body.code], [502, 4]);
});

test('concurrent card calls go out in the order they came, each with its own answer', async () => {
  await sim.command('card blank');
  await sim.command('delay 150');
  try {
    const locks = ['010101', '010102', '010103', '010104', '010105'];
    const { result: answers, sent } = await sentDuring(sim, async () => {
      const pending = [];
      const before = await callsTaken();
      for (const lock of locks) {
        pending.push(agent.request('POST', '/v1/cards/guest', { body: { lockNumber: lock, checkOut: '2612161200' } }));
        await untilTaken(before + pending.length); // so that they arrive in this order
      }
      return Promise.all(pending);
    });
    assert.deepEqual(sent.map((r) => /RN(\w+)/.exec(r)[1]), locks, 'sent once each, in order');
    assert.deepEqual(sent.filter((r) => !r.endsWith('|LS1')), [], 'no generation given: the documented default, 1');
    for (const [i, answer] of answers.entries()) {
      assert.equal(answer.status, 200);
      const decoded = await agent.request('POST', '/v1/decode', { body: { cardData: answer.body.text } });
      assert.equal(decoded.body.lockNumber, locks[i], 'each answer is its own card');
    }
  } finally {
    await sim.command('delay 0');
  }
});

test('a call that waits past the limit, or finds the queue full, is answered 503 and never sent', async () => {
  // Each read takes about 1.2 s; the limit is 4 s and at most 6 may wait.
  await sim.command('delay 1100');
  try {
    const { result: answers, sent } = await sentDuring(sim, async () => {
      const all = await Promise.all(Array.from({ length: 10 }, () => agent.request('POST', '/v1/cards/read')));
      await queueDrained(); // a call answered 503 but left behind would go out now
      return all;
    });
    const ok = answers.filter((a) => a.status === 200);
    const busy = answers.filter((a) => a.status === 503);
    assert.equal(ok.length + busy.length, answers.length, answers.map((a) => a.status).join(' '));
    assert.ok(busy.some((a) => a.body.message.includes('card calls are already waiting')), 'the queue was full');
    assert.ok(busy.some((a) => a.body.message.includes('waited 4 s')), 'a call waited too long');
    assert.ok(busy.every((a) => a.body.message.includes('not sent') && a.body.code === null));
    assert.equal(sent.length, ok.length, 'exactly the answered calls were sent');
  } finally {
    await sim.command('delay 0');
  }
});

test('a call whose caller goes away while it waits is dropped, unsent', async () => {
  // The lock service silent: the read holds the queue for the library's whole
  // wait (3 s), the longest any call can, not for a delay of the test's.
  await sim.command('silent on');
  try {
    const { result, sent } = await sentDuring(sim, async () => {
      const before = await callsTaken();
      const first = agent.request('POST', '/v1/cards/read');
      await untilTaken(before + 1); // the read is sent and waits for its answer
      const leaving = new AbortController();
      const second = agent.request('POST', '/v1/cards/erase', { signal: leaving.signal }).catch((error) => error.name);
      await untilTaken(before + 2); // the erase waits behind it
      leaving.abort();
      const answers = [await first, await second];
      await queueDrained();
      return answers;
    });
    assert.equal(result[0].status, 504, JSON.stringify(result[0].body));
    assert.equal(result[1], 'AbortError');
    assert.deepEqual(sent, ['KI|'], 'the erase was never sent');
    assert.match(agent.log(), /eraseCard: the caller went away while the call waited; it was not sent/);
  } finally {
    await sim.command('silent off');
  }
});

test('the lock service silent: 504 with code 1, then back to work', async () => {
  await sim.command('silent on');
  const started = Date.now();
  const silent = await agent.request('POST', '/v1/cards/read');
  assert.equal(silent.status, 504);
  assert.equal(silent.body.code, 1);
  assert.match(silent.body.message, /did not answer in time/);
  assert.ok(Date.now() - started >= 2900, 'the library waited its full time');
  const issue = await agent.request('POST', '/v1/cards/guest', { body: { lockNumber: '010203', checkOut: '2612161200' } });
  assert.equal(issue.status, 504);
  assert.match(issue.body.message, /the card may or may not have been written: read it to see/);
  assert.equal((await agent.request('GET', '/v1/status')).body.link.lockService, 'not answering');
  await sim.command('silent off');
  const back = await agent.request('POST', '/v1/cards/read');
  assert.equal(back.status, 200, JSON.stringify(back.body));
});

test('the lock service gone: 504, and the link is opened again when it is back', async () => {
  await sim.stop();
  const gone = await agent.request('POST', '/v1/cards/t5557-id');
  assert.deepEqual([gone.status, gone.body.code], [504, 1]);
  const status = await agent.request('GET', '/v1/status');
  assert.equal(status.body.link.lockService, 'not answering');
  sim = await Simulator.start(['--hotel', String(HOTEL), '--chip', CHIP], 'locksim-again');
  const opened = () => agent.log().split('link: opened, result 0').length;
  const openedBefore = opened();
  const back = await agent.request('POST', '/v1/cards/t5557-id');
  assert.deepEqual([back.status, back.body.text], [200, CHIP]);
  assert.equal(opened(), openedBefore + 1, 'the link was opened again first');
  assert.match(sim.log(), /-- connected/);
});

test('--show-token shows the token in use and its access list; --check finds the agent', async () => {
  const shown = await runAgent(['--show-token', '--token-file', windowsPath(agent.tokenFile)], 'show-token');
  assert.equal(shown.status, 0, shown.stderr);
  assert.equal(shown.stdout.trim(), agent.token);
  // On Windows the file is made with the access list D:P(A;;FA;;;<the user's SID>);
  // Wine shows what it keeps of it.
  assert.match(shown.stderr, /access list D:.*\(A;;FA;;;S-1-5-21-[0-9-]+\)/);
  console.log(`# ${shown.stderr.trim()}`);

  const check = await runAgent(['--check', '--port', String(agent.port), '--token-file', windowsPath(agent.tokenFile)], 'check');
  assert.equal(check.status, 0, check.stdout + check.stderr);
  assert.match(check.stdout, /the agent 1\.0\.0 is running on 127\.0\.0\.1:18087: the lock service is answering/);
  const none = await runAgent(['--check', '--port', '18099', '--token-file', windowsPath(agent.tokenFile)], 'check-none');
  assert.equal(none.status, 1);
  assert.match(none.stdout, /no agent answers on 127\.0\.0\.1:18099/);
});

test('options the agent refuses at start', async () => {
  const cases = [
    [['--port', '10086'], 'is the lock service\'s port'],
    [['--allow-origin', 'https://pms.example/'], 'give the origin alone, as the browser sends it: https://pms.example'],
    [['--allow-origin', '*'], 'not an origin'],
    [['--port', '18087'], 'the port is in use'],
  ];
  for (const [args, message] of cases) {
    const run = await runAgent(['--token-file', windowsPath(agent.tokenFile), ...args], 'bad-option');
    assert.equal(run.status, 2, `${args.join(' ')}: ${run.stdout}${run.stderr}`);
    assert.ok(run.stderr.includes(message), `${args.join(' ')}: ${run.stderr}`);
  }
});

test('the token never appears in the log', () => {
  const log = agent.log();
  assert.ok(log.includes('refused'), 'the log has the refusals');
  assert.ok(!log.includes(agent.token), 'the token is not in the log');
  assert.ok(!log.includes('x'.repeat(43)), 'nor a wrong token sent');
  assert.ok(!log.includes('dXNlcjpwYXNz') && !log.includes('QUERYSECRET'), 'nor other credentials');
});
