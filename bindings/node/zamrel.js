// Zamrel.dll for Node.js on Windows, through koffi, with texts in code page
// 936 through iconv-lite: npm install zamrel-<version>.tgz brings both, or
// with the kit's loose files, npm install koffi iconv-lite.
//
// The DLL must have Node's width: 64-bit Node needs dist/x64/Zamrel.dll.
// The npm package (zamrel-<version>.tgz) carries both, x64/Zamrel.dll and
// ia32/Zamrel.dll, and a Link given no path loads the one of process.arch;
// without them (the kit's loose files) it loads Zamrel.dll from Windows'
// search path. A path given is loaded as it is.
//
// The library's link belongs to the thread that opened it, and a card call
// blocks its thread for up to about 3 s. So every call of a Link runs on one
// worker thread, in the order made, while the main thread's event loop goes
// on; each method returns a Promise. The library has one link per process,
// so Links made while another is open share its worker: the calls of all of
// them run there in one order, and the worker ends when the last open Link
// is closed. (koffi's own async calls run on a thread pool and would break
// the link's one-thread rule.)
//
// One JavaScript realm of a process makes Links at a time: the main thread
// and each worker_threads Worker load a copy of this module of their own,
// and a second realm's worker would take the link from the first one's
// (the library refuses card calls on any thread but the link's, with 10).
// So while one realm has a Link (or its worker is still ending), new Link()
// in another realm of the process throws an Error that says so. Make the
// Links in one realm (the main thread, say) and send the calls there.
//
// Opening again after a missed reply: after a call answered 1 (no reply in
// time, for example while the lock service was down or restarting), the
// worker opens the library's link again (initializeUSB, which restarts it
// at once) before its next card call, so a desk that started before its
// lock service, or outlived a restart, recovers by itself: the call after
// the one that got 1 goes to the lock service on a new connection. A worker
// that starts after an earlier one of the realm had opened the link does
// the same before its first card call. new Link(path, { reopenAfterNoReply:
// false }) turns it off for that Link's calls: they then go on with 1 until
// open() is called.
//
//   const { Link } = require('zamrel'); // or require('./zamrel')
//   const link = new Link(); // or new Link('C:\\hotel\\Zamrel.dll')
//   await link.open();
//   const { code, text } = await link.readCard();
//   await link.close();
//
// What a call gives
//   It resolves with { code, text } for what the library answers: 0, 1 (no
//   reply in time) or any other status of the lock service, which the front
//   desk shows or acts on; text is the output decoded from code page 936.
//   It rejects with
//   - ZamrelError, error.code 10 (FAILED), when the library answers 10: it
//     could not make the call or use the reply (no link opened, another card
//     call in progress, a reply it cannot read), or, for the decoders, the
//     card data string holds no such field. error.text is what it wrote.
//   - TypeError or RangeError naming the argument (also error.argument) for
//     an argument the library would refuse or that cannot reach it: not a
//     string, "|" or a character below 32 in a text sent to the lock
//     service, more than 128 bytes, a character code page 936 lacks. Nothing
//     is sent.
//   - Error when the Link is closed, when its worker thread has ended (every
//     call waiting then and every later one), or when the DLL cannot be
//     loaded.
//
// close() lets the calls already made finish, then resolves; a second
// close() is harmless. After the last Link is closed its worker ends: a Link
// made after that runs on a new thread, which opens the link again before
// its first card call (see above; with reopenAfterNoReply false, call
// open() first, or the card calls reject with 10).
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const {
  Worker, MessageChannel, isMainThread, parentPort, workerData, receiveMessageOnPort,
} = require('node:worker_threads');
const iconv = require('iconv-lite');

// Output buffer sizes, terminating zero included.
const CARDDATA_BUFSIZE = 129;
const CARDTYPE_BUFSIZE = 33;
const CARDID_BUFSIZE = 17;
const LOCKNO_BUFSIZE = 7;
const TIME_BUFSIZE = 11;
const VERSION_BUFSIZE = 21;

