// zamrel-agent: the local agent for web front desks. It owns the front-desk
// PC's one link to the lock service and serves its card calls over HTTP/JSON
// on 127.0.0.1 only, to callers with its token and pages on its allow-list.
'use strict';

const { isMainThread } = require('node:worker_threads');
const path = require('node:path');
const { parseArgs } = require('node:util');
const http = require('node:http');
const { Link, load } = require('../../bindings/node/zamrel.js');
const { CardQueue } = require('./card-queue');
const { buildApp } = require('./app');
const { defaultTokenFile, loadOrMakeToken, readToken, describeAccess } = require('./token');
const { version: VERSION } = require('../package.json');

const DEFAULT_PORT = 18086;
const LOCK_SERVICE_PORT = 10086;

const USAGE = `zamrel-agent ${VERSION}: Zamrel.dll's card calls over HTTP on this PC, for web front desks.

  zamrel-agent [--port N] [--allow-origin ORIGIN]... [--dll PATH] [--token-file PATH]
               [--queue-wait SECONDS] [--queue-max N]
  zamrel-agent --show-token [--token-file PATH]
  zamrel-agent --check [--port N] [--token-file PATH]

  --port N             listen on 127.0.0.1:N (default ${DEFAULT_PORT}; never ${LOCK_SERVICE_PORT}, the lock service's)
  --allow-origin O     a web page's origin that may call the agent, e.g. https://pms.example
                       (repeat for more; without one, no web page may)
  --dll PATH           the 64-bit Zamrel.dll (default: beside zamrel-agent.exe)
  --token-file PATH    where the token is kept (default %LOCALAPPDATA%\\Zamrel\\agent-token)
  --queue-wait S       a card call waiting longer than S seconds is answered 503, unsent (default 15)
  --queue-max N        at most N card calls wait at once; more are answered 503 (default 32)
  --show-token         print the token (made first if there is none) and the file's access list
  --check              whether an agent is running on the port and what it says of the lock service
`;

function fail(message) {
  process.stderr.write(`zamrel-agent: ${message}\n`);
  process.exit(2);
}

function parseOptions(argv) {
  let values;
  try {
    ({ values } = parseArgs({
      args: argv,
      options: {
        port: { type: 'string' },
        'allow-origin': { type: 'string', multiple: true },
        dll: { type: 'string' },
        'token-file': { type: 'string' },
        'queue-wait': { type: 'string' },
        'queue-max': { type: 'string' },
        'show-token': { type: 'boolean' },
        check: { type: 'boolean' },
        help: { type: 'boolean' },
        version: { type: 'boolean' },
      },
      strict: true,
      allowPositionals: false,
    }));
  } catch (error) {
    fail(`${error.message}\n\n${USAGE}`);
  }
  const number = (name, text, min, max) => {
    if (!/^[0-9]+(\.[0-9]+)?$/.test(text) || Number(text) < min || Number(text) > max) {
      fail(`--${name} ${text}: give a number from ${min} to ${max}`);
    }
    return Number(text);
  };
  const port = values.port === undefined ? DEFAULT_PORT : number('port', values.port, 1, 65535);
  if (!Number.isInteger(port)) fail(`--port ${values.port}: give a whole number`);
  if (port === LOCK_SERVICE_PORT) fail(`--port ${port} is the lock service's port: choose another`);
  const origins = (values['allow-origin'] || []).map(checkOrigin);
  return {
    port,
    allowedOrigins: new Set(origins),
    dll: values.dll || path.join(path.dirname(process.execPath), 'Zamrel.dll'),
    tokenFile: values['token-file'],
    queueWaitMs: Math.round(1000 * (values['queue-wait'] === undefined ? 15 : number('queue-wait', values['queue-wait'], 0.1, 3600))),
    queueMax: values['queue-max'] === undefined ? 32 : number('queue-max', values['queue-max'], 1, 10000),
    showToken: values['show-token'],
    check: values.check,
    help: values.help,
    version: values.version,
  };
}

// An origin exactly as a browser sends it: scheme://host[:port], nothing after.
function checkOrigin(text) {
  let url;
  try {
    url = new URL(text);
  } catch {
    fail(`--allow-origin ${text}: not an origin such as https://pms.example`);
  }
  if (!['http:', 'https:'].includes(url.protocol) || url.origin !== text) {
    fail(`--allow-origin ${text}: give the origin alone, as the browser sends it: ${url.origin === 'null' ? 'https://pms.example' : url.origin}`);
  }
  return text;
}

