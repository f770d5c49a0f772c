// Open the link, issue a guest card, read it back, decode it, erase it.
// With locksim.exe running:  node sample.js [path\to\Zamrel.dll]
// Without a path it loads the npm package's DLL of Node's width, or with the
// kit's loose files (after npm install koffi iconv-lite) Zamrel.dll from
// Windows' search path. A call resolves with { code, text }
// for what the lock service answers; it rejects on a library failure (10),
// a refused argument, or a closed Link (see zamrel.js).
'use strict';
const zamrel = require('./zamrel');

async function main(dllPath) {
  const link = new zamrel.Link(dllPath);
  try {
    console.log('Zamrel.dll:', link.dllPath, 'version', (await link.version()).text);
    const open = await link.open();
    if (open.code !== zamrel.OK) {
      console.log('The lock service did not answer:', open.code);
      return 1;
    }
    const tomorrow = new Date(Date.now() + 24 * 3600 * 1000);
    const checkOut = zamrel.cardTime(tomorrow).slice(0, 6) + '1200';
    const issued = await link.issueGuestCard('01020A', checkOut);
    console.log('GuestCard:', issued.code, issued.text);
    const read = await link.readCard();
    console.log('ReadCard:', read.code, read.text);
    if (issued.code !== zamrel.OK || read.code !== zamrel.OK) return 1;
    console.log('Lock number:', (await link.lockNumber(read.text)).text);
    console.log('Check-out:  ', (await link.checkOutTime(read.text)).text);
    console.log('Card type:  ', (await link.cardType(read.text)).text);
    const erased = await link.eraseCard();
    console.log('CardErase:', erased.code, erased.text);
    return erased.code === zamrel.OK ? 0 : 1;
  } finally {
    await link.close();
  }
}

main(process.argv[2]).then((code) => { process.exitCode = code; }, (error) => {
  console.log('Failed:', error.message);
  process.exitCode = 1;
});