const CODEPAGE = 936;
const ENCODING = 'cp936';
// The longest text the library sends to the lock service, in bytes.
const REQUEST_TEXT_MAX = 128;

// Results.
const OK = 0;
const NO_REPLY = 1;
const FAILED = 10;
const UNSUPPORTED = -1;
const FETCH_OK = 0;
const FETCH_NO_ANSWER = -1;
const FETCH_FAILED = -2;

// The 21 functions as zamrel.h declares them, in koffi's C syntax. Input
// texts are passed as zero-terminated code page 936 bytes (see encode), not
// as JavaScript strings, which koffi would send as UTF-8; outputs are
// Buffers of the sizes above.
const PROTOTYPES = [
  'int __stdcall ConnectToServer(const char *first, const char *second)',
  'int __stdcall initializeUSB(int value)',
  'void __stdcall CloseUSB(int value)',
  'void __stdcall DisConnect()',
  'int __stdcall ReadCard(int value, char *cardData)',
  'int __stdcall GuestCard(int value, int coID, int cardNo, int dai, int reserved1, int reserved2, const char *issueTime, const char *eTime, const char *lockNo, char *cardData)',
  'int __stdcall CardErase(int value, int coID, char *cardData)',
  'int __stdcall Buzzer(int value, int beep)',
  'int __stdcall ReadCardID_T5557(int value, char *cardId)',
  'int __stdcall GetCardTypeByCardDataStr(const char *cardHexStr, char *cardType)',
  'int __stdcall GetGuestLockNoByCardDataStr(int coID, const char *cardHexStr, char *lockNo)',
  'int __stdcall GetGuestETimeByCardDataStr(int coID, const char *cardHexStr, char *eTime)',
  'int __stdcall GetDLLVersion(char *version)',
  'int __stdcall GetGGFile(const char *host, const char *port, const char *code, int reserved1, const char *folder, int reserved2)',
  'int __stdcall DirectReadUSB(int a, int b)',
  'int __stdcall DirectWriteUSB(int a, int b, int c)',
  'int __stdcall a_hex(int a, int b, int c)',
  'int __stdcall hex_a(int a, int b, int c)',
  'int __stdcall GetOpenRecordByDataStr(int a, int b)',
  'int __stdcall ReadRecord(int a, int b)',
  'int __stdcall LimitCard(int a, int b, int c, int d, int e, int f, int g)',
];

// The DLL's functions by name, for code that runs on one thread of its own.
function load(path) {
  const koffi = require('koffi');
  const lib = koffi.load(path);
  const functions = {};
  for (const prototype of PROTOTYPES) {
    const fn = lib.func(prototype);
    functions[fn.info.name] = fn;
  }
  return functions;
}

// The text the library wrote into a buffer, decoded from code page 936.
function decode(buffer) {
  const bytes = Buffer.from(buffer.buffer, buffer.byteOffset, buffer.byteLength);
  const end = bytes.indexOf(0);
  return iconv.decode(bytes.subarray(0, end < 0 ? bytes.length : end), ENCODING);
}

function argumentError(Type, operation, argument, problem) {
  const error = new Type(`zamrel: ${operation}: ${argument} ${problem}`);
  error.argument = argument;
  return error;
}

