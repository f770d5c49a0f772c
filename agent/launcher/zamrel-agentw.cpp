// zamrel-agentw.exe: runs zamrel-agent.exe, the file beside it, with the
// arguments it was given and no console window, waits for it and ends with
// its exit code. A Windows (not console) program, so that nothing opens on
// the clerk's desk when the agent starts at logon (the Run key) or when the
// installer writes the configuration; the agent logs to its file instead.
#include <windows.h>

#include <string>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  wchar_t self[32768];
  const DWORD length = GetModuleFileNameW(nullptr, self, sizeof self / sizeof self[0]);
  if (length == 0 || length == sizeof self / sizeof self[0]) return 3;
  std::wstring agent(self, length);
  agent.erase(agent.find_last_of(L"\\/") + 1);
  agent += L"zamrel-agent.exe";

  // The arguments exactly as given: the command line after this program's
  // name (quoted, or up to the first blank).
  const wchar_t* rest = GetCommandLineW();
  bool quoted = false;
  while (*rest != L'\0' && (quoted || (*rest != L' ' && *rest != L'\t'))) {
    if (*rest == L'"') quoted = !quoted;
    ++rest;
  }
  std::wstring line = L"\"" + agent + L"\"" + rest;

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(agent.c_str(), &line[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                      &startup, &process)) {
    return 3;
  }
  CloseHandle(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 3;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
}
