// The C# binding's ZamrelLink under .NET, through Zamrel.dll, against the lock
// service simulator: the normal path, calls made together, texts crossing as
// code page 936, and the mistakes integrators make (a call after Dispose,
// Dispose twice, Dispose with calls queued, a second ZamrelLink, texts the
// library would refuse). One line per check; exit code 1 when one fails.
// Every wait is bounded, so a hang shows as a failed check.
// Usage: LinkTest SIMULATOR_LOG   (the simulator's output, read to see what
// went over the wire)
//        LinkTest --restart   (no simulator: the program is the lock service
// itself, which is not there at first, then stops and starts again)
using System;
using System.Collections.Concurrent;
using System.Globalization;
using System.IO;
using System.Linq;
using System.Net;
using System.Net.Sockets;
using System.Runtime.InteropServices;
using System.Text;
using System.Threading;
using System.Threading.Tasks;
using Zamrel;

static class LinkTest
{
    // A card call takes at most about 3.1 s, a first opening without a lock
    // service about 6 s; this bound only tells a slow call from one that
    // never comes back. A slow runner (the emulated 32-bit guest) multiplies
    // it by its ZAMREL_TEST_TIME_FACTOR.
    static readonly int BoundSeconds = 15 * TimeFactor();

    static int TimeFactor()
    {
        int factor;
        string text = Environment.GetEnvironmentVariable("ZAMREL_TEST_TIME_FACTOR");
        return int.TryParse(text, NumberStyles.Integer, CultureInfo.InvariantCulture, out factor) && factor > 1 ? factor : 1;
    }
    const string VersionText = "Velkor-20250108-5555";
    static int failures;
    static string simulatorLog;

    static int Main(string[] args)
    {
        bool restart = args[0] == "--restart";
        simulatorLog = restart ? null : args[0];
        Console.WriteLine("(system ANSI code page " + GetACP() + ")");
        try {
            if (restart) Restart();
            else Run();
        } catch (Exception e) {
            Check(false, "the test ran to its end", e.ToString());
        }
        Console.WriteLine(failures == 0 ? "csharp link test: all checks passed"
                                        : "csharp link test: " + failures + " check(s) FAILED");
        Console.Out.Flush();
        // Not a plain return: a hung Dispose must not keep the process.
        Environment.Exit(failures == 0 ? 0 : 1);
        return 1;
    }

    static void Run()
    {
        string checkOut = DateTime.Now.AddDays(1).ToString("yyMMdd", CultureInfo.InvariantCulture) + "1200";

        var version = Sync(() => ZamrelLink.Version());
        Check(version.Returned && version.Result.Code == 0 && version.Result.Text == VersionText,
              "version, decoded without registering code page 936", version.ToString());
        var decoded = Sync(() => ZamrelNative.Decode(new byte[] { 0xBF, 0xA8, 0xC6, 0xAC, 0, 0x41 }));
        Check(decoded.Returned && decoded.Result == "\u5361\u7247", "code page 936 bytes decoded up to the zero",
              decoded.ToString());

        var link = new ZamrelLink();
        var open = Await(() => link.OpenAsync());
        Check(open.Returned && open.Result == 0, "open", open.ToString());

        NormalPath(link, checkOut);
        TextsRefused(link, checkOut);
        TwoLinks(link);
        AfterDispose(link);
        DisposeWithCallsQueued(checkOut);
        NewLinkAfterAllDisposed();
    }