// A text as the library takes it: code page 936 bytes and a terminating
// zero. A text sent to the lock service is held to the library's own rule
// for such texts, so that it is refused here, by name, rather than with 10.
function encode(value, { operation = 'encode', argument = 'text', request = false } = {}) {
  if (typeof value !== 'string') {
    throw argumentError(TypeError, operation, argument, `must be a string, not ${describe(value)}`);
  }
  for (const character of value) {
    if (iconv.decode(iconv.encode(character, ENCODING), ENCODING) !== character) {
      throw argumentError(RangeError, operation, argument,
        `has ${JSON.stringify(character)}, which code page ${CODEPAGE} cannot represent`);
    }
  }
  // A zero would end any text early; a text sent may hold no character below 32.
  const control = (request ? /[\x00-\x1f]/ : /\x00/).exec(value);
  if (control) {
    const code = control[0].charCodeAt(0).toString(16).toUpperCase().padStart(4, '0');
    throw argumentError(RangeError, operation, argument, `has the control character U+${code} at index ${control.index}` +
      (request ? '; the library sends no character below 32' : '; a zero would end the text there'));
  }
  const bytes = iconv.encode(value, ENCODING);
  // The lock service splits a request at the byte 7C ("|"), which is also the
  // second byte of some double-byte characters (e.g. 億 = 83 7C): the bytes
  // are checked, not the string.
  if (request && bytes.includes(0x7c)) {
    throw argumentError(RangeError, operation, argument, value.includes('|')
      ? 'has "|", which separates the fields of a request'
      : `has ${JSON.stringify([...value].find((c) => iconv.encode(c, ENCODING).includes(0x7c)))}, ` +
        `whose bytes in code page ${CODEPAGE} hold 7C ("|"), which separates the fields of a request`);
  }
  if (request && bytes.length > REQUEST_TEXT_MAX) {
    throw argumentError(RangeError, operation, argument,
      `is ${bytes.length} bytes in code page ${CODEPAGE}; the library sends at most ${REQUEST_TEXT_MAX}`);
  }
  const text = Buffer.alloc(bytes.length + 1); // zero-filled: the last byte ends the text
  bytes.copy(text);
  return text;
}

function integer(value, { operation, argument }) {
  if (typeof value !== 'number') {
    throw argumentError(TypeError, operation, argument, `must be a number, not ${describe(value)}`);
  }
  if (!Number.isInteger(value) || value < -0x80000000 || value > 0x7fffffff) {
    throw argumentError(RangeError, operation, argument, `must be a 32-bit integer, not ${value}`);
  }
  return value;
}

function describe(value) {
  return value === null ? 'null' : typeof value === 'string' ? JSON.stringify(value) : typeof value;
}

function twoDigits(n) {
  return String(n).padStart(2, '0');
}

// "YYMMDDHHMM" of a date, as GuestCard takes times.
function cardTime(date) {
  return twoDigits(date.getFullYear() % 100) + twoDigits(date.getMonth() + 1) + twoDigits(date.getDate()) +
    twoDigits(date.getHours()) + twoDigits(date.getMinutes());
}

// The calls a Link offers. params are the caller's arguments: [name, kind,
// default]; prepare() turns them into what run() takes (texts as encoded
// bytes), on the caller's thread. run() calls the DLL's functions f on the
// worker and gives { code, text }. failure says what 10 means there. card
// marks a card call: it talks to the lock service on the open link, and
// after its 1 the worker opens the link again first (see runCall).
const SENT = 'text sent to the lock service';
const READ = 'text read by the library';
const INT = 'int';
const CARD_CALL_FAILED = 'the library could not make the call or use the reply ' +
  '(no link opened, another card call in progress, a reply it cannot read, or the lock service answered 10)';

