// The npm package's TypeScript declarations against its zamrel.js as loaded
// on Linux Node.js (no DLL: nothing here calls the library): every export is
// declared and every declared value exported, constants with their values,
// functions with as many required arguments; every Link method, accessor and
// field, each operation's arguments (names, optional or not, kinds) and
// whether it gives a text; ZamrelError's fields; the 21 functions of load()
// as PROTOTYPES has them. The declarations must also compile on their own.
// Usage: node check_declarations.js TYPESCRIPT_TOOLS ZAMREL_JS [ZAMREL_D_TS...]
// (TYPESCRIPT_TOOLS: the folder whose node_modules hold typescript and
// @types/node; ZAMREL_D_TS defaults to zamrel.d.ts beside ZAMREL_JS.) Given
// several declaration files, it checks each in turn (the compiler reuses what
// they share, Node's types above all), each one's lines after "### FILE".
'use strict';
const path = require('node:path');

const [tools, jsFile, ...dtsFiles] = process.argv.slice(2).map((file) => path.resolve(file));
if (!dtsFiles.length) dtsFiles.push(path.join(path.dirname(jsFile), 'zamrel.d.ts'));
const ts = require(path.join(tools, 'node_modules', 'typescript'));
const zamrel = require(jsFile);

const problems = [];
const problem = (text) => problems.push(text);

// ---- The declarations, through the compiler --------------------------------

// What the checks below read of the declaration file at hand (load()).
let program, checker, moduleSymbol, declared;
function load(dtsFile) {
  program = ts.createProgram([dtsFile], {
    strict: true, noEmit: true, target: ts.ScriptTarget.ES2022,
    module: ts.ModuleKind.NodeNext, moduleResolution: ts.ModuleResolutionKind.NodeNext,
    typeRoots: [path.join(tools, 'node_modules', '@types')], types: ['node'],
  }, undefined, program);
  for (const diagnostic of ts.getPreEmitDiagnostics(program)) {
    problem(`zamrel.d.ts does not compile: ${ts.flattenDiagnosticMessageText(diagnostic.messageText, ' ')}`);
  }
  checker = program.getTypeChecker();
  moduleSymbol = checker.getSymbolAtLocation(program.getSourceFile(dtsFile));
  declared = new Map(checker.getExportsOfModule(moduleSymbol)
    .filter((symbol) => symbol.flags & ts.SymbolFlags.Value).map((symbol) => [symbol.name, symbol]));
}
const declaredType = (name) => checker.getExportsOfModule(moduleSymbol).find((symbol) => symbol.name === name);
const typeOf = (symbol) => checker.getTypeOfSymbolAtLocation(symbol, symbol.valueDeclaration || symbol.declarations[0]);
const text = (type) => checker.typeToString(type);
const isClass = (value) => typeof value === 'function' && /^class\b/.test(Function.prototype.toString.call(value));

// ---- Exports ------------------------------------------------------------------

function checkExports() {
  for (const name of Object.keys(zamrel)) if (!declared.has(name)) problem(`export ${name}: not declared`);
  for (const name of declared.keys()) if (!(name in zamrel)) problem(`export ${name}: declared, not in zamrel.js`);

  for (const [name, symbol] of declared) {
    if (!(name in zamrel)) continue;
    const value = zamrel[name];
    const type = typeOf(symbol);
    if (typeof value === 'number' || typeof value === 'string') {
      if (!type.isLiteral() || type.value !== value) problem(`${name}: declared ${text(type)}, is ${JSON.stringify(value)}`);
    } else if (isClass(value) !== Boolean(symbol.flags & ts.SymbolFlags.Class)) {
      problem(`${name}: ${isClass(value) ? 'a class' : 'not a class'} in zamrel.js, not so declared`);
    } else if (typeof value === 'function' && !isClass(value)) {
      const signatures = type.getCallSignatures();
      if (signatures.length !== 1) { problem(`${name}: a function, declared with ${signatures.length} signatures`); continue; }
      // A JavaScript function's length counts its arguments before the first
      // one with a default or the rest.
      const required = signatures[0].getParameters().filter((parameter) => {
        const declaration = parameter.valueDeclaration;
        return !declaration.questionToken && !declaration.dotDotDotToken;
      }).length;
      if (required !== value.length) problem(`${name}: ${value.length} required arguments, declared ${required}`);
    }
  }
}

// ---- Link -----------------------------------------------------------------------

// The members a class declares (its own, not Error's): name -> 'method',
// 'accessor' or 'field'.
function declaredMembers(className) {
  const members = new Map();
  for (const [name, member] of declared.get(className).members) {
    if (name === '__constructor') continue;
    members.set(name, member.flags & ts.SymbolFlags.Method ? 'method'
      : member.flags & ts.SymbolFlags.GetAccessor ? 'accessor' : 'field');
  }
  return members;
}

function compareMembers(className, actual) {
  const members = declaredMembers(className);
  for (const [name, kind] of actual) {
    if (!members.has(name)) problem(`${className}.${name}: a ${kind}, not declared`);
    else if (members.get(name) !== kind) problem(`${className}.${name}: a ${kind}, declared a ${members.get(name)}`);
  }
  for (const name of members.keys()) if (!actual.has(name)) problem(`${className}.${name}: declared, not in zamrel.js`);
}

