// Runs the kit README's AnyCPU loader (kit/snippets/ZamrelNativeLoader.cs)
// in a folder that holds x86\Zamrel.dll and x64\Zamrel.dll and no Zamrel.dll
// of its own, then calls the library through the binding. Prints the
// library's version, the path of the Zamrel.dll loaded and the process's
// width; with --without-loader it makes the same call without the loader
// first, which must fail (DllNotFoundException), so that the loader is seen
// to be what finds the DLL.
using System;
using System.Runtime.InteropServices;
using System.Text;
using Zamrel;

static class AnyCpuCheck
{
    [DllImport("kernel32.dll", CharSet = CharSet.Unicode)]
    static extern IntPtr GetModuleHandle(string name);
    [DllImport("kernel32.dll", CharSet = CharSet.Unicode)]
    static extern int GetModuleFileName(IntPtr module, StringBuilder path, int size);

    static int Main(string[] args)
    {
        bool withLoader = args.Length == 0 || args[0] != "--without-loader";
        try {
            if (withLoader) Console.WriteLine("loader: " + ZamrelNativeLoader.Load());
            Console.WriteLine("version: " + ZamrelLink.Version().Text);
            var path = new StringBuilder(1024);
            GetModuleFileName(GetModuleHandle("Zamrel.dll"), path, path.Capacity);
            Console.WriteLine("module: " + path);
            Console.WriteLine("process: " + (Environment.Is64BitProcess ? "64" : "32") + "-bit");
            return 0;
        } catch (Exception e) {
            Console.WriteLine("exception: " + e.GetType().Name + ": " + e.Message);
            return 3;
        }
    }
}