const OPERATIONS = {
  open: {
    params: [], function: 'initializeUSB', failure: CARD_CALL_FAILED,
    run: (f) => ({ code: f.initializeUSB(1) }),
  },
  buzzer: {
    card: true, params: [['beep', INT, 50]], function: 'Buzzer', failure: CARD_CALL_FAILED,
    run: (f, beep) => ({ code: f.Buzzer(1, beep) }),
  },
  readCard: {
    card: true, params: [], function: 'ReadCard', failure: CARD_CALL_FAILED,
    run: (f) => withBuffer(CARDDATA_BUFSIZE, (b) => f.ReadCard(1, b)),
  },
  issueGuestCard: {
    card: true, params: [['lockNo', SENT], ['checkOut', SENT], ['generation', INT, 1]], function: 'GuestCard', failure: CARD_CALL_FAILED,
    run: (f, lockNo, checkOut, generation) => withBuffer(CARDDATA_BUFSIZE, (b) =>
      f.GuestCard(1, 0, 0, generation, 0, 0, encode(cardTime(new Date())), checkOut, lockNo, b)),
  },
  eraseCard: {
    card: true, params: [], function: 'CardErase', failure: CARD_CALL_FAILED,
    run: (f) => withBuffer(CARDDATA_BUFSIZE, (b) => f.CardErase(1, 0, b)),
  },
  readCardId: {
    card: true, params: [], function: 'ReadCardID_T5557', failure: CARD_CALL_FAILED,
    run: (f) => withBuffer(CARDID_BUFSIZE, (b) => f.ReadCardID_T5557(1, b)),
  },
  cardType: {
    card: true, params: [['cardData', SENT]], function: 'GetCardTypeByCardDataStr', failure: CARD_CALL_FAILED,
    run: (f, cardData) => withBuffer(CARDTYPE_BUFSIZE, (b) => f.GetCardTypeByCardDataStr(cardData, b)),
  },
  lockNumber: {
    params: [['cardData', READ]], function: 'GetGuestLockNoByCardDataStr',
    failure: 'the card data string holds no lock number (shorter than 21 characters, or not hexadecimal there)',
    run: (f, cardData) => withBuffer(LOCKNO_BUFSIZE, (b) => f.GetGuestLockNoByCardDataStr(0, cardData, b)),
  },
  checkOutTime: {
    params: [['cardData', READ]], function: 'GetGuestETimeByCardDataStr',
    failure: 'the card data string holds no check-out time (not hexadecimal where it lies)',
    run: (f, cardData) => withBuffer(TIME_BUFSIZE, (b) => f.GetGuestETimeByCardDataStr(0, cardData, b)),
  },
  version: {
    params: [], function: 'GetDLLVersion', failure: 'no version text',
    run: (f) => withBuffer(VERSION_BUFSIZE, (b) => f.GetDLLVersion(b)),
  },
};

function withBuffer(size, call) {
  const buffer = Buffer.alloc(size);
  const code = call(buffer);
  return { code, text: decode(buffer) };
}

// The caller's arguments of an operation, checked and made ready for run().
function prepare(operation, args) {
  return OPERATIONS[operation].params.map(([argument, kind, fallback], i) => {
    const value = args[i] === undefined ? fallback : args[i];
    if (kind === INT) return integer(value, { operation, argument });
    return encode(value, { operation, argument, request: kind === SENT });
  });
}

class ZamrelError extends Error {
  constructor(operation, { code, text }) {
    const { function: name, failure } = OPERATIONS[operation];
    super(`zamrel: ${operation}: ${name} returned ${code}: ${failure}`);
    this.name = 'ZamrelError';
    this.code = code;
    this.text = text;
    this.operation = operation;
  }
}

// A reply as the caller gets it: 10 is the library failing, not an answer.
function outcome(operation, reply) {
  if (reply.code === FAILED) throw new ZamrelError(operation, reply);
  return reply;
}

// One operation, start to end, on the calling thread with the functions f
// (those of load(), or stand-ins): what a Link does across its worker.
function perform(f, operation, ...args) {
  return outcome(operation, OPERATIONS[operation].run(f, ...prepare(operation, args)));
}

// ---- The worker thread the open Links share -------------------------------

// Whether a Link of this realm has opened the library's link: a worker that
// starts later opens it again before its first card call.
let linkOpenedInRealm = false;

// The process-wide mark that one realm has a link worker: a named mutex
// owned by that realm's thread from its first worker's start to its last
// worker's end. Another realm cannot own it meanwhile, and learns so at
// once. (A realm that ends without letting it go leaves it abandoned, which
// the next owner takes over.)
let realmMark = null;