async function checkLink() {
  const { Link, ZamrelError, OPERATIONS, perform } = zamrel;
  const actual = new Map();
  for (const name of Object.getOwnPropertyNames(Link.prototype)) {
    if (name === 'constructor') continue;
    const descriptor = Object.getOwnPropertyDescriptor(Link.prototype, name);
    actual.set(name, descriptor.get ? 'accessor' : 'method');
  }
  // A Link's fields, from one made here. Its worker cannot load the library
  // on Linux and ends; close() waits for that.
  const link = new Link('none.dll');
  for (const name of Object.keys(link)) actual.set(name, 'field');
  await link.close();
  compareMembers('Link', actual);

  const error = new ZamrelError('readCard', { code: 10, text: '' });
  compareMembers('ZamrelError', new Map(Object.keys(error).map((name) => [name, 'field'])));

  // OperationName is the operations of OPERATIONS.
  const names = checker.getDeclaredTypeOfSymbol(declaredType('OperationName'));
  const declaredNames = (names.isUnion() ? names.types : [names]).map((type) => type.value).sort();
  if (declaredNames.join() !== Object.keys(OPERATIONS).sort().join()) {
    problem(`OperationName: declared ${declaredNames.join(' ')}, OPERATIONS has ${Object.keys(OPERATIONS).sort().join(' ')}`);
  }

  // Each operation's method: arguments as its params say, and a Reply (with
  // text) where the operation gives a text, run through stand-in functions.
  const linkType = checker.getDeclaredTypeOfSymbol(declared.get('Link'));
  const standIn = new Proxy({}, { get: () => () => 0 });
  for (const [operation, { params }] of Object.entries(OPERATIONS)) {
    const method = linkType.getProperty(operation);
    if (!method) continue; // reported above
    const [signature, ...more] = typeOf(method).getCallSignatures();
    if (!signature || more.length) { problem(`Link.${operation}: not one signature`); continue; }
    const parameters = signature.getParameters().map((parameter) => {
      const type = text(checker.getNonNullableType(typeOf(parameter)));
      return `${parameter.name}${parameter.valueDeclaration.questionToken ? '?' : ''}: ${type}`;
    });
    const expected = params.map(([name, kind, fallback]) =>
      `${name}${fallback === undefined ? '' : '?'}: ${kind === 'int' ? 'number' : 'string'}`);
    if (parameters.join(', ') !== expected.join(', ')) {
      problem(`Link.${operation}(${parameters.join(', ')}): zamrel.js takes (${expected.join(', ')})`);
    }
    const reply = perform(standIn, operation, ...params.map(([, kind]) => (kind === 'int' ? 1 : '00')));
    const resolved = checker.getAwaitedType(signature.getReturnType());
    const declaredKeys = resolved.getProperties().map((property) => property.name).sort();
    if (declaredKeys.join() !== Object.keys(reply).sort().join()) {
      problem(`Link.${operation}: resolves with ${text(resolved)} {${declaredKeys}}, gives {${Object.keys(reply).sort()}}`);
    }
  }
}

// ---- The library's functions ---------------------------------------------------

function checkFunctions() {
  const functions = checker.getDeclaredTypeOfSymbol(declaredType('Functions'));
  const kinds = { int: 'number', void: 'void', 'const char *': 'InText', 'char *': 'OutText' };
  const prototypes = new Map(zamrel.PROTOTYPES.map((prototype) => {
    const [, result, name, args] = /^(\w+) __stdcall (\w+)\((.*)\)$/.exec(prototype);
    const parameters = args.trim() === '' ? [] : args.split(',').map((arg) => {
      const [, type, argument] = /^\s*(.*?)\s*(\w+)\s*$/.exec(arg);
      return `${argument}: ${kinds[type.replace(/\s*\*/, ' *')]}`;
    });
    return [name, `(${parameters.join(', ')}) => ${kinds[result]}`];
  }));
  for (const [name, expected] of prototypes) {
    const member = functions.getProperty(name);
    const found = member && text(typeOf(member));
    if (found !== expected) problem(`Functions.${name}: declared ${found || 'nothing'}, PROTOTYPES has ${expected}`);
  }
  for (const member of functions.getProperties()) {
    if (!prototypes.has(member.name)) problem(`Functions.${member.name}: declared, not in PROTOTYPES`);
  }
}

async function check(dtsFile) {
  problems.length = 0;
  load(dtsFile);
  checkExports();
  checkFunctions();
  await checkLink();
  for (const text of problems) console.log(`FAIL  ${text}`);
  console.log(problems.length ? `${problems.length} problems in ${dtsFile}`
    : `zamrel.d.ts declares what zamrel.js has: ${Object.keys(zamrel).length} exports, ` +
      `${declaredMembers('Link').size} Link members, ${zamrel.PROTOTYPES.length} library functions`);
  return problems.length === 0;
}

(async () => {
  let allPassed = true;
  for (const dtsFile of dtsFiles) {
    if (dtsFiles.length > 1) console.log(`### ${dtsFile}`);
    allPassed = (await check(dtsFile)) && allPassed;
  }
  process.exitCode = allPassed ? 0 : 1;
})().catch((error) => {
  console.log(`FAIL  ${error.stack}`);
  process.exitCode = 1;
});
