// The installed npm package under the Windows Node.js (64-bit): required by
// its name, a Link given no path loads the package's own x64/Zamrel.dll, and
// a path given is the one loaded: the build's x64 DLL works, the package's
// ia32 one is refused as of the wrong width. Needs no lock service.
// Usage (in the folder the package is installed in):
//   node package_check.js BUILD_X64_DLL LOG
'use strict';
const fs = require('node:fs');
const path = require('node:path');

const [buildDll, logFile] = process.argv.slice(2);
const lines = [];
let failures = 0;
function log(line) {
  lines.push(line);
  fs.writeFileSync(logFile, lines.join('\n') + '\n'); // Wine's console may be lost: log as we go
}
function check(passed, what, detail = '') {
  log(`${passed ? 'ok  ' : 'FAIL'}  ${what}${detail ? `  [${detail}]` : ''}`);
  if (!passed) failures++;
}

async function versionThrough(dllPath) {
  const link = new (require('zamrel').Link)(dllPath);
  try {
    return { dllPath: link.dllPath, reply: await link.version() };
  } catch (error) {
    return { dllPath: link.dllPath, error };
  } finally {
    await link.close();
  }
}

async function main() {
  const zamrel = require('zamrel');
  const installed = path.dirname(require.resolve('zamrel'));
  check(installed === path.resolve('node_modules', 'zamrel'), 'require("zamrel") is the installed package', installed);
  check(process.arch === 'x64', 'Node.js is 64-bit', process.arch);
  const own = path.join(installed, 'x64', 'Zamrel.dll');
  check(zamrel.defaultDllPath() === own, 'defaultDllPath() is the package\'s x64 DLL', zamrel.defaultDllPath());

  const byDefault = await versionThrough(undefined);
  check(byDefault.dllPath === own, 'new Link() loads the package\'s x64 DLL', byDefault.dllPath);
  check(byDefault.reply && byDefault.reply.code === zamrel.OK && byDefault.reply.text === 'Velkor-20250108-5555',
    'version() through it', JSON.stringify(byDefault.reply) || byDefault.error.message);

  const explicit = await versionThrough(buildDll);
  check(explicit.dllPath === buildDll && explicit.reply && explicit.reply.code === zamrel.OK,
    'new Link(path) loads that path', `${explicit.dllPath}: ${JSON.stringify(explicit.reply) || explicit.error.message}`);

  const ia32 = path.join(installed, 'ia32', 'Zamrel.dll');
  const wrongWidth = await versionThrough(ia32);
  check(wrongWidth.error !== undefined && wrongWidth.error.message.includes(`cannot load ${ia32}`),
    'new Link(the ia32 DLL) is refused, naming it', wrongWidth.error ? wrongWidth.error.message : JSON.stringify(wrongWidth.reply));

  log(failures ? 'FAILED' : 'PASSED');
  process.exitCode = failures ? 1 : 0;
}

main().catch((error) => {
  check(false, 'no exception', error.stack);
  process.exitCode = 1;
});