function takeRealmMark() {
  if (process.platform !== 'win32') return { release() {} };
  const kernel32 = require('koffi').load('kernel32.dll');
  const createMutex = kernel32.func('void * __stdcall CreateMutexW(void *attributes, int initialOwner, const char16_t *name)');
  const waitFor = kernel32.func('uint32_t __stdcall WaitForSingleObject(void *handle, uint32_t ms)');
  const releaseMutex = kernel32.func('int __stdcall ReleaseMutex(void *handle)');
  const closeHandle = kernel32.func('int __stdcall CloseHandle(void *handle)');
  const handle = createMutex(null, 0, `Local\\Zamrel.LinkThread.${process.pid}`);
  if (!handle) throw new Error('zamrel: Link: cannot make the process-wide mark of the link thread (CreateMutexW failed)');
  const WAIT_OBJECT_0 = 0, WAIT_ABANDONED = 0x80;
  const got = waitFor(handle, 0);
  if (got !== WAIT_OBJECT_0 && got !== WAIT_ABANDONED) {
    closeHandle(handle);
    throw new Error(`zamrel: Link: another JavaScript realm of this process ${isMainThread ? '(a worker_threads Worker)' : '(the main thread or another Worker)'} ` +
      'has Links open; their worker thread holds the library\'s one link, which a Link made here would take from them. ' +
      'Make every Link in one realm and send the calls there, or close that realm\'s Links first');
  }
  return {
    release() {
      releaseMutex(handle);
      closeHandle(handle);
    },
  };
}

// The thread message that wakes a sleeping worker: nothing but a wake-up.
const WM_APP = 0x8000;
const WM_ZAMREL_WAKE = WM_APP + 0x4e; // any number: a thread message reaches no window

let sharedWorker = null; // the worker that new Links join
let stoppingWorker = null; // asked to stop and not yet ended: a new worker starts after it
const liveWorkers = new Set();
let exitHooked = false;
let postThreadMessage = null;

class LinkWorker {
  constructor(after) {
    const { port1, port2 } = new MessageChannel();
    this.port = port1; // calls to the worker; it answers on its parentPort
    this.port.unref();
    // The worker's Win32 thread id once it can be woken, 0 before and after.
    this.threadId = new Uint32Array(new SharedArrayBuffer(4));
    this.pending = new Map();
    this.nextId = 1;
    this.links = 0;
    this.stopping = false;
    this.ended = null; // the Error of every call once the worker has ended
    this.cause = undefined;
    this.worker = null;
    this.exited = new Promise((resolve) => { this.markExited = resolve; });
    if (liveWorkers.size === 0) realmMark = takeRealmMark(); // throws before anything starts
    liveWorkers.add(this);
    if (!exitHooked) process.once('exit', stopAllWorkers);
    exitHooked = true;
    const start = () => {
      this.worker = new Worker(__filename, {
        workerData: { zamrelPort: port2, threadId: this.threadId, reopenFirst: linkOpenedInRealm },
        transferList: [port2],
      });
      this.worker.on('message', (message) => this.answer(message));
      this.worker.on('error', (error) => { this.cause = error; });
      this.worker.on('exit', (exitCode) => this.end(exitCode));
      this.updateRef();
    };
    // Two threads must never use the library at once: the one before
    // finishes its calls first.
    if (after) after.then(start); else start();
  }

  call(operation, dllPath, args, reopen) {
    if (operation === 'open') linkOpenedInRealm = true;
    return new Promise((resolve, reject) => {
      if (this.ended) {
        reject(new Error(`zamrel: ${operation}: ${this.ended.message}; make a new Link`, { cause: this.ended.cause }));
        return;
      }
      const id = this.nextId++;
      this.pending.set(id, { operation, resolve, reject });
      this.port.postMessage({ id, operation, dllPath, args, reopen });
      this.updateRef();
      this.wake();
    });
  }

  answer({ id, reply, error }) {
    const call = this.pending.get(id);
    if (!call) return;
    this.pending.delete(id);
    this.updateRef();
    if (error !== undefined) {
      call.reject(error instanceof Error ? error : new Error(`zamrel: ${call.operation}: ${String(error)}`));
      return;
    }
    try {
      call.resolve(outcome(call.operation, reply));
    } catch (failure) {
      call.reject(failure);
    }
  }

