// Uses the Zamrel package as a front-desk program would, and says where the
// binding and Zamrel.dll were loaded from (the test compares that with the
// package's files): the version, then against the lock service (the
// simulator) open the link, issue a guest card, read it back and erase it.
using System;
using System.Globalization;
using System.Linq;
using System.Runtime.InteropServices;
using System.Runtime.Versioning;
using System.Reflection;
using System.Text;
using Zamrel;

static class PackageConsumer
{
    [DllImport("kernel32.dll", CharSet = CharSet.Unicode)]
    static extern IntPtr GetModuleHandleW(string name);
    [DllImport("kernel32.dll", CharSet = CharSet.Unicode)]
    static extern int GetModuleFileNameW(IntPtr module, StringBuilder path, int size);

    static int failures;

    static void Check(bool ok, string what)
    {
        Console.WriteLine((ok ? "ok   " : "FAIL ") + what);
        if (!ok) failures++;
    }

    static int Main()
    {
        Assembly binding = typeof(ZamrelLink).Assembly;
        Console.WriteLine("binding: " + binding.Location);
        Console.WriteLine("binding references: " + string.Join(", ",
            binding.GetReferencedAssemblies().Select(a => a.Name + " " + a.Version)));
        var framework = binding.GetCustomAttribute<TargetFrameworkAttribute>();
        Console.WriteLine("binding framework: " + (framework == null ? "none" : framework.FrameworkName));
        Console.WriteLine("process: " + IntPtr.Size * 8 + "-bit");

        string version = ZamrelLink.Version().Text;  // the first call loads Zamrel.dll
        var path = new StringBuilder(1024);
        IntPtr module = GetModuleHandleW(ZamrelNative.Dll);
        Console.WriteLine("native: " + (module == IntPtr.Zero ? "not loaded" :
            path.ToString(0, GetModuleFileNameW(module, path, path.Capacity))));
        Check(version == "Velkor-20250108-5555", "GetDLLVersion: " + version);

        using (var link = new ZamrelLink()) {
            int open = link.OpenAsync().GetAwaiter().GetResult();
            Check(open == ZamrelNative.Ok, "open: " + open);
            string checkOut = DateTime.Now.AddDays(1).ToString("yyMMdd", CultureInfo.InvariantCulture) + "1200";
            ZamrelReply issued = link.IssueGuestCardAsync("01020A", checkOut).GetAwaiter().GetResult();
            Check(issued.Ok, "GuestCard: " + issued);
            ZamrelReply read = link.ReadCardAsync().GetAwaiter().GetResult();
            Check(read.Ok && read.Text.Length > 0, "ReadCard: " + read);
            string lockNo = read.Ok ? ZamrelLink.LockNumber(read.Text).Text : "";
            Check(lockNo == "01020A", "the card read back opens lock " + lockNo);
            ZamrelReply erased = link.EraseCardAsync().GetAwaiter().GetResult();
            Check(erased.Ok, "CardErase: " + erased);
        }
        Console.WriteLine(failures == 0 ? "nuget consumer: all checks passed" : "nuget consumer: " + failures + " FAILED");
        return failures == 0 ? 0 : 1;
    }
}
