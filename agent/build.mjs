// Bundles the agent for zamrel-agent.exe (run with Node.js on the build
// machine, by scripts/pack-agent.sh):
//   OUT/agent.js         the agent and everything it uses, one CommonJS file: the SEA's main script
//   OUT/link-worker.js   the binding alone, for its link thread (see src/sea-worker-threads.js)
//   OUT/sea-config.json  what Node.js makes the SEA blob from
//   OUT/THIRD-PARTY-LICENSES.txt  the licenses of the npm packages bundled
// Usage: node agent/build.mjs OUT NODE_MODULES
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const [out, nodeModules] = process.argv.slice(2).map((p) => path.resolve(p));
if (!out || !nodeModules) {
  console.error('usage: node agent/build.mjs OUT NODE_MODULES');
  process.exit(2);
}
// esbuild is installed with the agent's packages, outside the sources.
const esbuild = createRequire(path.join(nodeModules, 'build.cjs'))('esbuild');
const binding = path.resolve(here, '../bindings/node/zamrel.js');

// koffi's native part is koffi.node beside the executable; koffi looks for
// the other platforms' parts too, which never load on Windows x64.
// Inside the agent, the binding's Worker must start from the bundled
// binding (src/sea-worker-threads.js).
const seaPlugin = (redirectWorker) => ({
  name: 'zamrel-sea',
  setup(build) {
    build.onResolve({ filter: /^@koromix\/koffi-/ }, (args) => (args.path === '@koromix/koffi-win32-x64'
      ? { path: path.join(here, 'src/koffi-native.js') }
      : { path: args.path, external: true }));
    if (redirectWorker) {
      build.onResolve({ filter: /^node:worker_threads$/ }, (args) => (args.importer === binding
        ? { path: path.join(here, 'src/sea-worker-threads.js') }
        : undefined));
    }
  },
});

const common = {
  // Paths in the bundle's comments are relative to the project: the same bytes from any folder.
  absWorkingDir: path.resolve(here, '..'),
  bundle: true, platform: 'node', format: 'cjs', target: 'node22', nodePaths: [nodeModules],
  legalComments: 'none', logLevel: 'warning', metafile: true,
};
const main = await esbuild.build({
  ...common, entryPoints: [path.join(here, 'src/main.js')], outfile: path.join(out, 'agent.js'), plugins: [seaPlugin(true)],
});
// On the link thread the script runs as an eval'd script, whose __filename
// is no path: koffi needs one to find its native part.
const worker = await esbuild.build({
  ...common, entryPoints: [binding], outfile: path.join(out, 'link-worker.js'), plugins: [seaPlugin(false)],
  define: { __filename: 'process.execPath' },
});

// Every file of the worker bundle is in the main one too; both must be
// checked: the binding must have been redirected exactly where it starts
// its Worker.
const inputs = Object.keys(main.metafile.inputs);
if (!inputs.some((p) => p.endsWith('src/sea-worker-threads.js'))) {
  throw new Error('the binding did not take node:worker_threads from src/sea-worker-threads.js');
}
if (!fs.readFileSync(binding, 'utf8').includes('new Worker(__filename')) {
  throw new Error('bindings/node/zamrel.js no longer starts its worker with new Worker(__filename): see src/sea-worker-threads.js');
}

fs.writeFileSync(path.join(out, 'sea-config.json'), JSON.stringify({
  main: 'agent.js',
  output: 'agent.blob',
  disableExperimentalSEAWarning: true,
  useSnapshot: false,
  useCodeCache: false,
  assets: { 'link-worker.js': 'link-worker.js' },
}, null, 2) + '\n');

// The license of each npm package bundled, from its folder.
const packages = new Map();
for (const input of [...inputs, ...Object.keys(worker.metafile.inputs)]) {
  const match = /^(.*node_modules\/((?:@[^/]+\/)?[^/]+))\//.exec(input);
  if (!match || packages.has(match[2])) continue;
  const dir = path.resolve(match[1]);
  const { version, license } = JSON.parse(fs.readFileSync(path.join(dir, 'package.json'), 'utf8'));
  const file = fs.readdirSync(dir).find((f) => /^(licen[cs]e|copying)(\.|$)/i.test(f));
  packages.set(match[2], { version, license, text: file ? fs.readFileSync(path.join(dir, file), 'utf8').trim() : '(no license file in the package)' });
}
const notices = [...packages].sort(([a], [b]) => a.localeCompare(b)).map(([name, p]) =>
  `${'='.repeat(72)}\n${name} ${p.version} (${p.license})\n${'='.repeat(72)}\n${p.text}\n`);
fs.writeFileSync(path.join(out, 'THIRD-PARTY-LICENSES.txt'),
  'zamrel-agent.exe holds Node.js (the executable it is made from, under the MIT license with the notices of\n' +
  'the libraries Node.js itself bundles) and these npm packages, bundled into its script:\n\n' + notices.join('\n'));
console.log(`agent: bundled ${inputs.length} files (${packages.size} npm packages) into ${path.join(out, 'agent.js')}`);
