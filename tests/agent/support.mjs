// What the agent's tests share: the simulator (a Linux program on
// 127.0.0.1:10086, its desk commands on its standard input), the agent
// (zamrel-agent.exe under Wine 64-bit, its log in a file, since Wine's console
// output fails on a pipe), and HTTP requests with every header under control.
// Environment: AGENT_DIR (the packed agent), LOCKSIM, WINE_RUN, WORK (a folder
// for logs and token files).
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

export const env = {
  agentDir: process.env.AGENT_DIR,
  locksim: process.env.LOCKSIM,
  wineRun: process.env.WINE_RUN,
  work: process.env.WORK,
};
for (const [name, value] of Object.entries(env)) {
  if (!value) throw new Error(`the environment lacks ${name} (run the agent's tests with tests/agent/run.sh)`);
}
fs.mkdirSync(env.work, { recursive: true });

// A Linux path as Wine's programs see it.
export const windowsPath = (p) => 'Z:' + path.resolve(p).replace(/\//g, '\\');

async function waitFor(what, test, ms) {
  const end = Date.now() + ms;
  for (;;) {
    const found = test();
    if (found) return found;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(50);
  }
}

export class Simulator {
  constructor(args = [], name = 'locksim') {
    this.logFile = path.join(env.work, `${name}.log`);
    const out = fs.openSync(this.logFile, 'a');
    this.start = fs.statSync(this.logFile).size;
    this.process = spawn(env.locksim, args, { stdio: ['pipe', out, out] });
    fs.closeSync(out);
  }

  // Started and listening: its "listening" line is in its log (as
  // scripts/lib/locksim.sh and kit/snippets/with-locksim.sh wait for it). Its
  // log is shown when it ends first or does not listen within a minute.
  static async start(args = [], name) {
    const sim = new Simulator(args, name);
    try {
      await waitFor('the simulator to listen', () => {
        if (sim.process.exitCode !== null || sim.process.signalCode !== null) throw new Error('the simulator ended');
        return /^locksim: lock service simulator listening on 127\.0\.0\.1:\d/m.test(sim.log());
      }, 60000);
    } catch (error) {
      await sim.stop();
      throw new Error(`${error.message} (${env.locksim} ${args.join(' ')}); its log:\n${sim.log()}`);
    }
    return sim;
  }

  log() {
    return fs.readFileSync(this.logFile, 'utf8').slice(this.start);
  }

  // The requests it received ("KI|", "KR|BN01|..."), in order.
  requests() {
    return [...this.log().matchAll(/^\S+ #\d+ <- (.*)$/gm)].map((m) => m[1]);
  }

  // A desk command; resolves once the simulator has logged what it did.
  async command(line) {
    const before = this.log().length;
    this.process.stdin.write(line + '\n');
    await waitFor(`the simulator to take "${line}"`, () => this.log().slice(before).includes('console: '), 5000);
  }

  async stop() {
    if (this.process.exitCode !== null || this.process.signalCode !== null) return;
    const exited = new Promise((resolve) => this.process.once('exit', resolve));
    this.process.kill('SIGTERM');
    await exited;
  }
}

export class Agent {
  constructor(args, name) {
    this.name = name;
    this.logFile = path.join(env.work, `${name}.log`);
    this.tokenFile = path.join(env.work, `${name}-token`);
    // Its log file too (the console's copy is this.logFile), not the Wine user's.
    this.logFilePath = path.join(env.work, `${name}-file.log`);
    fs.rmSync(this.tokenFile, { force: true });
    fs.rmSync(this.logFilePath, { force: true });
    fs.rmSync(`${this.logFilePath}.1`, { force: true });
    this.args = ['--token-file', windowsPath(this.tokenFile), '--log-file', windowsPath(this.logFilePath), ...args];
    const out = fs.openSync(this.logFile, 'w');
    this.process = spawn(env.wineRun, [path.join(env.agentDir, 'zamrel-agent.exe'), ...this.args],
      { stdio: ['ignore', out, out], cwd: env.agentDir });
    fs.closeSync(out);
  }

  // Started, listening, and with its link opened (when waitForLink).
  static async start(args, name = 'agent', { waitForLink = true } = {}) {
    const agent = new Agent(args, name);
    const line = await waitFor('the agent to listen', () => {
      if (agent.process.exitCode !== null) throw new Error(`the agent ended:\n${agent.log()}`);
      return /listening on http:\/\/127\.0\.0\.1:(\d+)\//.exec(agent.log());
    }, 60000);
    agent.port = Number(line[1]);
    agent.token = fs.readFileSync(agent.tokenFile, 'latin1').trim();
    if (waitForLink) await waitFor('the agent to open its link', () => agent.log().includes('link: opened'), 15000);
    return agent;
  }

  log() {
    return fs.existsSync(this.logFile) ? fs.readFileSync(this.logFile, 'utf8') : '';
  }

  // One HTTP request: { status, headers, body (parsed JSON or text) }.
  // options: token (default the agent's; null for none), headers (Host
  // defaults to 127.0.0.1:PORT), body (an object is sent as JSON, a string
  // as it is), signal, httpAgent (default: a new connection each time).
  request(method, url, { token = this.token, headers = {}, body, signal, httpAgent = false } = {}) {
    const all = { Host: `127.0.0.1:${this.port}`, ...headers };
    if (token !== null) all.Authorization = `Bearer ${token}`;
    let payload;
    if (body !== undefined) {
      payload = typeof body === 'string' ? body : JSON.stringify(body);
      if (!Object.keys(all).some((h) => h.toLowerCase() === 'content-type')) all['Content-Type'] = 'application/json';
    }
    return new Promise((resolve, reject) => {
      const request = http.request({ host: '127.0.0.1', port: this.port, method, path: url, headers: all, signal, agent: httpAgent },
        (response) => {
          let text = '';
          response.setEncoding('utf8');
          response.on('data', (chunk) => { text += chunk; });
          response.on('end', () => {
            let parsed = text;
            try { parsed = JSON.parse(text); } catch { /* left as text */ }
            resolve({ status: response.statusCode, headers: response.headers, body: parsed });
          });
        });
      request.on('error', reject);
      request.end(payload);
    });
  }

  async stop() {
    if (this.process.exitCode !== null || this.process.signalCode !== null) return;
    const exited = new Promise((resolve) => this.process.once('exit', resolve));
    this.process.kill('SIGTERM');
    await exited;
  }
}

// Runs zamrel-agent.exe to its end: { status, stdout, stderr }.
export async function runAgent(args, name) {
  const stdout = path.join(env.work, `${name}.out`);
  const stderr = path.join(env.work, `${name}.err`);
  const [o, e] = [fs.openSync(stdout, 'w'), fs.openSync(stderr, 'w')];
  const child = spawn(env.wineRun, [path.join(env.agentDir, 'zamrel-agent.exe'), ...args], { stdio: ['ignore', o, e] });
  fs.closeSync(o);
  fs.closeSync(e);
  const status = await new Promise((resolve) => child.once('exit', (code) => resolve(code)));
  return { status, stdout: fs.readFileSync(stdout, 'utf8'), stderr: fs.readFileSync(stderr, 'utf8') };
}

// "YYMMDDHHMM" of a local time.
export function cardTime(date) {
  const two = (n) => String(n).padStart(2, '0');
  return two(date.getFullYear() % 100) + two(date.getMonth() + 1) + two(date.getDate()) + two(date.getHours()) + two(date.getMinutes());
}

// Card calls the simulator sim received while fn ran, and fn's result.
export async function sentDuring(sim, fn) {
  const before = sim.requests().length;
  const result = await fn();
  return { result, sent: sim.requests().slice(before) };
}

export { sleep, waitFor };
