// The agent's HTTP/JSON API (fastify): who may ask, the routes, and how the
// library's results become HTTP statuses.
'use strict';

const http = require('node:http');
const Fastify = require('fastify');
const openapi = require('../openapi.json');
const { bearerMatches } = require('./token');
const { decodeCard } = require('./card-text');
const { perform, OPERATIONS, ZamrelError, NO_REPLY } = require('../../bindings/node/zamrel.js');
const { QueueRefusal } = require('./card-queue');
const { RefusalLog } = require('./log');

const schemas = openapi.components.schemas;

// The card calls: each route, the binding's operation it makes, the body it
// takes and the arguments made of it. fastify fills in the body schema's
// defaults (generation, beep) before args() sees it.
const CARD_ROUTES = [
  {
    url: '/v1/cards/guest', operation: 'issueGuestCard', writesCard: true, body: schemas.GuestCardRequest,
    args: (b) => [b.lockNumber, b.checkOut, b.generation],
  },
  { url: '/v1/cards/read', operation: 'readCard' },
  { url: '/v1/cards/erase', operation: 'eraseCard', writesCard: true },
  { url: '/v1/cards/beep', operation: 'buzzer', body: schemas.BeepRequest, optionalBody: true, args: (b) => [b.beep] },
  { url: '/v1/cards/type', operation: 'cardType', body: schemas.CardDataRequest, args: (b) => [b.cardData] },
  { url: '/v1/cards/t5557-id', operation: 'readCardId' },
];
// A name that is not one of the binding's card calls stops the agent at its
// start, before any request could take it to the queue.
for (const { url, operation } of CARD_ROUTES) {
  if (!Object.hasOwn(OPERATIONS, operation) || !OPERATIONS[operation].card) {
    throw new Error(`${url}: ${operation} is not a card call of the binding`);
  }
}
// A request, headers and body, must be complete within this time: a card
// call's body is a few bytes, and an unfinished one holds a connection.
const REQUEST_SECONDS = 10;

// What the library's result of a card call means, and its HTTP status.
function statusFor(code) {
  if (code === 0) return 200;
  if (code === NO_REPLY) return 504;
  return 502;
}

function meaning({ writesCard }, code) {
  if (code === 0) return 'the lock service reports success';
  if (code === NO_REPLY) {
    return 'the lock service did not answer in time (not running, busy or silent)' +
      (writesCard ? '; the card may or may not have been written: read it to see' : '') +
      '; the link is opened again before the next card call';
  }
  return `the lock service answered with status ${code}`;
}

class Refusal extends Error {
  constructor(status, message, headers = {}) {
    super(message);
    this.status = status;
    this.headers = headers;
  }
}