  // A Link leaves; the last one to leave stops the worker after the calls
  // already made. Resolves when that is done.
  release() {
    this.links--;
    if (this.links > 0 || this.ended) return Promise.resolve();
    if (sharedWorker === this) sharedWorker = null;
    stoppingWorker = this;
    this.stop();
    return this.exited;
  }

  stop() {
    if (this.stopping || this.ended) return;
    this.stopping = true;
    this.port.postMessage({ stop: true });
    this.updateRef();
    this.wake();
  }

  end(exitCode) {
    this.ended = new Error(`the link's worker thread has ended (exit code ${exitCode})` +
      (this.cause ? `: ${this.cause.message}` : ''), { cause: this.cause });
    Atomics.store(this.threadId, 0, 0);
    for (const { operation, reject } of this.pending.values()) {
      reject(new Error(`zamrel: ${operation}: ${this.ended.message}, before the call was answered`, { cause: this.cause }));
    }
    this.pending.clear();
    this.port.close();
    liveWorkers.delete(this);
    if (liveWorkers.size === 0 && realmMark) {
      realmMark.release();
      realmMark = null;
    }
    if (sharedWorker === this) sharedWorker = null;
    if (stoppingWorker === this) stoppingWorker = null;
    this.markExited();
  }

  // The process waits for calls in progress and for a stopping worker, not
  // for an idle one.
  updateRef() {
    if (!this.worker) return;
    if (this.pending.size > 0 || this.stopping) this.worker.ref();
    else this.worker.unref();
  }

  // The worker sleeps in GetMessageW; a thread message brings it back to
  // its calls. Before it first sleeps it reads them anyway.
  wake() {
    const threadId = Atomics.load(this.threadId, 0);
    if (threadId === 0) return;
    if (!postThreadMessage) {
      postThreadMessage = require('koffi').load('user32.dll')
        .func('int __stdcall PostThreadMessageW(uint32_t thread, uint32_t msg, uintptr_t wParam, intptr_t lParam)');
    }
    postThreadMessage(threadId, WM_ZAMREL_WAKE, 0, 0);
  }
}

// At the process's end Node waits for each worker thread: one asleep in
// GetMessageW must be woken to see that it is to stop.
function stopAllWorkers() {
  for (const worker of liveWorkers) worker.stop();
}

// The DLL a Link given no path loads: the npm package's own one of this
// process's width, beside this file, or else Zamrel.dll on Windows' search
// path.
function defaultDllPath() {
  const packaged = path.join(__dirname, process.arch, 'Zamrel.dll');
  return fs.existsSync(packaged) ? packaged : 'Zamrel.dll';
}

// A link to the lock service. Its methods return Promises (see the top).
class Link {
  constructor(dllPath = defaultDllPath(), { reopenAfterNoReply = true } = {}) {
    this.dllPath = dllPath;
    this.reopenAfterNoReply = reopenAfterNoReply !== false;
    if (!sharedWorker) sharedWorker = new LinkWorker(stoppingWorker && stoppingWorker.exited);
    this.shared = sharedWorker;
    this.shared.links++;
    this.calls = new Set(); // not yet settled
    this.closing = null;
  }

  // The worker_threads Worker the calls run on (shared with the other open
  // Links); null for a moment while the one before it ends.
  get worker() {
    return this.shared.worker;
  }

  call(operation, args) {
    if (this.closing) return Promise.reject(new Error(`zamrel: ${operation}: the Link is closed`));
    let prepared;
    try {
      prepared = prepare(operation, args);
    } catch (error) {
      return Promise.reject(error);
    }
    const promise = this.shared.call(operation, this.dllPath, prepared, this.reopenAfterNoReply);
    this.calls.add(promise);
    const settled = () => this.calls.delete(promise);
    promise.then(settled, settled);
    return promise;
  }

