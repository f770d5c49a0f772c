// The npm package as its own ecosystem's checkers judge it, on the packed
// tarball and offline (the checkers pinned in tests/kit/package-checkers,
// installed by set-up):
//   publint  every message counts, suggestions too (its command line fails
//            on errors only);
//   attw     arethetypeswrong, the strict profile: the types as TypeScript
//            resolves them under node10, node16 (from CommonJS and from ES
//            modules) and bundlers; no @types package looked up.
// Prints "ok" or "FAIL" and the checkers' words for each; exits 1 on a FAIL.
// Usage: node lint_package.mjs CHECKERS TARBALL
import { spawnSync } from 'node:child_process';
import { createRequire } from 'node:module';
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const [checkers, tarball] = process.argv.slice(2);
if (!checkers || !tarball) {
  console.error('usage: node lint_package.mjs CHECKERS TARBALL');
  process.exit(2);
}
const resolve = createRequire(path.join(path.resolve(checkers), 'package.json')).resolve;
let failed = false;

const { publint } = await import(pathToFileURL(resolve('publint')));
const { formatMessage } = await import(pathToFileURL(resolve('publint/utils')));
const data = fs.readFileSync(tarball);
const tarballBuffer = data.buffer.slice(data.byteOffset, data.byteOffset + data.byteLength);
const { messages, pkg } = await publint({ pack: { tarball: tarballBuffer }, level: 'suggestion', strict: true });
if (messages.length === 0) {
  console.log(`ok   publint ${pkg.name}@${pkg.version}: no errors, warnings or suggestions`);
} else {
  failed = true;
  console.log(`FAIL publint ${pkg.name}@${pkg.version}: ${messages.length} message(s)`);
  for (const message of messages) console.log(`  ${message.type} ${message.code}: ${formatMessage(message, pkg, { color: false })}`);
}

const attw = resolve('@arethetypeswrong/cli/package.json').replace(/package\.json$/, 'dist/index.js');
const run = spawnSync(process.execPath, [attw, path.resolve(tarball), '--profile', 'strict', '--no-definitely-typed',
                                         '--format', 'ascii', '--no-color', '--no-emoji'],
                      { encoding: 'utf8', cwd: path.dirname(path.resolve(tarball)), env: { ...process.env, FORCE_COLOR: '0' } });
const said = `${run.stdout}${run.stderr}`.trim();
if (run.status === 0 && /No problems found/.test(said)) {
  console.log('ok   attw (strict profile): no problems found');
} else {
  failed = true;
  console.log(`FAIL attw (strict profile), exit ${run.status}:`);
}
console.log(said.split('\n').map((line) => `  ${line}`).join('\n'));
process.exit(failed ? 1 : 0);