// options: queue (CardQueue), dll (the DLL's functions for the decoders and
// the version, from zamrel.js load()), token, port, allowedOrigins (Set),
// log(line), version (the agent's).
function buildApp({ queue, dll, token, port, allowedOrigins, log, version, requestSeconds = REQUEST_SECONDS }) {
  const startedAt = Date.now();
  const hosts = new Set([`127.0.0.1:${port}`, `localhost:${port}`]);
  // A browser leaves out the scheme's default port (RFC 9110 §7.2).
  if (port === 80) ['127.0.0.1', 'localhost'].forEach((h) => hosts.add(h));
  const refusals = new RefusalLog(log);
  const app = Fastify({
    logger: false, // the agent logs what it decides itself, never a header
    bodyLimit: 4096,
    requestTimeout: requestSeconds * 1000,
    // No Host is refused by the agent itself (and logged), not by Node.js;
    // the time limits are checked every second, not every 30.
    http: { requireHostHeader: false, headersTimeout: requestSeconds * 1000, connectionsCheckingInterval: 1000 },
    clientErrorHandler: (error, socket) => clientError(error, socket),
    // Refuse what the documented schemas do not allow, without guessing:
    // no type coercion, no silently dropped fields.
    ajv: { customOptions: { coerceTypes: false, removeAdditional: false, allErrors: false } },
    return503OnClosing: true,
  });

  const connections = new WeakMap(); // socket -> { open: Set of requests answering, refusal, written }
  const connection = (socket) => {
    let c = connections.get(socket);
    if (!c) connections.set(socket, c = { open: new Set(), refusal: null, written: false });
    return c;
  };

  // code: the library's result when it was asked (the decoders), else null.
  // reason: what makes two refusals alike (default: the status and message).
  const refuse = (request, reply, status, message, { headers = {}, code = null, reason = `${status} ${message}` } = {}) => {
    // A request cut short by the parser's refusal (too slow) was logged with it.
    if (reply.raw.socket && connections.get(reply.raw.socket)?.written) return reply.code(status).send({ code, text: '', message });
    // The path alone: a query is never logged (a caller might put a secret there).
    refusals.refused(reason, `refused ${request.method} ${request.url.split('?')[0]} from ${request.ip}: ${status} ${message}`);
    reply.code(status).headers(headers).send({ code, text: '', message });
    return reply;
  };

  // Who may ask, before anything else is read. Order: the Host (DNS
  // rebinding), the page's origin (CORS, with its preflight), the token.
  app.addHook('onRequest', async (request, reply) => {
    const hostLines = request.raw.rawHeaders.filter((name, i) => i % 2 === 0 && name.toLowerCase() === 'host').length;
    if (hostLines !== 1) {
      throw new Refusal(400, hostLines === 0 ? 'no Host header: an HTTP/1.1 request names its host'
        : `${hostLines} Host headers: a request has one (RFC 9112 §3.2)`);
    }
    // A request line in absolute form names the host itself (RFC 9112 §3.2.2).
    const target = request.raw.url;
    if (!target.startsWith('/') && target !== '*') {
      let authority = null;
      try {
        const url = new URL(target);
        if (url.protocol === 'http:' && url.username === '' && url.password === '') authority = url.host;
      } catch { /* refused below */ }
      if (!hosts.has(String(authority).toLowerCase())) {
        throw new Refusal(403, `the request line names ${JSON.stringify(authority ?? target.slice(0, 100))}, which is not this agent: ` +
          `only http://127.0.0.1:${port} or http://localhost:${port}`);
      }
    }
    const host = String(request.headers.host).toLowerCase();
    if (!hosts.has(host)) {
      throw new Refusal(403, `the Host header ${JSON.stringify(request.headers.host || '')} is not this agent: ` +
        `only 127.0.0.1:${port} or localhost:${port} (a name that points here from elsewhere is refused)`);
    }
    const origin = request.headers.origin;
    if (origin !== undefined) {
      if (!allowedOrigins.has(origin)) {
        throw new Refusal(403, `the origin ${JSON.stringify(origin)} is not on the agent's allow-list (--allow-origin)`);
      }
      reply.header('Access-Control-Allow-Origin', origin);
      reply.header('Vary', 'Origin');
    }
    if (request.method === 'OPTIONS') {
      if (origin === undefined || request.headers['access-control-request-method'] === undefined) {
        throw new Refusal(400, 'an OPTIONS request must be a CORS preflight from an allowed origin');
      }
      reply.header('Access-Control-Allow-Methods', 'GET, POST');
      reply.header('Access-Control-Allow-Headers', 'Authorization, Content-Type');
      reply.header('Access-Control-Max-Age', '600');
      // A public page reaching a local address asks first (Private Network Access).
      if (String(request.headers['access-control-request-private-network']).toLowerCase() === 'true') {
        reply.header('Access-Control-Allow-Private-Network', 'true');
      }
      reply.code(204).send();
      return reply;
    }
    if (request.url === '/openapi.json' && request.method === 'GET') return undefined;
    const authorization = request.headers.authorization;
    if (!bearerMatches(authorization, token)) {
      throw new Refusal(401, authorization === undefined
        ? 'no token: send the header "Authorization: Bearer <token>" (zamrel-agent --show-token on this PC)'
        : 'wrong token (zamrel-agent --show-token on this PC shows the right one)',
      { 'WWW-Authenticate': 'Bearer realm="zamrel-agent"' });
    }
    return undefined;
  });

  app.setErrorHandler((error, request, reply) => {
    if (error instanceof Refusal) return refuse(request, reply, error.status, error.message, { headers: error.headers });
    if (error instanceof QueueRefusal) return refuse(request, reply, 503, error.message);
    if (error.validation) {
      return refuse(request, reply, 400, `refused argument: ${error.message}`);
    }
    // The binding refuses a text it cannot pass on, naming it; nothing is sent.
    if (error.argument !== undefined) return refuse(request, reply, 400, `refused argument: ${error.message}`);
    if (typeof error.statusCode === 'number' && error.statusCode >= 400 && error.statusCode < 500) {
      return refuse(request, reply, error.statusCode, error.message); // bad JSON, too large, wrong content type
    }
    log(`failed ${request.method} ${request.url.split('?')[0]}: ${error.stack || error.message}`);
    reply.code(500).send({ code: null, text: '', message: `the agent failed: ${error.message}` });
    return reply;
  });

  // fastify would also read text/plain; the agent takes JSON bodies only (415).
  app.removeContentTypeParser('text/plain');

  app.setNotFoundHandler((request, reply) =>
    refuse(request, reply, 404, `no ${request.method} ${request.url.split('?')[0]} here (GET /openapi.json lists what there is)`,
      { reason: '404 no such call (any path)' }));

  // Requests Node.js's HTTP parser refuses before the agent sees them
  // (malformed, headers too large, a body both chunked and counted, too
  // slow): logged like the others. An answer still owed on the connection
  // (a card call before the malformed request) is written first; the
  // refusal follows it, then the connection closes.
  app.server.on('request', (request, response) => {
    const c = connection(request.socket);
    c.open.add(request);
    response.once('close', () => {
      c.open.delete(request);
      if (c.refusal && !owed(c)) writeRefusal(request.socket, c);
    });
  });
  // An answer is owed to a request received whole; one cut short by the
  // refusal (too slow) gets the refusal instead.
  const owed = (c) => [...c.open].some((request) => request.complete);
  const writeRefusal = (socket, c) => {
    if (c.written) return;
    c.written = true;
    if (!socket.writable) {
      socket.destroy();
      return;
    }
    const [status, message] = c.refusal;
    const body = JSON.stringify({ code: null, text: '', message });
    socket.end(`HTTP/1.1 ${status} ${http.STATUS_CODES[status]}\r\nContent-Type: application/json; charset=utf-8\r\n` +
      `Content-Length: ${Buffer.byteLength(body)}\r\nConnection: close\r\n\r\n${body}`);
    socket.once('finish', () => socket.destroy());
  };
  function clientError(error, socket) {
    if (error.code === 'ECONNRESET' || socket.destroyed) return;
    const c = connection(socket);
    if (c.refusal) return; // refused already; nothing more is read from it
    const address = socket.remoteAddress;
    // Only the parser's own words: its error carries the raw request too
    // (an Authorization header), which is never logged.
    let status = 400;
    let message = `a malformed request (${error.code}: ${String(error.reason || error.message).slice(0, 200)})`;
    if (error.code === 'ERR_HTTP_REQUEST_TIMEOUT') {
      status = 408;
      message = `the request was not complete within ${requestSeconds} s`;
    } else if (error.code === 'HPE_HEADER_OVERFLOW') {
      status = 431;
      message = 'the request\'s headers are too large';
    }
    refusals.refused(`${status} ${message}`, `refused a request from ${address}: ${status} ${message}`);
    c.refusal = [status, message];
    if (!owed(c)) writeRefusal(socket, c);
  }
  app.addHook('onClose', async () => refusals.flush());

  app.get('/openapi.json', async () => openapi);

  app.get('/v1/version', async () => {
    const { code, text } = perform(dll(), 'version');
    return { code, text, message: 'the library\'s version text', agentVersion: version };
  });

  app.get('/v1/status', async () => {
    const { lastOpen, lastCall } = queue;
    const last = lastCall && (!lastOpen || lastCall.at >= lastOpen.at) ? lastCall : lastOpen;
    const lockService = !last ? 'not asked yet' : last.code === NO_REPLY ? 'not answering' : 'answering';
    const memory = process.memoryUsage();
    return {
      code: last ? last.code : null,
      text: '',
      message: `the lock service is ${lockService}`,
      link: { opened: lastOpen !== null && lastOpen.code === 0, lockService, lastOpen, lastCall },
      queue: queue.status(),
      agent: {
        version, port, uptimeSeconds: Math.round((Date.now() - startedAt) / 1000),
        memory: { rssBytes: memory.rss, heapUsedBytes: memory.heapUsed },
      },
    };
  });

  app.post('/v1/decode', { schema: { body: schemas.CardDataRequest } }, async (request, reply) => {
    try {
      return { code: 0, text: '', message: 'decoded', ...decodeCard(dll(), request.body.cardData) };
    } catch (error) {
      if (!(error instanceof ZamrelError)) throw error;
      return refuse(request, reply, 400, error.message, { code: error.code });
    }
  });

  // A card call: queued, sent in turn, answered with the library's result.
  for (const route of CARD_ROUTES) {
    const { url, operation, body, optionalBody = false, args = () => [] } = route;
    const options = body ? { schema: { body } } : {};
    // A body that may be left out is checked as {} when it is.
    if (optionalBody) options.preValidation = async (request) => { if (request.body === undefined) request.body = {}; };
    app.post(url, options, async (request, reply) => {
      const { promise, cancel } = queue.run(operation, args(request.body));
      // A caller that goes away while its call still waits: nothing is sent.
      const onClose = () => {
        if (!reply.raw.writableFinished && cancel()) log(`${operation}: the caller went away while the call waited; it was not sent`);
      };
      reply.raw.once('close', onClose);
      let answer;
      try {
        answer = await promise;
      } catch (error) {
        if (!(error instanceof ZamrelError)) throw error;
        answer = { code: error.code, text: error.text, message: error.message };
      } finally {
        reply.raw.off('close', onClose);
      }
      const status = statusFor(answer.code);
      const message = answer.message || meaning(route, answer.code);
      if (status !== 200) log(`${operation}: ${status}, result ${answer.code}: ${message}`);
      reply.code(status);
      return { code: answer.code, text: answer.text === undefined ? '' : answer.text, message };
    });
  }

  return app;
}

module.exports = { buildApp, statusFor };
