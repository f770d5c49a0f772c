// A front desk of the old kind (FrontDesk.csproj): compiled against the
// package's binding; it is not run (no .NET Framework here).
using System;
using System.Threading.Tasks;
using Zamrel;

static class Program
{
    static int Main()
    {
        using (var link = new ZamrelLink()) {
            int open = link.OpenAsync().GetAwaiter().GetResult();
            if (open != ZamrelNative.Ok) return open;
            ZamrelReply read = link.ReadCardAsync().GetAwaiter().GetResult();
            Console.WriteLine("ReadCard " + read + ", lock " + ZamrelLink.LockNumber(read.Text).Text);
            return read.Code;
        }
    }
}
