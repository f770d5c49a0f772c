// The npm package as installed in a program's folder: its manifest (name,
// the kit's version from zamrel.h, main, types, os, cpu, engines, the
// binding's dependencies at the versions the Node test kit pins), its two
// DLLs (those of the build, each of the width its folder names), and the
// dependencies npm installed at the versions of the kit's lock file.
// Usage: node check_installed.js APP ZAMREL_H BUILD NODE_KIT_LOCK
'use strict';
const fs = require('node:fs');
const path = require('node:path');

const [app, header, build, kitLock] = process.argv.slice(2);
let failures = 0;
function check(passed, what, detail = '') {
  console.log(`${passed ? 'ok  ' : 'FAIL'}  ${what}${detail ? `  [${detail}]` : ''}`);
  if (!passed) failures++;
}
const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);
const readJson = (file) => JSON.parse(fs.readFileSync(file, 'utf8'));

const installed = path.join(app, 'node_modules', 'zamrel');
const manifest = readJson(path.join(installed, 'package.json'));
const version = /^#define ZAMREL_VERSION_STRING "(.*)"$/m.exec(fs.readFileSync(header, 'latin1'))[1];
const lock = readJson(kitLock).packages;

check(manifest.name === 'zamrel', 'name', manifest.name);
check(manifest.version === version, 'version is ZAMREL_VERSION_STRING', `${manifest.version}, zamrel.h ${version}`);
for (const field of ['main', 'types']) {
  check(typeof manifest[field] === 'string' && fs.existsSync(path.join(installed, manifest[field])),
    `${field} is a file of the package`, manifest[field]);
}
check(same(manifest.os, ['win32']), 'os', JSON.stringify(manifest.os));
check(same(manifest.cpu, ['x64', 'ia32']), 'cpu', JSON.stringify(manifest.cpu));
check(/^>=\d/.test((manifest.engines || {}).node || ''), 'engines.node', JSON.stringify(manifest.engines));
const pinned = Object.fromEntries(Object.keys(manifest.dependencies || {}).map((name) => [name, lock[''].dependencies[name]]));
check(same(Object.keys(manifest.dependencies || {}).sort(), ['iconv-lite', 'koffi']) && same(manifest.dependencies, pinned),
  'dependencies koffi and iconv-lite, as the Node test kit pins them', JSON.stringify(manifest.dependencies));

// A DLL's width from its PE header: the machine field after "PE\0\0".
function machine(file) {
  const data = fs.readFileSync(file);
  const pe = data.readUInt32LE(0x3c);
  return data.toString('latin1', pe, pe + 4) === 'PE\0\0' ? data.readUInt16LE(pe + 4) : null;
}
for (const [arch, buildArch, expected] of [['x64', 'x64', 0x8664], ['ia32', 'x86', 0x14c]]) {
  const dll = path.join(installed, arch, 'Zamrel.dll');
  const built = path.join(build, buildArch, 'bin', 'Zamrel.dll');
  const present = fs.existsSync(dll);
  check(present && fs.readFileSync(dll).equals(fs.readFileSync(built)), `${arch}/Zamrel.dll is ${built}`);
  check(present && machine(dll) === expected, `${arch}/Zamrel.dll is for machine 0x${expected.toString(16)}`,
    present ? `0x${(machine(dll) || 0).toString(16)}` : 'missing');
}

// What npm installed beside it, and the Windows x64 part of koffi.
for (const name of ['koffi', '@koromix/koffi-win32-x64', 'iconv-lite', 'safer-buffer']) {
  const file = path.join(app, 'node_modules', name, 'package.json');
  const got = fs.existsSync(file) ? readJson(file).version : 'missing';
  const want = (lock[`node_modules/${name}`] || {}).version;
  check(got === want, `installed ${name} ${got}, the kit's lock file ${want}`);
}

console.log(failures ? `${failures} checks FAILED` : 'the installed package: passed');
process.exitCode = failures ? 1 : 0;
