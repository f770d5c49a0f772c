/* Loads Zamrel.dll at run time and asks for its version (no lock service
 * needed). LoadLibrary fails with error 126 when no Zamrel.dll is found, and
 * with 193 when the one found has the other width. */
#include <windows.h>
#include <stdio.h>
#include "zamrel.h"

int main(void)
{
    char version[ZAMREL_VERSION_BUFSIZE];
    ZAMREL_PFN_GetDLLVersion getVersion;
    HMODULE zamrel = LoadLibraryA("Zamrel.dll");
    if (!zamrel) {
        printf("LoadLibrary(Zamrel.dll) failed with error %lu\n", GetLastError());
        return 1;
    }
    /* Plain names (or ordinals), never "GetDLLVersion@4". */
    getVersion = (ZAMREL_PFN_GetDLLVersion)GetProcAddress(zamrel, "GetDLLVersion");
    if (!getVersion || getVersion(version) != ZAMREL_OK) return 1;
    printf("Zamrel.dll %s\n", version);
    return 0;
}
