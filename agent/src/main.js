// zamrel-agent: the local agent for web front desks. It owns the front-desk
// PC's one link to the lock service and serves its card calls over HTTP/JSON
// on 127.0.0.1 only, to callers with its token and pages on its allow-list.
'use strict';

const { isMainThread } = require('node:worker_threads');
const fs = require('node:fs');
const path = require('node:path');
const { parseArgs } = require('node:util');
const http = require('node:http');
const { Link, load } = require('../../bindings/node/zamrel.js');
const { CardQueue } = require('./card-queue');
const { buildApp } = require('./app');
const { defaultTokenFile, loadOrMakeToken, readToken, describeAccess } = require('./token');
const { LogFile } = require('./log');
const { version: VERSION } = require('../package.json');

const DEFAULT_PORT = 18086;
const LOCK_SERVICE_PORT = 10086;

const USAGE = `zamrel-agent ${VERSION}: Zamrel.dll's card calls over HTTP on this PC, for web front desks.

  zamrel-agent [--port N] [--allow-origin ORIGIN]... [--dll PATH] [--token-file PATH]
               [--queue-wait SECONDS] [--queue-max N] [--log-file PATH] [--log-size KB] [--config PATH]
  zamrel-agent --show-token [--token-file PATH]
  zamrel-agent --check [--port N] [--token-file PATH] [--config PATH]
  zamrel-agent --set-config [--allow-origin "ORIGIN ..."] [--port N] [--config PATH]
  zamrel-agent --remove-config [--config PATH]

  --port N             listen on 127.0.0.1:N (default ${DEFAULT_PORT}; never ${LOCK_SERVICE_PORT}, the lock service's)
  --allow-origin O     a web page's origin that may call the agent, e.g. https://pms.example
                       (repeat for more; without one, no web page may)
  --dll PATH           the 64-bit Zamrel.dll (default: beside zamrel-agent.exe)
  --token-file PATH    where the token is kept (default %LOCALAPPDATA%\\Zamrel\\agent-token)
  --log-file PATH      the log (default %LOCALAPPDATA%\\Zamrel\\agent.log; the older part in PATH.1)
  --log-size KB        the log file's size before it is renamed PATH.1 and begun again (default 1024)
  --config PATH        the machine's configuration (default zamrel-agent.json beside zamrel-agent.exe):
                       {"allowedOrigins": ["https://pms.example"], "port": ${DEFAULT_PORT}}; the
                       command line wins: its --allow-origin options replace the list, --port the port
  --set-config         write --allow-origin (origins separated by spaces or commas) and --port into the
                       configuration, keeping what is not given (the installer runs this)
  --remove-config      delete the configuration (the uninstaller runs this)
  --queue-wait S       a card call waiting longer than S seconds is answered 503, unsent (default 15)
  --queue-max N        at most N card calls wait at once; more are answered 503 (default 32)
  --show-token         print the token (made first if there is none) and the file's access list
  --check              whether an agent is running on the port and what it says of the lock service
`;

let logFile = null; // once the agent is starting: a failure is in its log too