    static void NormalPath(ZamrelLink link, string checkOut)
    {
        var issued = Await(() => link.IssueGuestCardAsync("01020A", checkOut));
        Check(issued.Returned && issued.Result.Code == 0 && issued.Result.Text.StartsWith("5521"),
              "issue a guest card", issued.ToString());
        var read = Await(() => link.ReadCardAsync());
        Check(read.Returned && read.Result.Code == 0 && read.Result.Text.StartsWith("5515"),
              "read it back", read.ToString());
        string card = read.Returned ? read.Result.Text : "";
        var lockNo = Sync(() => ZamrelLink.LockNumber(card));
        Check(lockNo.Returned && lockNo.Result.Code == 0 && lockNo.Result.Text == "01020A",
              "decode its lock number", lockNo.ToString());
        var time = Sync(() => ZamrelLink.CheckOutTime(card));
        Check(time.Returned && time.Result.Code == 0 && time.Result.Text == checkOut,
              "decode its check-out time " + checkOut, time.ToString());
        var type = Await(() => link.GetCardTypeAsync(card));
        Check(type.Returned && type.Result.Code == 0 && type.Result.Text.StartsWith("6"),
              "card type: a guest card", type.ToString());

        // The longest type name the simulator gives, in Chinese as a lock
        // service gives it (18 bytes in code page 936), comes back whole and
        // decoded: the wrapper's buffer has the header's 33 bytes.
        string unknownCard = card.Length > 24 ? card.Substring(0, 24) + "9" + card.Substring(25) : card;
        var longType = Await(() => link.GetCardTypeAsync(unknownCard));
        Check(longType.Returned && longType.Result.Code == 0 &&
              longType.Result.Text == "9 \u672A\u77E5\u5361[\u65E0\u6B64\u7C7B\u578B]",
              "card type with the longest name, whole, from code page 936", longType.ToString());

        // Made together, without waiting: each comes back with its own
        // reply, in the order made (the simulator takes 300 ms per reply).
        var order = new ConcurrentQueue<string>();
        var together = new[] {
            Named("read", link.ReadCardAsync(), r => r.Code == 0 && r.Text.StartsWith("5515"), order),
            Named("card type", link.GetCardTypeAsync(card), r => r.Code == 0 && r.Text.StartsWith("6"), order),
            Named("card id", link.ReadCardIdAsync(), r => r.Code == 0 && r.Text.StartsWith("5A3C91E2"), order),
            Named("buzzer", link.BuzzerAsync().ContinueWith(t => new ZamrelReply(t.Result, "")), r => r.Code == 0,
                  order),
        };
        foreach (var call in together) CheckNamed(call, "made together: ");
        Check(string.Join(",", order) == "read,card type,card id,buzzer", "made together: came back in order",
              string.Join(",", order));

        var erased = Await(() => link.EraseCardAsync());
        Check(erased.Returned && erased.Result.Code == 0, "erase the card", erased.ToString());
        string blank = erased.Returned ? erased.Result.Text : "";
        var blankType = Await(() => link.GetCardTypeAsync(blank));
        Check(blankType.Returned && blankType.Result.Code == 0 && blankType.Result.Text.StartsWith("F"),
              "card type after erasing: a blank card", blankType.ToString());
    }

    static void TextsRefused(ZamrelLink link, string checkOut)
    {
        string gbk128 = string.Concat(Enumerable.Repeat("\u5361\u7247", 32));  // 64 characters, 128 bytes
        var refused = new[] {
            Tuple.Create("lock number with |", "lockNo", (Func<object>)(() => link.IssueGuestCardAsync("01|20A", checkOut))),
            Tuple.Create("check-out time with a line feed", "checkOut",
                         (Func<object>)(() => link.IssueGuestCardAsync("01020A", "2501011\n00"))),
            Tuple.Create("check-out time of 129 characters", "checkOut",
                         (Func<object>)(() => link.IssueGuestCardAsync("01020A", new string('1', 129)))),
            Tuple.Create("card data of 65 characters, 129 bytes in code page 936", "cardData",
                         (Func<object>)(() => link.GetCardTypeAsync(gbk128 + "1"))),
            Tuple.Create("card data with Thai (not in code page 936)", "cardData",
                         (Func<object>)(() => link.GetCardTypeAsync("\u0E01\u0E02"))),
            Tuple.Create("lock number with an emoji (not in code page 936)", "lockNo",
                         (Func<object>)(() => link.IssueGuestCardAsync("\uD83D\uDE00", checkOut))),
            Tuple.Create("decoding card data with Thai", "cardData",
                         (Func<object>)(() => ZamrelLink.LockNumber("\u0E01" + new string('0', 40)))),
        };
        foreach (var c in refused) {
            var outcome = Await(() => Unwrap(c.Item3()));
            var argument = outcome.Error as ArgumentException;
            Check(argument != null && argument.ParamName == c.Item2,
                  "refused: " + c.Item1 + " -> ArgumentException(" + c.Item2 + ")", outcome.ToString());
        }

        // What the library itself reports stays a result code.
        var badLock = Await(() => link.IssueGuestCardAsync("01020G", checkOut));
        Check(badLock.Returned && badLock.Result.Code == 4, "a lock number the lock service refuses: its status 4",
              badLock.ToString());
        var shortData = Sync(() => ZamrelLink.LockNumber("12"));
        Check(shortData.Returned && shortData.Result.Code == 10, "decoding too short card data: 10",
              shortData.ToString());

        // 128 bytes is the most the library sends; it reaches the lock
        // service as code page 936, whatever the system code page.
        var longest = Await(() => link.GetCardTypeAsync(gbk128));
        Check(longest.Returned && longest.Result.Code == 2, "card data of 128 bytes in code page 936 is sent " +
              "(the simulator finds no card type in it: 2)", longest.ToString());
        string wire = "<- GT|CD" + string.Concat(Enumerable.Repeat(@"\xBF\xA8\xC6\xAC", 32));
        bool onWire = SimulatorLines().Any(line => line.EndsWith(wire));
        Check(onWire, "it went over the wire as code page 936 bytes (BF A8 C6 AC ...)",
              onWire ? null : "last request: " + SimulatorLines().LastOrDefault(l => l.Contains("<- GT|")));
    }

