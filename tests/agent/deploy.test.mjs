// zamrel-agent.exe as a hotel deploys it, under Wine 64-bit: its log file
// (bounded, rotated, no token), the machine's configuration file and the
// command line winning over it, what the installer runs (--set-config,
// --remove-config), and zamrel-agentw.exe, the windowless start. Run by
// tests/agent/run.sh (under the port lock).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { Agent, Simulator, runAgent, windowsPath, env, sleep, waitFor } from './support.mjs';

let sim;

before(async () => {
  sim = await Simulator.start([], 'deploy-locksim');
});

after(async () => {
  await sim?.stop();
});

// The PE header's subsystem: 2 a Windows program, 3 a console one.
function subsystem(file) {
  const bytes = fs.readFileSync(file);
  const pe = bytes.readUInt32LE(0x3c);
  assert.equal(bytes.toString('latin1', pe, pe + 4), 'PE\0\0');
  return bytes.readUInt16LE(pe + 24 + 68);
}

test('the log file: every line the console gets, bounded by --log-size with one older part, no token', async () => {
  const agent = await Agent.start(['--port', '18094', '--log-size', '4'], 'deploy-log');
  try {
    // Refusals of many reasons (a page's origin is part of the reason): some
    // written whole, the rest counted, about 150 bytes a line.
    for (let round = 0; round < 4; round++) {
      await Promise.all(Array.from({ length: 30 }, (_, i) =>
        agent.request('POST', '/v1/cards/read', { headers: { Origin: `https://r${round}-${i}.example` } })));
      await sleep(1100); // a new window for the reasons
    }
    // The last line, written after the others: in the newer part.
    const last = await agent.request('POST', '/v1/cards/read', { headers: { Origin: 'https://last.example' } });
    assert.equal(last.status, 403);
    const newer = () => (fs.existsSync(agent.logFilePath) ? fs.readFileSync(agent.logFilePath, 'utf8') : '');
    await waitFor('the last refusal in the log file', () => newer().includes('"https://last.example"'), 5000);
    const older = fs.readFileSync(`${agent.logFilePath}.1`, 'utf8');
    for (const [name, text] of [['newer', newer()], ['older', older]]) {
      assert.ok(Buffer.byteLength(text) <= 4096, `the ${name} part is ${Buffer.byteLength(text)} bytes`);
      assert.ok(text.length > 1024, `the ${name} part holds lines`);
      assert.match(text, /^(\d{4}-\d\d-\d\dT\S+Z .*\n)+$/, `the ${name} part is whole lines`);
      assert.ok(!text.includes(agent.token), `no token in the ${name} part`);
    }
    // What the file holds, the console had too (the console has it all).
    for (const line of (older + newer()).trim().split('\n')) assert.ok(agent.log().includes(`${line}\n`), line);
    // The older part begins where a newer one once did: the listening line is gone.
    assert.doesNotMatch(older + newer(), /listening on/);
    assert.match(agent.log(), /listening on .*log in .*deploy-log-file\.log/);
  } finally {
    await agent.stop();
  }
});

test('the configuration file: origins and port; the command line wins', async (t) => {
  const config = path.join(env.work, 'deploy-config.json');
  const A = 'https://a.example';
  const B = 'https://b.example';
  fs.writeFileSync(config, JSON.stringify({ allowedOrigins: [A], port: 18096 }));
  const preflight = (agent, origin) => agent.request('OPTIONS', '/v1/cards/read', {
    token: null, headers: { Origin: origin, 'Access-Control-Request-Method': 'POST' },
  }).then((answer) => answer.status);
  const cases = [
    // [what, arguments, port, allowed, refused]
    ['from the file', [], 18096, A, B],
    ['--port and --allow-origin given', ['--port', '18097', '--allow-origin', B], 18097, B, A],
    ['--port alone given', ['--port', '18097'], 18097, A, B],
  ];
  for (const [what, args, port, allowed, refused] of cases) {
    await t.test(what, async () => {
      const agent = await Agent.start(['--config', windowsPath(config), ...args], 'deploy-config', { waitForLink: false });
      try {
        assert.equal(agent.port, port);
        assert.equal(await preflight(agent, allowed), 204);
        assert.equal(await preflight(agent, refused), 403);
      } finally {
        await agent.stop();
      }
    });
  }
  await t.test('--check finds the agent on the port of the file', async () => {
    const agent = await Agent.start(['--config', windowsPath(config)], 'deploy-config-check', { waitForLink: false });
    try {
      const check = await runAgent(['--check', '--config', windowsPath(config), '--token-file', windowsPath(agent.tokenFile)], 'deploy-check');
      assert.equal(check.status, 0, check.stdout + check.stderr);
      assert.match(check.stdout, /is running on 127\.0\.0\.1:18096/);
    } finally {
      await agent.stop();
    }
  });
});