function fail(message) {
  process.stderr.write(`zamrel-agent: ${message}\n`);
  logFile?.write(`zamrel-agent: ${message}`);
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
        'log-file': { type: 'string' },
        'log-size': { type: 'string' },
        config: { type: 'string' },
        'set-config': { type: 'boolean' },
        'remove-config': { type: 'boolean' },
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
  const configFile = values.config || path.join(path.dirname(process.execPath), 'zamrel-agent.json');
  if (values['set-config'] || values['remove-config']) {
    return { setConfig: values['set-config'], removeConfig: values['remove-config'], configFile, values };
  }
  // The machine's configuration, read only to start or check an agent.
  const config = values.help || values.version || values['show-token'] ? {} : readConfig(configFile);
  const portText = values.port ?? (config.port === undefined ? undefined : String(config.port));
  const port = portText === undefined ? DEFAULT_PORT : checkPort(portText);
  const origins = (values['allow-origin'] ?? config.allowedOrigins ?? []).map(checkOrigin);
  return {
    port,
    allowedOrigins: new Set(origins),
    configFile,
    logFile: values['log-file'],
    logBytes: 1024 * (values['log-size'] === undefined ? 1024 : number('log-size', values['log-size'], 4, 1024 * 1024)),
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

function checkPort(text) {
  const port = Number(text);
  if (!/^[0-9]+$/.test(text) || port < 1 || port > 65535) fail(`--port ${text}: give a whole number from 1 to 65535`);
  if (port === LOCK_SERVICE_PORT) fail(`--port ${port} is the lock service's port: choose another`);
  return port;
}

// The configuration file: {} when there is none; a file that is there but
// wrong stops the agent, naming the fault.
function readConfig(file) {
  let text;
  try {
    text = fs.readFileSync(file, 'utf8');
  } catch (error) {
    if (error.code === 'ENOENT') return {};
    return fail(`cannot read the configuration ${file}: ${error.message}`);
  }
  let config;
  try {
    config = JSON.parse(text.replace(/^\uFEFF/, ''));
  } catch (error) {
    return fail(`the configuration ${file} is not JSON: ${error.message}`);
  }
  const wrong = (what) => fail(`the configuration ${file}: ${what} ` +
    `(expected {"allowedOrigins": ["https://pms.example"], "port": ${DEFAULT_PORT}}, both optional)`);
  if (config === null || typeof config !== 'object' || Array.isArray(config)) wrong('is not an object');
  for (const key of Object.keys(config)) {
    if (!['allowedOrigins', 'port'].includes(key)) wrong(`has "${key}", which the agent does not know`);
  }
  if (config.allowedOrigins !== undefined &&
      (!Array.isArray(config.allowedOrigins) || !config.allowedOrigins.every((o) => typeof o === 'string'))) {
    wrong('"allowedOrigins" is not a list of texts');
  }
  if (config.port !== undefined && !Number.isInteger(config.port)) wrong('"port" is not a whole number');
  return config;
}

// --set-config: what the installer was given, into the configuration;
// what it was not given (an empty property) stays as it was.
function setConfig({ configFile, values }) {
  const config = readConfig(configFile);
  const origins = (values['allow-origin'] || []).flatMap((list) => list.split(/[\s,;]+/)).filter((o) => o !== '');
  if (origins.length > 0) config.allowedOrigins = origins.map(checkOrigin);
  if (values.port !== undefined && values.port.trim() !== '') config.port = checkPort(values.port.trim());
  try {
    fs.mkdirSync(path.dirname(configFile), { recursive: true });
    fs.writeFileSync(configFile, JSON.stringify(config, null, 2) + '\n');
  } catch (error) {
    fail(`cannot write the configuration ${configFile}: ${error.message}`);
  }
  process.stdout.write(`${configFile}: ${JSON.stringify(config)}\n`);
}

function removeConfig({ configFile }) {
  try {
    fs.rmSync(configFile, { force: true });
  } catch (error) {
    fail(`cannot delete the configuration ${configFile}: ${error.message}`);
  }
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
  if (logFile) logFile.write(line);
  else process.stdout.write(`${new Date().toISOString()} ${line}\n`);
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
  let token;
  try {
    token = loadOrMakeToken(file);
  } catch (error) {
    fail(error.message);
  }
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

function defaultLogFile() {
  return process.env.LOCALAPPDATA ? path.join(process.env.LOCALAPPDATA, 'Zamrel', 'agent.log') : null;
}

async function serve(options) {
  logFile = new LogFile(options.logFile || defaultLogFile(), { maxBytes: options.logBytes });
  if (logFile.problem) process.stderr.write(`zamrel-agent: ${logFile.problem}; logging to the console only\n`);
  const tokenFile = tokenFileOf(options);
  // A start that fails takes back the token file it made.
  const tokenWasThere = fs.existsSync(tokenFile);
  const failStart = (message) => {
    if (!tokenWasThere) fs.rmSync(tokenFile, { force: true });
    fail(message);
  };
  let token;
  try {
    token = loadOrMakeToken(tokenFile);
  } catch (error) {
    failStart(error.message);
  }
  let functions = null;
  const dll = () => (functions ||= load(options.dll));
  try {
    dll();
  } catch (error) {
    failStart(`cannot load ${options.dll}: ${error.message}`);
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
    failStart(`cannot listen on 127.0.0.1:${options.port}: ${error.code === 'EADDRINUSE' ? 'the port is in use (another agent?)' : error.message}`);
  }
  queue.start();
  const origins = [...options.allowedOrigins];
  log(`zamrel-agent ${VERSION} listening on http://127.0.0.1:${options.port}/ (library ${options.dll}); ` +
    `web pages allowed: ${origins.length ? origins.join(' ') : 'none'}; token in ${tokenFile} (--show-token prints it); ` +
    `log in ${logFile.fd !== null ? logFile.file : 'the console only'}`);
  let stopping = false;
  const stop = async (signal) => {
    if (stopping) return;
    stopping = true;
    log(`stopping (${signal}): answering what was sent, refusing what waits`);
    await app.close();
    await queue.close();
    logFile.close();
    process.exit(0);
  };
  process.on('SIGINT', () => stop('SIGINT'));
  process.on('SIGTERM', () => stop('SIGTERM'));
  process.on('SIGBREAK', () => stop('SIGBREAK'));
}

function main() {
  const options = parseOptions(process.argv.slice(2));
  if (options.setConfig) return setConfig(options);
  if (options.removeConfig) return removeConfig(options);
  if (options.help) return process.stdout.write(USAGE);
  if (options.version) return process.stdout.write(`${VERSION}\n`);
  if (options.showToken) return showToken(options);
  if (options.check) return check(options);
  return serve(options).catch((error) => fail(error.stack || error.message));
}

// The link's worker thread runs the binding's own code, never the agent's.
if (isMainThread) main();

module.exports = { parseOptions, checkOrigin };
