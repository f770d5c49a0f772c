// A cloud front desk in headless Chromium: a page served over HTTPS (a
// self-signed certificate) from an address Chromium is told to treat as
// public (--ip-address-space-overrides), the way https://pms.example reaches
// the agent on a clerk's PC. Chromium then asks for "Local network access"
// before the page may reach 127.0.0.1. The page runs the guide's own code
// (kit/snippets/agent_lna.mjs). Granted, it issues and reads a card through
// the agent; denied, the page gets the guide's clear failure and nothing is
// sent, not even a preflight; allowed by the enterprise policy
// (kit/snippets/lna-policy.json, read from /etc/chromium/policies/managed in
// a mount namespace of Chromium's own), it works without asking. Run by
// tests/agent/run.sh (under the port lock).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import https from 'node:https';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';
import { Agent, Simulator, env } from './support.mjs';

const { chromium } = createRequire(path.join(process.env.NODE_PATH, 'x.js'))('playwright-core');
const snippets = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../kit/snippets');

// The page loads the guide's module once it has its settings.
const PAGE = `<!doctype html>
<meta charset="utf-8"><title>Front desk</title>
<script>
window.issueAndRead = async (agentUrl, agentToken) => {
  window.settings = { agentUrl, agentToken };
  const { card, localNetworkAccess } = await import('/agent_lna.mjs');
  const before = await localNetworkAccess();
  try {
    const issued = await card('/v1/cards/guest', { lockNumber: '030405', checkOut: '2612191000' });
    const read = await card('/v1/cards/read');
    return { before, issued, read };
  } catch (error) {
    return { before, error: error.message, after: await localNetworkAccess() };
  }
};
</script>`;

let sim;
let agent;
let server;
let origin;
let work;

function serve(key, cert) {
  return new Promise((resolve) => {
    const s = https.createServer({ key, cert }, (request, response) => {
      if (request.url === '/agent_lna.mjs') {
        response.writeHead(200, { 'Content-Type': 'text/javascript; charset=utf-8' });
        response.end(fs.readFileSync(path.join(snippets, 'agent_lna.mjs')));
        return;
      }
      response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
      response.end(PAGE);
    });
    s.listen(0, '127.0.0.1', () => resolve(s));
  });
}

before(async () => {
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'zamrel-lna-'));
  // A certificate made here for 127.0.0.1 (Chromium is told to accept it).
  execFileSync('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '1', '-subj', '/CN=127.0.0.1',
    '-addext', 'subjectAltName=IP:127.0.0.1', '-keyout', path.join(work, 'key.pem'), '-out', path.join(work, 'cert.pem')],
  { stdio: 'ignore' });
  server = await serve(fs.readFileSync(path.join(work, 'key.pem')), fs.readFileSync(path.join(work, 'cert.pem')));
  origin = `https://127.0.0.1:${server.address().port}`;
  sim = await Simulator.start([], 'lna-locksim');
  agent = await Agent.start(['--port', '18088', '--allow-origin', origin], 'lna-agent');
});

after(async () => {
  await agent?.stop();
  await sim?.stop();
  server?.close();
  if (work) fs.rmSync(work, { recursive: true, force: true });
});

// Chromium with the page's address public; executablePath may be a wrapper.
function launch(executablePath = '/usr/bin/chromium') {
  return chromium.launchPersistentContext(fs.mkdtempSync(path.join(work, 'profile-')), {
    executablePath,
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--ignore-certificate-errors',
      `--ip-address-space-overrides=127.0.0.1:${server.address().port}=public`],
  });
}

async function frontDesk(browser, { permission } = {}) {
  const page = await browser.newPage();
  const messages = [];
  page.on('console', (message) => messages.push(message.text()));
  if (permission) {
    const cdp = await browser.newCDPSession(page);
    await cdp.send('Browser.setPermission', { permission: { name: 'local-network-access' }, setting: permission, origin });
  }
  await page.goto(`${origin}/`);
  const result = await page.evaluate(([url, token]) => window.issueAndRead(url, token), [`http://127.0.0.1:${agent.port}`, agent.token]);
  await page.close();
  return { result, messages };
}