    // A second ZamrelLink while the first is open: both keep working, their
    // calls in one order, and the first outlives the second.
    static void TwoLinks(ZamrelLink first)
    {
        var second = new ZamrelLink();
        var open = Await(() => second.OpenAsync());
        Check(open.Returned && open.Result == 0, "second link: open", open.ToString());
        var order = new ConcurrentQueue<string>();
        var together = new[] {
            Named("first: read", first.ReadCardAsync(), r => r.Code == 0, order),
            Named("second: read", second.ReadCardAsync(), r => r.Code == 0, order),
            Named("first: card id", first.ReadCardIdAsync(), r => r.Code == 0, order),
            Named("second: card id", second.ReadCardIdAsync(), r => r.Code == 0, order),
        };
        foreach (var call in together) CheckNamed(call, "two links, calls made together: ");
        Check(string.Join(",", order) == "first: read,second: read,first: card id,second: card id",
              "two links: calls came back in the order made", string.Join(",", order));
        var disposed = Blocking(second.Dispose);
        Check(disposed.Returned, "second link: Dispose returns", disposed.ToString());
        var read = Await(() => first.ReadCardAsync());
        Check(read.Returned && read.Result.Code == 0, "first link still reads after the second is disposed",
              read.ToString());
    }

    static void AfterDispose(ZamrelLink link)
    {
        var disposed = Blocking(link.Dispose);
        Check(disposed.Returned, "Dispose returns", disposed.ToString());
        var read = Await(() => link.ReadCardAsync());
        Check(read.Error is ObjectDisposedException, "a call after Dispose: ObjectDisposedException at once",
              read.ToString());
        var open = Await(() => link.OpenAsync());
        Check(open.Error is ObjectDisposedException, "open after Dispose: ObjectDisposedException at once",
              open.ToString());
        var again = Blocking(link.Dispose);
        Check(again.Returned, "Dispose twice: the second returns", again.ToString());
    }

    static void DisposeWithCallsQueued(string checkOut)
    {
        var link = new ZamrelLink();
        var open = Await(() => link.OpenAsync());
        Check(open.Returned && open.Result == 0, "third link: open", open.ToString());
        var queued = new[] {
            link.IssueGuestCardAsync("01020B", checkOut),
            link.ReadCardAsync(),
            link.EraseCardAsync(),
        };
        var disposed = Blocking(link.Dispose);
        Check(disposed.Returned, "Dispose with three calls queued returns", disposed.ToString());
        string states = string.Join(", ", queued.Select(t => t.Status == TaskStatus.RanToCompletion
                                                                  ? t.Result.Code.ToString() : t.Status.ToString()));
        Check(queued.All(t => t.Status == TaskStatus.RanToCompletion && t.Result.Code == 0),
              "the queued calls were made before Dispose returned (issue, read, erase: 0, 0, 0)", states);
    }

