// Issues a guest card for lock 01020A and reads it back. Start the lock
// service (or locksim.exe) first.
'use strict';
const { Link, OK } = require('zamrel');

async function main() {
  // One Link for the program's life: the package's DLL of Node's width, or
  // new Link('C:\\path\\to\\Zamrel.dll').
  const link = new Link();
  try {
    const open = await link.open(); // about 1 s; code 1 after about 6 s without a lock service
    if (open.code !== OK) throw new Error(`No lock service (${open.code})`);
    const issued = await link.issueGuestCard('01020A', '2712161200');
    const read = await link.readCard(); // { code, text }
    console.log('GuestCard', issued.code, 'ReadCard', read.code, read.text);
    if (issued.code !== OK || read.code !== OK) throw new Error('the lock service refused');
    // The decoders need no lock service.
    console.log('Lock number', (await link.lockNumber(read.text)).text,
      'check-out', (await link.checkOutTime(read.text)).text);
  } finally {
    await link.close();
  }
}

main().catch((error) => {
  console.log('Failed:', error.message);
  process.exitCode = 1;
});
