// The Node binding's operations on Linux Node.js, no DLL: each runs through
// a recording stand-in for the library's 21 functions, built from
// include/zamrel.h (names, argument names and kinds, the documented size of
// each output buffer). It checks that every argument lands in its place,
// every output Buffer has exactly the header's size, texts arrive as zero-
// terminated code page 936 bytes, outputs are decoded from code page 936,
// what the library answers becomes a result or a ZamrelError, and refused
// texts never reach the library.
// Usage: node node_operations_test.js ZAMREL_H [ZAMREL_JS]
'use strict';
const fs = require('node:fs');
const path = require('node:path');

const [headerPath, bindingPath = './zamrel.js'] = process.argv.slice(2);
const zamrel = require(path.resolve(bindingPath));

let failures = 0;
function check(passed, what, detail = '') {
  console.log(`${passed ? 'ok  ' : 'FAIL'}  ${what}${detail ? `  [${detail}]` : ''}`);
  if (!passed) failures++;
}

// ---- The interface, from the header --------------------------------------

function readHeader(file) {
  const text = fs.readFileSync(file, 'latin1');
  const sizes = {};
  for (const [, name, value] of text.matchAll(/#define (ZAMREL_\w+_BUFSIZE)\s+(\d+)/g)) sizes[name] = Number(value);
  const functions = {};
  let previousEnd = 0;
  for (const m of text.matchAll(/ZAMREL_API\s+(int|void)\s+ZAMREL_CALL\s+(\w+)\s*\(([^)]*)\)\s*;/g)) {
    // The comment before a prototype documents its outputs: "name: out, ZAMREL_X_BUFSIZE".
    const comment = text.slice(previousEnd, m.index);
    previousEnd = m.index + m[0].length;
    const outSizes = {};
    for (const [, name, constant] of comment.matchAll(/(\w+):\s+out, (ZAMREL_\w+_BUFSIZE)/g)) outSizes[name] = sizes[constant];
    const params = m[3].trim() === 'void' ? [] : m[3].split(',').map((param) => {
      const [, type, name] = /^\s*(.*?)\s*(\w+)\s*$/.exec(param.replace(/\s+/g, ' '));
      const kind = { int: 'int', 'const char *': 'text', 'char *': 'out' }[type.replace(/\s*\*/, ' *')];
      return { name, kind, size: kind === 'out' ? outSizes[name] : undefined };
    });
    functions[m[2]] = params;
  }
  return functions;
}

const FUNCTIONS = readHeader(headerPath);
check(Object.keys(FUNCTIONS).length === 21, 'zamrel.h declares 21 functions', Object.keys(FUNCTIONS).join(' '));
const undocumented = Object.entries(FUNCTIONS).flatMap(([name, params]) =>
  params.filter((p) => !p.kind || (p.kind === 'out' && !p.size)).map((p) => `${name}.${p.name}`));
check(undocumented.length === 0, 'every argument has a kind, every output a documented size', undocumented.join(' '));

// ---- The stand-in -------------------------------------------------------------

// Every function of the header: records its arguments by name, writes the
// answer set for it into its output buffer, returns the answer's code.
function standIn(answers) {
  const calls = [];
  const functions = {};
  for (const [name, params] of Object.entries(FUNCTIONS)) {
    functions[name] = (...args) => {
      const call = { name, args: {}, problems: [] };
      calls.push(call);
      if (args.length !== params.length) call.problems.push(`${args.length} arguments, header ${params.length}`);
      params.forEach((param, i) => {
        const value = args[i];
        if (param.kind === 'int') {
          if (!Number.isInteger(value) || value < -0x80000000 || value > 0x7fffffff) call.problems.push(`${param.name} is not an int: ${value}`);
          call.args[param.name] = value;
        } else if (param.kind === 'text') {
          // A JavaScript string would reach the DLL as UTF-8 (koffi's choice).
          if (!(value instanceof Uint8Array)) {
            call.problems.push(`${param.name} is not bytes but ${typeof value}`);
          } else if (value.indexOf(0) !== value.length - 1) {
            call.problems.push(`${param.name} is not one zero-terminated text: ${Buffer.from(value).toString('hex')}`);
          }
          call.args[param.name] = value instanceof Uint8Array ? Buffer.from(value.subarray(0, value.indexOf(0))) : value;
        } else {
          if (!(value instanceof Uint8Array)) call.problems.push(`${param.name} is not a buffer`);
          else if (value.length !== param.size) call.problems.push(`${param.name} is ${value.length} bytes, header ${param.size}`);
          call.args[param.name] = value;
        }
      });
      const answer = answers[name] || { code: 0 };
      const out = params.find((p) => p.kind === 'out');
      if (out && answer.out && args[params.indexOf(out)] instanceof Uint8Array) {
        Buffer.from([...answer.out, 0]).copy(args[params.indexOf(out)]);
      }
      return answer.code;
    };
  }
  return { functions, calls };
}

// ---- Every operation, through the stand-in -----------------------------------

const ascii = (text) => Buffer.from(text, 'latin1');
const hex = (digits) => Buffer.from(digits, 'hex');
const GUEST_CARD = '5515' + '0000' + '00000000' + '0A0201' + '0000000000' + '3012161200' + '0000';
const BLANK = 'C9' + 'F'.repeat(42);

// sent: arguments the function must receive (texts as bytes); answer: what it
// returns and writes; result: what the operation gives, or fails: the code
// of the ZamrelError it throws.
const CASES = [
  { operation: 'open', args: [], calls: 'initializeUSB', answer: { code: 0 }, result: { code: 0 } },
  { operation: 'open', args: [], calls: 'initializeUSB', answer: { code: 1 }, result: { code: 1 } },
  { operation: 'buzzer', args: [], calls: 'Buzzer', sent: { beep: 50 }, answer: { code: 0 }, result: { code: 0 } },
  { operation: 'buzzer', args: [7], calls: 'Buzzer', sent: { beep: 7 }, answer: { code: 0 }, result: { code: 0 } },
  { operation: 'readCard', args: [], calls: 'ReadCard', answer: { code: 0, out: ascii(GUEST_CARD) },
    result: { code: 0, text: GUEST_CARD } },
  { operation: 'readCard', args: [], calls: 'ReadCard', answer: { code: 1, out: ascii(BLANK) }, result: { code: 1, text: BLANK } },
  { operation: 'issueGuestCard', args: ['01020A', '3012161200', 3], calls: 'GuestCard',
    sent: { cardNo: 0, dai: 3, eTime: ascii('3012161200'), lockNo: ascii('01020A') },
    answer: { code: 0, out: ascii(GUEST_CARD) }, result: { code: 0, text: GUEST_CARD } },
  // A status of the lock service (4: bad lock number) is a result.
  { operation: 'issueGuestCard', args: ['0102FF', '3012161200'], calls: 'GuestCard',
    sent: { dai: 1, eTime: ascii('3012161200'), lockNo: ascii('0102FF') },
    answer: { code: 4, out: ascii(BLANK) }, result: { code: 4, text: BLANK } },
  { operation: 'eraseCard', args: [], calls: 'CardErase', answer: { code: 3, out: ascii(BLANK) }, result: { code: 3, text: BLANK } },
  { operation: 'readCardId', args: [], calls: 'ReadCardID_T5557', answer: { code: 0, out: ascii('5A3C91E2') },
    result: { code: 0, text: '5A3C91E2' } },
  // 中文 is D6D0 CEC4 in code page 936 (UTF-8 would be E4B8AD E69687);
  // 宾客卡 is B1F6 BFCD BFA8.
  { operation: 'cardType', args: ['5515中文'], calls: 'GetCardTypeByCardDataStr', sent: { cardHexStr: hex('35353135d6d0cec4') },
    answer: { code: 0, out: hex('3620b1f6bfcdbfa8') }, result: { code: 0, text: '6 宾客卡' } },
  { operation: 'cardType', args: ['F'.repeat(128)], calls: 'GetCardTypeByCardDataStr', sent: { cardHexStr: ascii('F'.repeat(128)) },
    answer: { code: 0, out: ascii('F blank card') }, result: { code: 0, text: 'F blank card' } },
  { operation: 'lockNumber', args: [GUEST_CARD], calls: 'GetGuestLockNoByCardDataStr', sent: { cardHexStr: ascii(GUEST_CARD) },
    answer: { code: 0, out: ascii('01020A') }, result: { code: 0, text: '01020A' } },
  // The decoders read "|" and the like as any other character.
  { operation: 'lockNumber', args: ['55|5'], calls: 'GetGuestLockNoByCardDataStr', sent: { cardHexStr: ascii('55|5') },
    answer: { code: 10 }, fails: 10 },
  { operation: 'checkOutTime', args: [GUEST_CARD], calls: 'GetGuestETimeByCardDataStr', sent: { cardHexStr: ascii(GUEST_CARD) },
    answer: { code: 0, out: ascii('3012161200') }, result: { code: 0, text: '3012161200' } },
  { operation: 'version', args: [], calls: 'GetDLLVersion', answer: { code: 0, out: ascii('Velkor-20250108-5555') },
    result: { code: 0, text: 'Velkor-20250108-5555' } },
  // 10 is the library failing: a ZamrelError carrying what it wrote.
  { operation: 'readCard', args: [], calls: 'ReadCard', answer: { code: 10, out: ascii('5515X') }, fails: 10, text: '5515X' },
];

function sameArgument(actual, expected) {
  return Buffer.isBuffer(expected) ? Buffer.isBuffer(actual) && actual.equals(expected) : actual === expected;
}

function show(value) {
  if (!Buffer.isBuffer(value)) return JSON.stringify(value);
  return value.length > 24 ? `<${value.subarray(0, 12).toString('hex')}... ${value.length} bytes>` : `<${value.toString('hex')}>`;
}

function showArgs(args) {
  return args.map((a) => String(JSON.stringify(a)).slice(0, 24)).join(', ');
}

// One line per case: what it checked, and every difference found.
for (const c of CASES) {
  const { functions, calls } = standIn({ [c.calls]: c.answer });
  const before = zamrel.cardTime(new Date());
  let result;
  let error;
  try {
    result = zamrel.perform(functions, c.operation, ...c.args);
  } catch (e) {
    error = e;
  }
  const after = zamrel.cardTime(new Date());
  const problems = [];
  const names = calls.map((call) => call.name).join(' ');
  if (names !== c.calls) problems.push(`called ${names || 'nothing'}`);
  const call = calls[0] || { args: {}, problems: [] };
  problems.push(...call.problems);
  const sent = Object.entries(c.sent || {});
  for (const [name, expected] of sent) {
    if (!sameArgument(call.args[name], expected)) problems.push(`${name} ${show(call.args[name])}, not ${show(expected)}`);
  }
  if (c.calls === 'GuestCard') {
    const issued = Buffer.isBuffer(call.args.issueTime) ? call.args.issueTime.toString('latin1') : call.args.issueTime;
    if (!(/^\d{10}$/.test(issued) && issued >= before && issued <= after)) problems.push(`issueTime ${issued}, not now`);
  }
  let gives;
  if (c.fails !== undefined) {
    gives = `throws ZamrelError ${c.fails}`;
    if (!(error instanceof zamrel.ZamrelError && error.code === c.fails && (c.text === undefined || error.text === c.text))) {
      problems.push(error ? `threw ${error.name} ${error.code} ${JSON.stringify(error.text)}: ${error.message}` : `gave ${JSON.stringify(result)}`);
    }
  } else {
    gives = `gives ${JSON.stringify(c.result)}`;
    if (error || JSON.stringify(result) !== JSON.stringify(c.result)) problems.push(error ? `threw ${error.stack}` : `gave ${JSON.stringify(result)}`);
  }
  const shown = sent.map(([name, value]) => `${name}=${show(value)}`).join(' ');
  check(problems.length === 0, `${c.operation}(${showArgs(c.args)}) -> ${c.calls}(${shown}) answering ${c.answer.code}: ${gives}`,
    problems.join('; '));
}

const untested = Object.keys(zamrel.OPERATIONS).filter((op) => !CASES.some((c) => c.operation === op));
check(untested.length === 0, 'every operation of a Link is called here', untested.join(' '));

// ---- Arguments refused before the library is called ---------------------------

const REFUSED = [
  ['issueGuestCard', ['01|20A', '3012161200'], RangeError, 'lockNo'],
  ['issueGuestCard', ['01020A', '30121612\r0'], RangeError, 'checkOut'],
  ['issueGuestCard', ['01020A', 3012161200], TypeError, 'checkOut'],
  ['issueGuestCard', ['한국', '3012161200'], RangeError, 'lockNo'], // no Hangul in code page 936
  ['issueGuestCard', ['01020A', '3012161200', 2 ** 31], RangeError, 'generation'],
  ['cardType', ['F'.repeat(129)], RangeError, 'cardData'],
  ['cardType', ['中'.repeat(65)], RangeError, 'cardData'], // 65 characters, 130 bytes
  ['cardType', ['\u{1F600}'], RangeError, 'cardData'],
  ['lockNumber', ['5515\0' + '0'.repeat(30)], RangeError, 'cardData'],
  ['lockNumber', [undefined], TypeError, 'cardData'],
  ['buzzer', ['50'], TypeError, 'beep'],
];
for (const [operation, args, Type, argument] of REFUSED) {
  const { functions, calls } = standIn({});
  let error;
  try {
    zamrel.perform(functions, operation, ...args);
  } catch (e) {
    error = e;
  }
  check(error instanceof Type && error.argument === argument && error.message.includes(argument) && calls.length === 0,
    `${operation}(${showArgs(args)}) throws ${Type.name} naming ${argument}, calls nothing`,
    error ? `${error.name}: ${error.message}` : `no error; called ${calls.map((c) => c.name).join(' ')}`);
}

console.log(failures ? `node operations: FAILED (${failures})` : 'node operations: passed');
process.exitCode = failures ? 1 : 0;
