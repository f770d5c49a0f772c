// The agent's bearer token: made at first start, kept in a file only the
// user can read, compared in constant time.
'use strict';

const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');

// 32 random bytes in base64url: 43 characters.
const TOKEN_PATTERN = /^[A-Za-z0-9_-]{43}$/;

function defaultTokenFile() {
  const base = process.env.LOCALAPPDATA;
  if (!base) throw new Error('LOCALAPPDATA is not set: name the token file with --token-file');
  return path.join(base, 'Zamrel', 'agent-token');
}

// The token in the file, made first when there is none.
function loadOrMakeToken(file) {
  if (fs.existsSync(file)) return readToken(file);
  fs.mkdirSync(path.dirname(file), { recursive: true });
  const token = crypto.randomBytes(32).toString('base64url');
  createPrivateFile(file);
  fs.writeFileSync(file, token + '\n');
  return token;
}

function readToken(file) {
  const token = fs.readFileSync(file, 'latin1').trim();
  if (!TOKEN_PATTERN.test(token)) {
    throw new Error(`${file} does not hold an agent token; delete it and start the agent again to make a new one`);
  }
  return token;
}

// An empty file that only the current user can open. On Windows the file is
// made with a protected access list that grants the user alone full access
// (nothing inherited from the folder), so it is never readable by others,
// not even for a moment; elsewhere with mode 0600.
function createPrivateFile(file) {
  if (process.platform !== 'win32') {
    fs.closeSync(fs.openSync(file, 'wx', 0o600));
    return;
  }
  const w = windowsSecurity();
  const sddl = `D:P(A;;FA;;;${w.currentUserSid()})`;
  const descriptor = [null];
  if (!w.ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, 1, descriptor, null)) {
    throw new Error(`cannot make the token file's access list ${sddl} (error ${w.GetLastError()})`);
  }
  try {
    const attributes = { nLength: w.koffi.sizeof(w.SecurityAttributes), lpSecurityDescriptor: descriptor[0], bInheritHandle: 0 };
    const GENERIC_WRITE = 0x40000000, CREATE_NEW = 1, FILE_ATTRIBUTE_NORMAL = 0x80;
    const handle = w.CreateFileW(file, GENERIC_WRITE, 0, attributes, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, null);
    if (w.koffi.address(handle) === 0xffffffffffffffffn) {
      throw new Error(`cannot create ${file} (error ${w.GetLastError()})`);
    }
    w.CloseHandle(handle);
  } finally {
    w.LocalFree(descriptor[0]);
  }
}

// The file's access list as SDDL text (Windows only), to show what was set.
function describeAccess(file) {
  const w = windowsSecurity();
  const SE_FILE_OBJECT = 1, DACL_SECURITY_INFORMATION = 4;
  const descriptor = [null];
  const error = w.GetNamedSecurityInfoW(file, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, null, null, null, null, descriptor);
  if (error !== 0) throw new Error(`cannot read the access list of ${file} (error ${error})`);
  try {
    const text = [null];
    if (!w.ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor[0], 1, DACL_SECURITY_INFORMATION, text, null)) {
      throw new Error(`cannot show the access list of ${file} (error ${w.GetLastError()})`);
    }
    return text[0];
  } finally {
    w.LocalFree(descriptor[0]);
  }
}

