// Zamrel.dll for Node.js on Windows, through koffi (npm install koffi).
//
// Load the DLL of Node's width: 64-bit Node needs dist/x64/Zamrel.dll.
//
// The library's link belongs to the thread that opened it, and a card call
// blocks its thread for up to about 3 s. So a Link owns one worker thread:
// every call runs there, in the order made, while the main thread's event
// loop goes on; each method returns a Promise. (koffi's own async calls run
// on a thread pool and would break the link's one-thread rule.)
//
//   const { Link } = require('./zamrel');
//   const link = new Link('C:\\hotel\\Zamrel.dll');
//   await link.open();
//   const { code, text } = await link.readCard();
//   link.close();
'use strict';

const { Worker, isMainThread, parentPort, workerData } = require('node:worker_threads');

// Output buffer sizes, terminating zero included.
const CARDDATA_BUFSIZE = 129;
const CARDTYPE_BUFSIZE = 33;
const CARDID_BUFSIZE = 17;
const LOCKNO_BUFSIZE = 7;
const TIME_BUFSIZE = 11;
const VERSION_BUFSIZE = 21;

const CODEPAGE = 936;

// Results.
const OK = 0;
const NO_REPLY = 1;
const FAILED = 10;
const UNSUPPORTED = -1;
const FETCH_OK = 0;
const FETCH_NO_ANSWER = -1;
const FETCH_FAILED = -2;

// The 21 functions as zamrel.h declares them, in koffi's C syntax. Input
// texts are JavaScript strings (ASCII); outputs are Buffers of the sizes above.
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
  const end = buffer.indexOf(0);
  return new TextDecoder('gbk').decode(buffer.subarray(0, end < 0 ? buffer.length : end));
}

function twoDigits(n) {
  return String(n).padStart(2, '0');
}

// "YYMMDDHHMM" of a date, as GuestCard takes times.
function cardTime(date) {
  return twoDigits(date.getFullYear() % 100) + twoDigits(date.getMonth() + 1) + twoDigits(date.getDate()) +
    twoDigits(date.getHours()) + twoDigits(date.getMinutes());
}

// The calls a Link offers: each runs on the worker and gives { code, text }.
const OPERATIONS = {
  open: (f) => ({ code: f.initializeUSB(1) }),
  buzzer: (f, beep = 50) => ({ code: f.Buzzer(1, beep) }),
  readCard: (f) => withBuffer(CARDDATA_BUFSIZE, (b) => f.ReadCard(1, b)),
  issueGuestCard: (f, lockNo, checkOut, generation = 1) =>
    withBuffer(CARDDATA_BUFSIZE, (b) => f.GuestCard(1, 0, 0, generation, 0, 0, cardTime(new Date()), checkOut, lockNo, b)),
  eraseCard: (f) => withBuffer(CARDDATA_BUFSIZE, (b) => f.CardErase(1, 0, b)),
  readCardId: (f) => withBuffer(CARDID_BUFSIZE, (b) => f.ReadCardID_T5557(1, b)),
  cardType: (f, cardData) => withBuffer(CARDTYPE_BUFSIZE, (b) => f.GetCardTypeByCardDataStr(cardData, b)),
  lockNumber: (f, cardData) => withBuffer(LOCKNO_BUFSIZE, (b) => f.GetGuestLockNoByCardDataStr(0, cardData, b)),
  checkOutTime: (f, cardData) => withBuffer(TIME_BUFSIZE, (b) => f.GetGuestETimeByCardDataStr(0, cardData, b)),
  version: (f) => withBuffer(VERSION_BUFSIZE, (b) => f.GetDLLVersion(b)),
};

function withBuffer(size, call) {
  const buffer = Buffer.alloc(size);
  const code = call(buffer);
  return { code, text: decode(buffer) };
}

// The link to the lock service, on a worker thread of its own. Make one per
// process and keep it: the library's connection lives as long as the
// process; close() only ends the worker.
class Link {
  constructor(dllPath = 'Zamrel.dll') {
    this.worker = new Worker(__filename, { workerData: { dllPath } });
    this.pending = new Map();
    this.nextId = 1;
    this.worker.on('message', ({ id, reply, error }) => {
      const call = this.pending.get(id);
      this.pending.delete(id);
      if (this.pending.size === 0) this.worker.unref();
      if (error) call.reject(new Error(error));
      else call.resolve(reply);
    });
    this.worker.on('error', (error) => {
      for (const call of this.pending.values()) call.reject(error);
      this.pending.clear();
    });
    this.worker.unref(); // an idle link does not keep the process alive
  }

  close() {
    return this.worker.terminate();
  }

  call(operation, ...args) {
    return new Promise((resolve, reject) => {
      const id = this.nextId++;
      this.pending.set(id, { resolve, reject });
      this.worker.ref();
      this.worker.postMessage({ id, operation, args });
    });
  }
}

for (const operation of Object.keys(OPERATIONS)) {
  Link.prototype[operation] = function (...args) {
    return this.call(operation, ...args);
  };
}

// The worker: loads the DLL, runs each request as it comes, and dispatches
// the thread's window messages between requests (the link's socket
// notifications arrive as messages).
function runWorker() {
  let functions;
  let loadError;
  try {
    functions = load(workerData.dllPath);
  } catch (error) {
    loadError = String(error);
  }
  const dispatch = windowMessageDispatcher();
  const timer = setInterval(dispatch, 20);
  parentPort.on('message', ({ id, operation, args }) => {
    if (loadError) return parentPort.postMessage({ id, error: loadError });
    try {
      parentPort.postMessage({ id, reply: OPERATIONS[operation](functions, ...args) });
    } catch (error) {
      parentPort.postMessage({ id, error: String(error) });
    }
    dispatch();
  });
  parentPort.on('close', () => clearInterval(timer));
}

function windowMessageDispatcher() {
  const koffi = require('koffi');
  const user32 = koffi.load('user32.dll');
  const peek = user32.func('int __stdcall PeekMessageW(uint8_t *msg, void *hwnd, uint32_t min, uint32_t max, uint32_t remove)');
  const translate = user32.func('int __stdcall TranslateMessage(uint8_t *msg)');
  const dispatch = user32.func('intptr_t __stdcall DispatchMessageW(uint8_t *msg)');
  const msg = Buffer.alloc(64); // MSG is 48 bytes on x64
  return () => {
    while (peek(msg, null, 0, 0, 1 /* PM_REMOVE */)) {
      translate(msg);
      dispatch(msg);
    }
  };
}

if (!isMainThread && workerData && workerData.dllPath !== undefined) runWorker();

module.exports = {
  Link, load, decode, cardTime, PROTOTYPES,
  CARDDATA_BUFSIZE, CARDTYPE_BUFSIZE, CARDID_BUFSIZE, LOCKNO_BUFSIZE, TIME_BUFSIZE, VERSION_BUFSIZE, CODEPAGE,
  OK, NO_REPLY, FAILED, UNSUPPORTED, FETCH_OK, FETCH_NO_ANSWER, FETCH_FAILED,
};