function log(line) {
  process.stdout.write(`${new Date().toISOString()} ${line}\n`);
}

function tokenFileOf(options) {
  try {
    return options.tokenFile || defaultTokenFile();
  } catch (error) {
    return fail(error.message);
  }
}

function showToken(options) {
  const file = tokenFileOf(options);
  const token = loadOrMakeToken(file);
  process.stdout.write(`${token}\n`);
  let access = '';
  if (process.platform === 'win32') {
    try {
      access = `, access list ${describeAccess(file)}`;
    } catch (error) {
      access = ` (${error.message})`;
    }
  }
  process.stderr.write(`zamrel-agent: the token is kept in ${file}${access}\n`);
}

// Asks the agent on the port for its status, with the token.
function check(options) {
  const file = tokenFileOf(options);
  let token;
  try {
    token = readToken(file);
  } catch (error) {
    process.stdout.write(`no token in ${file}: the agent has not been started by this user (${error.message})\n`);
    process.exit(1);
  }
  const request = http.get({
    host: '127.0.0.1', port: options.port, path: '/v1/status', timeout: 5000,
    headers: { Host: `127.0.0.1:${options.port}`, Authorization: `Bearer ${token}` },
  }, (response) => {
    let body = '';
    response.setEncoding('utf8');
    response.on('data', (chunk) => { body += chunk; });
    response.on('end', () => {
      let answer = {};
      try { answer = JSON.parse(body); } catch { /* shown below */ }
      if (response.statusCode !== 200) {
        process.stdout.write(`something answers on 127.0.0.1:${options.port} but refused the status request: ` +
          `${response.statusCode} ${answer.message || body}\n`);
        process.exit(1);
      }
      const { link, queue, agent } = answer;
      process.stdout.write(`the agent ${agent.version} is running on 127.0.0.1:${options.port}: ` +
        `the lock service is ${link.lockService}, ${queue.waiting} card calls waiting, ${queue.sent} sent\n`);
      process.exit(0);
    });
  });
  request.on('timeout', () => request.destroy(new Error('no answer within 5 s')));
  request.on('error', (error) => {
    process.stdout.write(`no agent answers on 127.0.0.1:${options.port}: ${error.message}\n`);
    process.exit(1);
  });
}

async function serve(options) {
  const tokenFile = tokenFileOf(options);
  const token = loadOrMakeToken(tokenFile);
  let functions = null;
  const dll = () => (functions ||= load(options.dll));
  try {
    dll();
  } catch (error) {
    fail(`cannot load ${options.dll}: ${error.message}`);
  }
  const queue = new CardQueue({
    makeLink: () => new Link(options.dll), waitLimitMs: options.queueWaitMs, maxWaiting: options.queueMax, log,
  });
  const app = buildApp({
    queue, dll, token, port: options.port, allowedOrigins: options.allowedOrigins, log, version: VERSION,
  });
  try {
    await app.listen({ host: '127.0.0.1', port: options.port });
  } catch (error) {
    fail(`cannot listen on 127.0.0.1:${options.port}: ${error.code === 'EADDRINUSE' ? 'the port is in use (another agent?)' : error.message}`);
  }
  queue.start();
  const origins = [...options.allowedOrigins];
  log(`zamrel-agent ${VERSION} listening on http://127.0.0.1:${options.port}/ (library ${options.dll}); ` +
    `web pages allowed: ${origins.length ? origins.join(' ') : 'none'}; token in ${tokenFile} (--show-token prints it)`);
  let stopping = false;
  const stop = async (signal) => {
    if (stopping) return;
    stopping = true;
    log(`stopping (${signal}): answering what was sent, refusing what waits`);
    await app.close();
    await queue.close();
    process.exit(0);
  };
  process.on('SIGINT', () => stop('SIGINT'));
  process.on('SIGTERM', () => stop('SIGTERM'));
  process.on('SIGBREAK', () => stop('SIGBREAK'));
}

function main() {
  const options = parseOptions(process.argv.slice(2));
  if (options.help) return process.stdout.write(USAGE);
  if (options.version) return process.stdout.write(`${VERSION}\n`);
  if (options.showToken) return showToken(options);
  if (options.check) return check(options);
  return serve(options).catch((error) => fail(error.stack || error.message));
}

// The link's worker thread runs the binding's own code, never the agent's.
if (isMainThread) main();

module.exports = { parseOptions, checkOrigin };
