// Open the link, issue a guest card, read it back, decode it, erase it.
// Build: csc Sample.cs Zamrel.cs (or mcs); put Zamrel.dll of the process's
// width beside the program. Try it with locksim.exe running.
using System;
using System.Globalization;
using System.Threading.Tasks;
using Zamrel;

static class Sample
{
    static int Main()
    {
        using (var link = new ZamrelLink()) {
            return Run(link).GetAwaiter().GetResult();
        }
    }

    static async Task<int> Run(ZamrelLink link)
    {
        Console.WriteLine("Zamrel.dll version: " + ZamrelLink.Version().Text);
        int open = await link.OpenAsync();
        if (open != ZamrelNative.Ok) {
            Console.WriteLine("The lock service did not answer (" + open + ")");
            return 1;
        }
        string checkOut = DateTime.Now.AddDays(1).ToString("yyMMdd", CultureInfo.InvariantCulture) + "1200";
        ZamrelReply issued = await link.IssueGuestCardAsync("01020A", checkOut);
        Console.WriteLine("GuestCard: " + issued);
        ZamrelReply read = await link.ReadCardAsync();
        Console.WriteLine("ReadCard: " + read);
        if (!issued.Ok || !read.Ok) return 1;
        Console.WriteLine("Lock number: " + ZamrelLink.LockNumber(read.Text).Text);
        Console.WriteLine("Check-out:   " + ZamrelLink.CheckOutTime(read.Text).Text);
        Console.WriteLine("Card type:   " + (await link.GetCardTypeAsync(read.Text)).Text);
        ZamrelReply erased = await link.EraseCardAsync();
        Console.WriteLine("CardErase: " + erased);
        return erased.Ok ? 0 : 1;
    }
}