let security = null;
function windowsSecurity() {
  if (security) return security;
  const koffi = require('koffi');
  const kernel32 = koffi.load('kernel32.dll');
  const advapi32 = koffi.load('advapi32.dll');
  const LocalFree = kernel32.func('void * __stdcall LocalFree(void *memory)');
  // Texts the system allocates with LocalAlloc, freed once read.
  const LocalText = koffi.disposable('ZamrelAgentLocalText', 'str16', (pointer) => LocalFree(pointer));
  const SecurityAttributes = koffi.struct('ZamrelAgentSecurityAttributes', {
    nLength: 'uint32_t', lpSecurityDescriptor: 'void *', bInheritHandle: 'int',
  });
  const w = {
    koffi, SecurityAttributes, LocalFree,
    GetLastError: kernel32.func('uint32_t __stdcall GetLastError()'),
    GetCurrentProcess: kernel32.func('void * __stdcall GetCurrentProcess()'),
    CloseHandle: kernel32.func('int __stdcall CloseHandle(void *handle)'),
    CreateFileW: kernel32.func('void * __stdcall CreateFileW(const char16_t *name, uint32_t access, uint32_t share, ' +
      'ZamrelAgentSecurityAttributes *attributes, uint32_t disposition, uint32_t flags, void *template)'),
    OpenProcessToken: advapi32.func('int __stdcall OpenProcessToken(void *process, uint32_t access, _Out_ void **token)'),
    GetTokenInformation: advapi32.func('int __stdcall GetTokenInformation(void *token, int kind, void *info, uint32_t size, _Out_ uint32_t *needed)'),
    ConvertSidToStringSidW: advapi32.func('int __stdcall ConvertSidToStringSidW(void *sid, _Out_ ZamrelAgentLocalText *text)'),
    ConvertStringSecurityDescriptorToSecurityDescriptorW: advapi32.func('int __stdcall ConvertStringSecurityDescriptorToSecurityDescriptorW(' +
      'const char16_t *sddl, uint32_t revision, _Out_ void **descriptor, _Out_ uint32_t *size)'),
    ConvertSecurityDescriptorToStringSecurityDescriptorW: advapi32.func('int __stdcall ConvertSecurityDescriptorToStringSecurityDescriptorW(' +
      'void *descriptor, uint32_t revision, uint32_t information, _Out_ ZamrelAgentLocalText *text, _Out_ uint32_t *size)'),
    GetNamedSecurityInfoW: advapi32.func('uint32_t __stdcall GetNamedSecurityInfoW(const char16_t *name, int type, uint32_t information, ' +
      '_Out_ void **owner, _Out_ void **group, _Out_ void **dacl, _Out_ void **sacl, _Out_ void **descriptor)'),
  };
  // The SID of the user the agent runs as, e.g. "S-1-5-21-...-1001".
  w.currentUserSid = () => {
    const TOKEN_QUERY = 8, TOKEN_USER = 1;
    const token = [null];
    if (!w.OpenProcessToken(w.GetCurrentProcess(), TOKEN_QUERY, token)) {
      throw new Error(`cannot open the process token (error ${w.GetLastError()})`);
    }
    try {
      // TOKEN_USER: a pointer to the SID (which follows in the same block),
      // then attributes. Memory that does not move, since it points into itself.
      const size = 256;
      const info = koffi.alloc('uint8_t', size);
      try {
        if (!w.GetTokenInformation(token[0], TOKEN_USER, info, size, [0])) {
          throw new Error(`cannot read the process token's user (error ${w.GetLastError()})`);
        }
        const text = [null];
        if (!w.ConvertSidToStringSidW(koffi.decode(info, 'void *'), text)) {
          throw new Error(`cannot spell the user's SID (error ${w.GetLastError()})`);
        }
        return text[0];
      } finally {
        koffi.free(info);
      }
    } finally {
      w.CloseHandle(token[0]);
    }
  };
  security = w;
  return w;
}

// Whether the Authorization header carries the token: "Bearer TOKEN".
// Both sides are hashed first, so the comparison takes the same time
// whatever the length or content of what was sent.
function bearerMatches(header, token) {
  if (typeof header !== 'string') return false;
  const match = /^Bearer ([^\s]+)$/i.exec(header.trim());
  const sent = crypto.createHash('sha256').update(match ? match[1] : '').digest();
  const expected = crypto.createHash('sha256').update(token).digest();
  return crypto.timingSafeEqual(sent, expected) && match !== null;
}

module.exports = { defaultTokenFile, loadOrMakeToken, readToken, describeAccess, bearerMatches, TOKEN_PATTERN };
