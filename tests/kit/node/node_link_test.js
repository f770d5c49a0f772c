// The Node binding's Link under Windows Node.js, against the simulator, which
// answers every request only after a delay (run_node_tests.sh starts it).
// Calls made together from the main thread must each get their own reply, in
// the order made, while the main thread's event loop keeps running.
// Usage: node node_link_test.js ZAMREL_DLL REPLY_DELAY_MS LOG
'use strict';
const fs = require('node:fs');
const zamrel = require('./zamrel');

const [dllPath, delayText, logPath] = process.argv.slice(2);
const replyDelayMs = Number(delayText);
const lines = [];
let failures = 0;

function check(passed, what, detail) {
  lines.push(`${passed ? 'ok  ' : 'FAIL'}  ${what}  [${detail}]`);
  if (!passed) failures++;
}

async function main() {
  const link = new zamrel.Link(dllPath);
  check((await link.open()).code === zamrel.OK, 'open', 'initializeUSB');

  // Blocking calls would each have their reply before the calls were all
  // made: their promises would then resolve before the event loop turned at
  // all, and the timer would show no tick at any reply. Calls that do not
  // block get their replies one by one, each at least a delay after the one
  // before, in turns of the event loop, where the timer runs too.
  let ticks = 0;
  const timer = setInterval(() => ticks++, 20);
  const started = Date.now();
  const order = [];
  const ticksAtReply = [];
  const calls = [
    link.issueGuestCard('01020A', '3012161200', 3),
    link.readCard(),
    link.readCardId(),
    link.cardType('C9FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF'),
    link.buzzer(50),
    link.version(),
  ].map((promise, index) => promise.then((reply) => { order.push(index); ticksAtReply.push(ticks); return reply; }));
  const [issued, read, cardId, cardType, beep, version] = await Promise.all(calls);
  const waitedMs = Date.now() - started;
  clearInterval(timer);

  check(issued.code === 0 && issued.text.startsWith('5521'), 'GuestCard: the card written', `${issued.code} ${issued.text}`);
  check(read.code === 0 && read.text.startsWith('5515') && read.text.slice(16, 22) === '0A0201',
        'ReadCard: that card, lock 01020A', `${read.code} ${read.text}`);
  check(cardId.code === 0 && cardId.text === '5A3C91E2', 'ReadCardID_T5557: the chip serial', `${cardId.code} ${cardId.text}`);
  check(cardType.code === 0 && cardType.text.startsWith('F'), 'GetCardTypeByCardDataStr: blank card', `${cardType.code} ${cardType.text}`);
  check(beep.code === 0 && beep.text === undefined, 'Buzzer', `${beep.code}`);
  check(version.text === 'Velkor-20250108-5555', 'GetDLLVersion', version.text);
  check(order.join() === '0,1,2,3,4,5', 'replies in the order of the calls', order.join());
  // Five requests, each answered after the delay, one after the other.
  check(waitedMs >= 5 * replyDelayMs, `the calls took at least 5 x ${replyDelayMs} ms`, `${waitedMs} ms`);
  check(ticksAtReply[ticksAtReply.length - 1] > 0, 'the event loop ran while the calls waited',
        `ticks of a 20 ms timer at each reply: ${ticksAtReply.join(', ')}`);

  const lockNo = await link.lockNumber(read.text);
  check(lockNo.code === 0 && lockNo.text === '01020A', 'GetGuestLockNoByCardDataStr', lockNo.text);
  const checkOut = await link.checkOutTime(read.text);
  check(checkOut.code === 0 && checkOut.text === '3012161200', 'GetGuestETimeByCardDataStr', checkOut.text);
  const erased = await link.eraseCard();
  check(erased.code === 0 && erased.text.slice(24, 32) === 'FFFFFFFF', 'CardErase: a blank card', `${erased.code} ${erased.text}`);
  await link.close();
}

main()
  .catch((error) => check(false, 'no exception', error.stack))
  .finally(() => {
    lines.push(failures ? 'FAILED' : 'PASSED');
    fs.writeFileSync(logPath, lines.join('\n') + '\n');
    process.exitCode = failures ? 1 : 0;
  });