// What the agent and the lock service saw while fn ran.
async function seen(fn) {
  const [requests, log] = [sim.requests().length, agent.log().length];
  const result = await fn();
  return { ...result, sent: sim.requests().slice(requests), logged: agent.log().slice(log) };
}

function issuedAndRead({ result, sent }) {
  assert.equal(result.error, undefined, result.error);
  assert.equal(result.issued.code, 0);
  assert.equal(result.read.text, '5515' + result.issued.text.slice(4), 'the card read is the one issued');
  assert.deepEqual(sent.map((r) => r.slice(0, 2)), ['KR', 'KI']);
}

test('the page is public to Chromium: it must ask first; granted, it issues and reads a card', async () => {
  const browser = await launch();
  try {
    const granted = await seen(async () => {
      await browser.grantPermissions(['local-network-access'], { origin });
      return frontDesk(browser);
    });
    assert.equal(granted.result.before, 'granted');
    issuedAndRead(granted);
    await browser.clearPermissions();
    // Not granted: the permission is still to be asked for (headless Chromium asks nobody).
    const asked = await seen(() => frontDesk(browser));
    assert.equal(asked.result.before, 'prompt', 'a page Chromium takes for public must ask first');
    assert.match(asked.result.error, /may not reach the card encoder on this PC: allow "Local network access"/);
    assert.deepEqual(asked.sent, []);
  } finally {
    await browser.close();
  }
});

test('denied, the page gets a clear failure and nothing is sent, not even a preflight', async () => {
  const browser = await launch();
  try {
    const denied = await seen(() => frontDesk(browser, { permission: 'denied' }));
    assert.equal(denied.result.before, 'denied');
    assert.equal(denied.result.after, 'denied');
    assert.match(denied.result.error, /^This browser may not reach the card encoder on this PC: allow "Local network access" for this site/);
    const blocked = denied.messages.find((line) => line.includes('Permission was denied for this request to access the `loopback` address space'));
    assert.ok(blocked, denied.messages.join('\n'));
    console.log(`# Chromium: ${blocked}`);
    assert.deepEqual(denied.sent, [], 'nothing reached the lock service');
    assert.equal(denied.logged, '', 'nothing reached the agent');
  } finally {
    await browser.close();
  }
});

test('the enterprise policy LocalNetworkAccessAllowedForUrls allows the page without asking', async (t) => {
  // Chromium reads managed policies from /etc/chromium/policies/managed: a
  // folder of this test's own is put there for this Chromium alone.
  const etc = path.join(work, 'etc-chromium');
  fs.mkdirSync(path.join(etc, 'policies', 'managed'), { recursive: true });
  for (const f of fs.existsSync('/etc/chromium') ? fs.readdirSync('/etc/chromium') : []) {
    fs.cpSync(path.join('/etc/chromium', f), path.join(etc, f), { recursive: true });
  }
  const policy = JSON.parse(fs.readFileSync(path.join(snippets, 'lna-policy.json'), 'utf8'));
  policy.LocalNetworkAccessAllowedForUrls = [origin]; // the guide's file, for this page's origin
  fs.writeFileSync(path.join(etc, 'policies', 'managed', 'zamrel.json'), JSON.stringify(policy));
  const wrapper = path.join(work, 'chromium-with-policy');
  fs.writeFileSync(wrapper, `#!/bin/sh\nexec unshare -m sh -c 'mount --bind "$0" /etc/chromium && exec /usr/bin/chromium "$@"' ${JSON.stringify(etc)} "$@"\n`,
    { mode: 0o755 });
  try {
    if (!fs.existsSync('/etc/chromium')) throw new Error('no /etc/chromium');
    execFileSync('unshare', ['-m', 'true'], { stdio: 'ignore' });
  } catch {
    t.skip('no /etc/chromium, or no mount namespace here (unshare -m)');
    return;
  }
  const browser = await launch(wrapper);
  try {
    const allowed = await seen(() => frontDesk(browser));
    assert.equal(allowed.result.before, 'granted', 'the policy grants it before any call');
    issuedAndRead(allowed);
  } finally {
    await browser.close();
  }
});
