#include "zamrel_dll.h"

#include <string>

namespace zamrel::test {

namespace {

std::wstring Folder(const std::wstring &path) { return path.substr(0, path.find_last_of(L"\\/") + 1); }

}  // namespace

ZamrelDll LoadFreshZamrel()
{
    static int copies = 0;
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);

    std::wstring original = Folder(self) + L"Zamrel.dll";
    std::wstring copy = std::wstring(temp) + L"Zamrel-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                        std::to_wstring(++copies) + L".dll";
    ZamrelDll dll;
    if (!CopyFileW(original.c_str(), copy.c_str(), FALSE)) return dll;
    HMODULE module = LoadLibraryW(copy.c_str());
    if (!module) return dll;
    bool complete = true;
#define ZAMREL_EXPORT(name)                                                          \
    dll.name = reinterpret_cast<decltype(&::name)>(reinterpret_cast<void (*)()>(GetProcAddress(module, #name))); \
    complete = complete && dll.name;
#include "zamrel_exports.inc"
#undef ZAMREL_EXPORT
    if (complete) dll.module = module;
    return dll;
}

}  // namespace zamrel::test