    // After the last link is disposed, new links work again; two of them
    // disposed at the same moment from two threads both return.
    static void NewLinkAfterAllDisposed()
    {
        var link = new ZamrelLink();
        var other = new ZamrelLink();
        var open = Await(() => link.OpenAsync());
        Check(open.Returned && open.Result == 0, "a new link after all were disposed: open", open.ToString());
        var read = Await(() => link.ReadCardAsync());
        Check(read.Returned && read.Result.Code == 0, "a new link after all were disposed: read", read.ToString());
        var otherRead = other.ReadCardAsync();
        var disposals = new[] { Task.Run(() => link.Dispose()), Task.Run(() => other.Dispose()) };
        bool returned = Task.WaitAll(disposals, TimeSpan.FromSeconds(BoundSeconds));
        Check(returned, "two links disposed at once from two threads: both return",
              returned ? null : "no return in " + BoundSeconds + " s");
        var queued = Await(() => otherRead);
        Check(queued.Returned && queued.Result.Code == 0, "the call queued before that was made", queued.ToString());
    }

    // ---- the lock service away, and restarted ----

    const string CardId = "0011223344556677";

    // A lock service on the library's port: answers every request at once,
    // counts connections and requests; Stop closes the port and every
    // connection, as a lock service that ends.
    sealed class Service
    {
        TcpListener listener;
        readonly ConcurrentDictionary<TcpClient, bool> clients = new ConcurrentDictionary<TcpClient, bool>();
        public int Connections;
        public int Requests;

        public void Start()
        {
            // The port may still be held for a moment by the simulator or
            // listener that has just gone.
            for (int attempt = 0;; attempt++) {
                listener = new TcpListener(IPAddress.Loopback, 10086);
                try {
                    listener.Start();
                    break;
                } catch (SocketException) {
                    if (attempt == 50) throw;
                    Thread.Sleep(100);
                }
            }
            var accepting = listener;
            new Thread(() => {
                try {
                    for (;;) {
                        TcpClient client = accepting.AcceptTcpClient();
                        Interlocked.Increment(ref Connections);
                        clients[client] = true;
                        new Thread(() => Serve(client)) { IsBackground = true }.Start();
                    }
                } catch (Exception) {
                    // Stopped.
                }
            }) { IsBackground = true }.Start();
        }

        void Serve(TcpClient client)
        {
            try {
                var stream = client.GetStream();
                var buffer = new byte[4096];
                byte[] reply = Encoding.ASCII.GetBytes("AS0|ID" + CardId);
                while (stream.Read(buffer, 0, buffer.Length) > 0) {
                    Interlocked.Increment(ref Requests);
                    stream.Write(reply, 0, reply.Length);
                }
            } catch (Exception) {
                // Closed.
            }
        }

        public void Stop()
        {
            listener.Stop();
            foreach (var client in clients.Keys) client.Dispose();
            clients.Clear();
        }
    }

    static bool Answered(Outcome<ZamrelReply> read)
    {
        return read.Returned && read.Result.Code == 0 && read.Result.Text == CardId;
    }

    static bool NoReply(Outcome<ZamrelReply> read)
    {
        return read.Returned && read.Result.Code == ZamrelNative.NoReply;
    }

    static void Restart()
    {
        var service = new Service();

        // The desk starts before its lock service.
        var link = new ZamrelLink();
        var open = Await(() => link.OpenAsync());
        Check(open.Returned && open.Result == ZamrelNative.NoReply, "open with no lock service running: 1",
              open.ToString());
        service.Start();
        var first = Await(() => link.ReadCardIdAsync());
        Check(Answered(first) && service.Connections == 1,
              "once it runs, the next card call opens the link again and is answered",
              first + ", " + service.Connections + " connection(s)");

        // The lock service restarts under an open link.
        service.Stop();
        var during = Await(() => link.ReadCardIdAsync());
        Check(NoReply(during), "a card call while the lock service is away: 1", during.ToString());
        service.Start();
        var after = Await(() => link.ReadCardIdAsync());
        Check(Answered(after) && service.Connections == 2,
              "after its restart the next card call is answered on a new connection",
              after + ", " + service.Connections + " connection(s)");

        // Turned off for one link (it shares the link thread).
        var manual = new ZamrelLink { ReopenAfterNoReply = false };
        service.Stop();
        var away = Await(() => manual.ReadCardIdAsync());
        service.Start();
        int requests = service.Requests;
        var stillOne = Await(() => manual.ReadCardIdAsync());
        Check(NoReply(away) && NoReply(stillOne) && service.Requests == requests,
              "with ReopenAfterNoReply false the calls go on with 1, and nothing is sent", away + "; " + stillOne);
        var reopened = Await(() => manual.OpenAsync());
        var byHand = Await(() => manual.ReadCardIdAsync());
        Check(reopened.Returned && reopened.Result == 0 && Answered(byHand), "until OpenAsync",
              reopened + "; " + byHand);

        // A link made after all were disposed runs on a new thread, which
        // opens the link again before its first card call.
        link.Dispose();
        manual.Dispose();
        var later = new ZamrelLink();
        var fresh = Await(() => later.ReadCardIdAsync());
        Check(Answered(fresh), "a link made after all were disposed is answered without OpenAsync", fresh.ToString());
        later.Dispose();
        service.Stop();
    }