  // Lets the calls already made finish (or fail, should the worker end),
  // refuses later ones, and resolves when that is done and, for the last
  // open Link, when the worker has ended.
  close() {
    if (!this.closing) {
      const calls = Promise.allSettled([...this.calls]);
      this.closing = Promise.all([calls, this.shared.release()]).then(() => undefined);
    }
    return this.closing;
  }
}

for (const operation of Object.keys(OPERATIONS)) {
  Link.prototype[operation] = function (...args) {
    return this.call(operation, args);
  };
}

// ---- The worker -------------------------------------------------------------

// Runs each call as it comes, in order, and sleeps in GetMessageW until the
// next call's wake-up or a window message, dispatching those (the link's
// socket reports through its window). During a card call the library
// dispatches them itself.
function runWorker({ zamrelPort: port, threadId, reopenFirst }) {
  const koffi = require('koffi');
  const user32 = koffi.load('user32.dll');
  const kernel32 = koffi.load('kernel32.dll');
  const peekMessage = user32.func('int __stdcall PeekMessageW(uint8_t *msg, void *hwnd, uint32_t min, uint32_t max, uint32_t remove)');
  const getMessage = user32.func('int __stdcall GetMessageW(uint8_t *msg, void *hwnd, uint32_t min, uint32_t max)');
  const translateMessage = user32.func('int __stdcall TranslateMessage(uint8_t *msg)');
  const dispatchMessage = user32.func('intptr_t __stdcall DispatchMessageW(uint8_t *msg)');
  const getCurrentThreadId = kernel32.func('uint32_t __stdcall GetCurrentThreadId()');
  const msg = Buffer.alloc(64); // MSG is 48 bytes on x64, 28 on x86
  const libraries = new Map();
  const link = { reopen: Boolean(reopenFirst) }; // open again before the next card call

  // A thread has a message queue, and can be posted to, once it asks for one.
  peekMessage(msg, null, 0, 0, 0 /* PM_NOREMOVE */);
  Atomics.store(threadId, 0, getCurrentThreadId());
  try {
    for (;;) {
      for (let received; (received = receiveMessageOnPort(port)) !== undefined;) {
        if (received.message.stop) return;
        parentPort.postMessage(runCall(libraries, link, received.message));
      }
      if (getMessage(msg, null, 0, 0) === -1) throw new Error('GetMessageW failed');
      // The wake-up is a thread message: DispatchMessageW passes it by.
      translateMessage(msg);
      dispatchMessage(msg);
    }
  } finally {
    Atomics.store(threadId, 0, 0);
    port.close();
  }
}

function runCall(libraries, link, { id, operation, dllPath, args, reopen }) {
  try {
    if (!libraries.has(dllPath)) {
      try {
        libraries.set(dllPath, load(dllPath));
      } catch (error) {
        throw new Error(`zamrel: ${operation}: cannot load ${dllPath}: ${error.message}`);
      }
    }
    const f = libraries.get(dllPath);
    const card = OPERATIONS[operation].card === true;
    if (card && reopen && link.reopen) {
      f.initializeUSB(1); // a restart: returns at once, the request waits for the connection
      link.reopen = false;
    }
    const reply = OPERATIONS[operation].run(f, ...args);
    if (reply.code === NO_REPLY && (card || operation === 'open')) link.reopen = true;
    else if (operation === 'open') link.reopen = false;
    return { id, reply };
  } catch (error) {
    return { id, error };
  }
}

if (!isMainThread && workerData && workerData.zamrelPort !== undefined) runWorker(workerData);

module.exports = {
  Link, ZamrelError, OPERATIONS, perform, prepare, encode, decode, load, cardTime, defaultDllPath, PROTOTYPES,
  CARDDATA_BUFSIZE, CARDTYPE_BUFSIZE, CARDID_BUFSIZE, LOCKNO_BUFSIZE, TIME_BUFSIZE, VERSION_BUFSIZE, CODEPAGE,
  OK, NO_REPLY, FAILED, UNSUPPORTED, FETCH_OK, FETCH_NO_ANSWER, FETCH_FAILED,
};