test('a configuration file the agent cannot use stops it with one line naming the fault', async (t) => {
  const config = path.join(env.work, 'deploy-bad-config.json');
  const cases = [
    ['not JSON', '{"port": 18096', 'is not JSON'],
    ['an unknown key', '{"allowedOrigin": ["https://a.example"]}', 'has "allowedOrigin", which the agent does not know'],
    ['origins not a list', '{"allowedOrigins": "https://a.example"}', '"allowedOrigins" is not a list of texts'],
    ['an origin with a path', '{"allowedOrigins": ["https://a.example/desk"]}', 'give the origin alone'],
    ['the lock service\'s port', '{"port": 10086}', 'is the lock service\'s port'],
    ['a port as text', '{"port": "18096"}', '"port" is not a whole number'],
  ];
  for (const [what, text, message] of cases) {
    await t.test(what, async () => {
      fs.writeFileSync(config, text);
      const run = await runAgent(['--config', windowsPath(config), '--token-file', windowsPath(path.join(env.work, 'deploy-bad-token'))],
        'deploy-bad-config');
      assert.equal(run.status, 2, run.stdout + run.stderr);
      assert.equal(run.stderr.trim().split('\n').length, 1, run.stderr);
      assert.ok(run.stderr.includes(message), run.stderr);
    });
  }
});

test('--set-config writes what it is given and keeps the rest; --remove-config deletes the file', async () => {
  const config = path.join(env.work, 'deploy-set', 'zamrel-agent.json');
  fs.rmSync(path.dirname(config), { recursive: true, force: true });
  const set = (...args) => runAgent(['--set-config', '--config', windowsPath(config), ...args], 'deploy-set');
  const read = () => JSON.parse(fs.readFileSync(config, 'utf8'));
  // As the installer runs it: empty properties are "not given".
  let run = await set('--allow-origin', 'https://a.example https://b.example,https://c.example:8443', '--port', '');
  assert.equal(run.status, 0, run.stderr);
  assert.deepEqual(read(), { allowedOrigins: ['https://a.example', 'https://b.example', 'https://c.example:8443'] });
  run = await set('--allow-origin', '', '--port', '18098');
  assert.equal(run.status, 0, run.stderr);
  assert.deepEqual(read(), { allowedOrigins: ['https://a.example', 'https://b.example', 'https://c.example:8443'], port: 18098 });
  // A wrong value changes nothing.
  run = await set('--allow-origin', 'https://d.example/', '--port', '18099');
  assert.equal(run.status, 2);
  assert.match(run.stderr, /give the origin alone/);
  assert.equal(read().port, 18098);
  run = await runAgent(['--remove-config', '--config', windowsPath(config)], 'deploy-remove');
  assert.equal(run.status, 0, run.stderr);
  assert.equal(fs.existsSync(config), false);
});

test('zamrel-agentw.exe is a Windows program that runs the agent with its arguments and ends with its status', async () => {
  assert.equal(subsystem(path.join(env.agentDir, 'zamrel-agentw.exe')), 2, 'no console window');
  assert.equal(subsystem(path.join(env.agentDir, 'zamrel-agent.exe')), 3);
  const config = path.join(env.work, 'deploy-launcher', 'zamrel-agent.json');
  fs.rmSync(path.dirname(config), { recursive: true, force: true });
  // Arguments with blanks and quotes reach the agent as they were given.
  const launcher = path.join(env.agentDir, 'zamrel-agentw.exe');
  const { spawn } = await import('node:child_process');
  const status = await new Promise((resolve) => spawn(env.wineRun, [launcher, '--set-config', '--config', windowsPath(config),
    '--allow-origin', 'https://a.example https://b.example', '--port', '18100'], { stdio: 'ignore' }).once('exit', resolve));
  assert.equal(status, 0);
  assert.deepEqual(JSON.parse(fs.readFileSync(config, 'utf8')), { allowedOrigins: ['https://a.example', 'https://b.example'], port: 18100 });
  const failed = await new Promise((resolve) => spawn(env.wineRun, [launcher, '--port', '10086'], { stdio: 'ignore' }).once('exit', resolve));
  assert.equal(failed, 2, 'the agent\'s status');
});