    // ---- helpers ----

    static void Check(bool ok, string what, string detail)
    {
        Console.WriteLine((ok ? "ok   " : "FAIL ") + what + (detail == null ? "" : "  [" + Printable(detail) + "]"));
        if (!ok) failures++;
    }

    // The console's code page need not hold Chinese: other characters as \uXXXX.
    static string Printable(string text)
    {
        var shown = new StringBuilder();
        foreach (char c in text) {
            if (c >= ' ' && c <= '~') shown.Append(c);
            else shown.AppendFormat("\\u{0:X4}", (int)c);
        }
        return shown.ToString();
    }

    // What a call did within the bound: its result, or the exception it threw
    // (at once or through its task), or nothing at all.
    sealed class Outcome<T>
    {
        public bool Finished;
        public T Result;
        public Exception Error;
        public bool Returned { get { return Finished && Error == null; } }
        public override string ToString()
        {
            if (!Finished) return "no answer in " + BoundSeconds + " s";
            if (Error == null) return "returned " + Result;
            var argument = Error as ArgumentException;
            return Error.GetType().Name + (argument != null ? "(" + argument.ParamName + ")" : "") + ": " +
                   Error.Message.Split('\r', '\n')[0];
        }
    }

    static Outcome<T> Await<T>(Func<Task<T>> call)
    {
        var outcome = new Outcome<T>();
        Task<T> task;
        try {
            task = call();
        } catch (Exception e) {
            outcome.Finished = true;
            outcome.Error = e;
            return outcome;
        }
        try {
            outcome.Finished = task.Wait(TimeSpan.FromSeconds(BoundSeconds));
            if (outcome.Finished) outcome.Result = task.Result;
        } catch (AggregateException e) {
            outcome.Finished = true;
            outcome.Error = e.InnerException;
        }
        return outcome;
    }

    static Outcome<T> Sync<T>(Func<T> call)
    {
        return Await(() => Task.FromResult(call()));
    }

    static Outcome<bool> Blocking(Action action)
    {
        return Await(() => Task.Run(() => { action(); return true; }));
    }

    // A call's task (or its synchronous result), as a task of an object.
    static async Task<object> Unwrap(object result)
    {
        var task = result as Task;
        if (task == null) return result;
        await task;
        return task.GetType().GetProperty("Result").GetValue(task);
    }

    sealed class NamedCall
    {
        public string Name;
        public Task<ZamrelReply> Task;
        public Task Recorded;  // its name put in the order list
        public Func<ZamrelReply, bool> Expected;
    }

    static NamedCall Named(string name, Task<ZamrelReply> task, Func<ZamrelReply, bool> expected,
                           ConcurrentQueue<string> order)
    {
        Task recorded = task.ContinueWith(_ => order.Enqueue(name), TaskContinuationOptions.ExecuteSynchronously);
        return new NamedCall { Name = name, Task = task, Recorded = recorded, Expected = expected };
    }

    static void CheckNamed(NamedCall call, string prefix)
    {
        var outcome = Await(() => call.Task);
        call.Recorded.Wait(TimeSpan.FromSeconds(BoundSeconds));
        Check(outcome.Returned && call.Expected(outcome.Result), prefix + call.Name, outcome.ToString());
    }

    static string[] SimulatorLines()
    {
        using (var stream = new FileStream(simulatorLog, FileMode.Open, FileAccess.Read, FileShare.ReadWrite))
        using (var reader = new StreamReader(stream, Encoding.ASCII)) {
            return reader.ReadToEnd().Split('\n').Select(l => l.TrimEnd('\r')).ToArray();
        }
    }

    [DllImport("kernel32.dll")]
    static extern uint GetACP();
}
