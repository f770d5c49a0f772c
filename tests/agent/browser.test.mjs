// A web front desk in headless Chromium (Debian's, driven by playwright-core):
// the same page, served from two origins (two ports of 127.0.0.1, since an
// origin differs by its port too), calls the agent with fetch. From the
// origin on the agent's allow-list it issues a card and reads it back; from
// the other one the browser itself refuses (the preflight gets no CORS
// header) and nothing reaches the lock service. Run by tests/agent/run.sh.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import { Agent, Simulator } from './support.mjs';

// playwright-core is installed in build/browser-test-tools (NODE_PATH).
const { chromium } = createRequire(path.join(process.env.NODE_PATH, 'x.js'))('playwright-core');

// The front desk's page: what a web property-management system would do.
const PAGE = `<!doctype html>
<meta charset="utf-8"><title>Front desk</title>
<script>
async function call(agent, token, path, body) {
  const response = await fetch(agent + path, {
    method: 'POST',
    headers: { Authorization: 'Bearer ' + token, 'Content-Type': 'application/json' },
    body: JSON.stringify(body || {}),
  });
  return { status: response.status, answer: await response.json() };
}
window.issueAndRead = async (agent, token) => {
  try {
    const issued = await call(agent, token, '/v1/cards/guest', { lockNumber: '020304', checkOut: '2612181100' });
    const read = await call(agent, token, '/v1/cards/read');
    const decoded = await call(agent, token, '/v1/decode', { cardData: read.answer.text });
    return { issued, read, decoded };
  } catch (error) {
    return { error: String(error) };
  }
};
</script>`;

function serve() {
  return new Promise((resolve) => {
    const server = http.createServer((request, response) => {
      response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
      response.end(PAGE);
    });
    server.listen(0, '127.0.0.1', () => resolve(server));
  });
}

let sim;
let agent;
let allowed;
let other;
let browser;

before(async () => {
  [allowed, other] = await Promise.all([serve(), serve()]);
  sim = await Simulator.start([], 'browser-locksim');
  agent = await Agent.start(['--port', '18089', '--allow-origin', `http://127.0.0.1:${allowed.address().port}`], 'browser-agent');
  browser = await chromium.launchPersistentContext(fs.mkdtempSync(path.join(os.tmpdir(), 'zamrel-agent-chromium-')), {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
});

after(async () => {
  await browser?.close();
  await agent?.stop();
  await sim?.stop();
  allowed?.close();
  other?.close();
});

async function frontDesk(server) {
  const page = await browser.newPage();
  const messages = [];
  page.on('console', (message) => messages.push(message.text()));
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  const result = await page.evaluate(([url, token]) => window.issueAndRead(url, token), [`http://127.0.0.1:${agent.port}`, agent.token]);
  await page.close();
  return { result, messages };
}

test('a page from an allowed origin issues and reads a card through the agent', async () => {
  const before = sim.requests().length;
  const { result } = await frontDesk(allowed);
  assert.equal(result.error, undefined, result.error);
  assert.equal(result.issued.status, 200, JSON.stringify(result.issued));
  assert.equal(result.issued.answer.code, 0);
  assert.equal(result.read.status, 200);
  assert.equal(result.read.answer.text, '5515' + result.issued.answer.text.slice(4));
  assert.equal(result.decoded.answer.lockNumber, '020304');
  assert.equal(result.decoded.answer.checkOut, '2612181100');
  assert.deepEqual(sim.requests().slice(before).map((r) => r.slice(0, 2)), ['KR', 'KI']);
});

test('the same page from an origin off the list is refused by the browser; nothing is sent', async () => {
  const before = sim.requests().length;
  const logBefore = agent.log().length;
  const origin = `http://127.0.0.1:${other.address().port}`;
  const { result, messages } = await frontDesk(other);
  assert.match(String(result.error), /TypeError: Failed to fetch/);
  const blocked = messages.find((line) => line.includes('blocked by CORS policy') && line.includes(origin));
  assert.ok(blocked, messages.join('\n'));
  console.log(`# Chromium: ${blocked}`);
  assert.deepEqual(sim.requests().slice(before), []);
  assert.match(agent.log().slice(logBefore),
    new RegExp(`refused OPTIONS /v1/cards/guest from 127\\.0\\.0\\.1: 403 the origin "${origin.replace(/\./g, '\\.')}" is not on the agent's allow-list`));
});
