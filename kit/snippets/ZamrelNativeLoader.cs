// An AnyCPU program that ships both DLLs beside it in subfolders:
//   MyDesk.exe
//   x86\Zamrel.dll      (the kit's x86\Zamrel.dll)
//   x64\Zamrel.dll      (the kit's x64\Zamrel.dll)
// and no Zamrel.dll in its own folder. Call ZamrelNativeLoader.Load() once at
// start, before the first call into Zamrel.dll (ZamrelLink, ZamrelNative):
// it loads the DLL of the process's width, and every [DllImport("Zamrel.dll")]
// then finds that loaded module by its name. The .NET Framework 4.0+ and
// .NET Core 2.0+ alike.
using System;
using System.ComponentModel;
using System.IO;
using System.Runtime.InteropServices;

static class ZamrelNativeLoader
{
    [DllImport("kernel32.dll", CharSet = CharSet.Unicode, SetLastError = true)]
    static extern IntPtr LoadLibrary(string path);

    public static string Load()
    {
        string folder = Environment.Is64BitProcess ? "x64" : "x86";
        string path = Path.Combine(AppDomain.CurrentDomain.BaseDirectory, folder, "Zamrel.dll");
        if (LoadLibrary(path) == IntPtr.Zero) {
            // 126: not there; 193: a DLL of the other width.
            throw new Win32Exception(Marshal.GetLastWin32Error(), "Cannot load " + path);
        }
        return path;
    }
}
