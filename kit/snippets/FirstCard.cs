// Issues a guest card for lock 01020A and reads it back, through the
// binding's ZamrelLink (the NuGet package, or Zamrel.cs added to the project).
// Start the lock service (or locksim.exe) first.
using System;
using System.Threading.Tasks;
using Zamrel;

static class FirstCard
{
    static int Main()
    {
        // One ZamrelLink for the program's life; its calls run on the link thread.
        using (var link = new ZamrelLink()) {
            return Run(link).GetAwaiter().GetResult();
        }
    }

    static async Task<int> Run(ZamrelLink link)
    {
        int open = await link.OpenAsync();  // about 1 s; 1 after about 6 s without a lock service
        if (open != ZamrelNative.Ok) {
            Console.WriteLine("No lock service (" + open + ")");
            return 1;
        }
        ZamrelReply issued = await link.IssueGuestCardAsync("01020A", "2712161200");
        ZamrelReply read = await link.ReadCardAsync();  // read.Code, read.Text
        Console.WriteLine("GuestCard " + issued + ", ReadCard " + read);
        if (!issued.Ok || !read.Ok) return 1;
        // The local decoders need no lock service and no link thread.
        Console.WriteLine("Lock number " + ZamrelLink.LockNumber(read.Text).Text +
                          ", check-out " + ZamrelLink.CheckOutTime(read.Text).Text);
        return 0;
    }
}
