// Zamrel.dll for C#: the declarations (ZamrelNative) and a link (ZamrelLink)
// that makes every call on one thread of its own and offers Task methods.
//
// Load the DLL of the process's width: an AnyCPU program on 64-bit Windows
// runs as a 64-bit process and needs dist/x64/Zamrel.dll; "Prefer 32-bit" or
// x86 programs need dist/x86/Zamrel.dll.
// Texts from the library are 8-bit, code page 936. On .NET Core and .NET 5+
// call Encoding.RegisterProvider(CodePagesEncodingProvider.Instance) once
// (package System.Text.Encoding.CodePages) before using ZamrelLink; the .NET
// Framework and Mono know code page 936 already.
using System;
using System.Collections.Concurrent;
using System.Runtime.InteropServices;
using System.Text;
using System.Threading;
using System.Threading.Tasks;

namespace Zamrel
{
    // The 21 functions as zamrel.h declares them: stdcall, 8-bit texts,
    // output buffers as byte arrays of the header's sizes.
    public static class ZamrelNative
    {
        public const string Dll = "Zamrel.dll";

        // Output buffer sizes, terminating zero included.
        public const int CardDataBufSize = 129;
        public const int CardTypeBufSize = 33;
        public const int CardIdBufSize = 17;
        public const int LockNoBufSize = 7;
        public const int TimeBufSize = 11;
        public const int VersionBufSize = 21;

        public const int CodePage = 936;

        // Results.
        public const int Ok = 0;
        public const int NoReply = 1;
        public const int Failed = 10;
        public const int Unsupported = -1;
        public const int FetchOk = 0;
        public const int FetchNoAnswer = -1;
        public const int FetchFailed = -2;

        [DllImport(Dll, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Ansi, ExactSpelling = true)]
        public static extern int ConnectToServer(string first, string second);
        [DllImport(Dll, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Ansi, ExactSpelling = true)]
        public static extern int initializeUSB(int value);
        [DllImport(Dll, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Ansi, ExactSpelling = true)]
        public static extern void CloseUSB(int value);
        [DllImport(Dll, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Ansi, ExactSpelling = true)]
        public static extern void DisConnect();
        [DllImport(Dll, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Ansi, ExactSpelling = true)]
        public static extern int ReadCard(int value, byte[] cardData);
        [DllImport(Dll, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Ansi, ExactSpelling = true)]
        public static extern int GuestCard(int value, int coID, int cardNo, int dai, int reserved1, int reserved2,
                                           string issueTime, string eTime, string lockNo, byte[] cardData);
        [DllImport(Dll, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Ansi, ExactSpelling = true)]
        public static extern int CardErase(int value, int coID, byte[] cardData);
        [DllImport(Dll, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Ansi, ExactSpelling = true)]
        public static extern int Buzzer(int value, int beep);
        [DllImport(Dll, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Ansi, ExactSpelling = true)]
        public static extern int ReadCardID_T5557(int value, byte[] cardId);
        [DllImport(Dll, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Ansi, ExactSpelling = true)]
        public static extern int GetCardTypeByCardDataStr(string cardHexStr, byte[] cardType);
        [DllImport(Dll, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Ansi, ExactSpelling = true)]
        public static extern int GetGuestLockNoByCardDataStr(int coID, string cardHexStr, byte[] lockNo);
        [DllImport(Dll, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Ansi, ExactSpelling = true)]
        public static extern int GetGuestETimeByCardDataStr(int coID, string cardHexStr, byte[] eTime);
        [DllImport(Dll, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Ansi, ExactSpelling = true)]
        public static extern int GetDLLVersion(byte[] version);
        [DllImport(Dll, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Ansi, ExactSpelling = true)]
        public static extern int GetGGFile(string host, string port, string code, int reserved1, string folder,
                                           int reserved2);
        [DllImport(Dll, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Ansi, ExactSpelling = true)]
        public static extern int DirectReadUSB(int a, int b);
        [DllImport(Dll, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Ansi, ExactSpelling = true)]
        public static extern int DirectWriteUSB(int a, int b, int c);
        [DllImport(Dll, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Ansi, ExactSpelling = true)]
        public static extern int a_hex(int a, int b, int c);
        [DllImport(Dll, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Ansi, ExactSpelling = true)]
        public static extern int hex_a(int a, int b, int c);
        [DllImport(Dll, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Ansi, ExactSpelling = true)]
        public static extern int GetOpenRecordByDataStr(int a, int b);
        [DllImport(Dll, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Ansi, ExactSpelling = true)]
        public static extern int ReadRecord(int a, int b);
        [DllImport(Dll, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Ansi, ExactSpelling = true)]
        public static extern int LimitCard(int a, int b, int c, int d, int e, int f, int g);

        // The text in a buffer the library wrote, up to its terminating zero.
        public static string Decode(byte[] buffer)
        {
            int length = Array.IndexOf(buffer, (byte)0);
            return Encoding.GetEncoding(CodePage).GetString(buffer, 0, length < 0 ? buffer.Length : length);
        }
    }

    // A result code and the text the call wrote.
    public sealed class ZamrelReply
    {
        public ZamrelReply(int code, string text)
        {
            Code = code;
            Text = text;
        }
        public int Code { get; private set; }
        public string Text { get; private set; }
        public bool Ok { get { return Code == ZamrelNative.Ok; } }
        public override string ToString() { return Code + " " + Text; }
    }

    // The link to the lock service, kept on one thread of its own.
    //
    // The library's socket reports to the thread that opened the link, and a
    // card call blocks its thread for up to about 3 s (6 s for the first
    // OpenAsync without a lock service). So every call of a ZamrelLink runs,
    // in the order made, on its dedicated thread, which dispatches window
    // messages between calls; the Task methods return at once. Make one
    // ZamrelLink per process and keep it; do not call the ZamrelNative card
    // functions from other threads besides it.
    public sealed class ZamrelLink : IDisposable
    {
        readonly ConcurrentQueue<Action> work = new ConcurrentQueue<Action>();
        readonly Thread thread;
        readonly ManualResetEventSlim ready = new ManualResetEventSlim();
        uint threadId;
        bool stopping;  // read and written on the link thread only

        public ZamrelLink()
        {
            thread = new Thread(Run) { IsBackground = true, Name = "Zamrel link" };
            thread.Start();
            ready.Wait();
        }

        public Task<int> OpenAsync() { return Post(() => ZamrelNative.initializeUSB(1)); }

        public Task<int> BuzzerAsync(int beep = 50) { return Post(() => ZamrelNative.Buzzer(1, beep)); }

        public Task<ZamrelReply> ReadCardAsync()
        {
            return Post(() => Call(ZamrelNative.CardDataBufSize, b => ZamrelNative.ReadCard(1, b)));
        }

        // lockNo: six hexadecimal characters such as "01020A"; checkOut as
        // "yyMMddHHmm"; generation 0..255.
        public Task<ZamrelReply> IssueGuestCardAsync(string lockNo, string checkOut, int generation = 1)
        {
            string now = DateTime.Now.ToString("yyMMddHHmm");
            return Post(() => Call(ZamrelNative.CardDataBufSize,
                                   b => ZamrelNative.GuestCard(1, 0, 0, generation, 0, 0, now, checkOut, lockNo, b)));
        }

        public Task<ZamrelReply> EraseCardAsync()
        {
            return Post(() => Call(ZamrelNative.CardDataBufSize, b => ZamrelNative.CardErase(1, 0, b)));
        }

        public Task<ZamrelReply> ReadCardIdAsync()
        {
            return Post(() => Call(ZamrelNative.CardIdBufSize, b => ZamrelNative.ReadCardID_T5557(1, b)));
        }

        public Task<ZamrelReply> GetCardTypeAsync(string cardData)
        {
            return Post(() => Call(ZamrelNative.CardTypeBufSize, b => ZamrelNative.GetCardTypeByCardDataStr(cardData, b)));
        }

        // The local decoders and the version never wait: any thread may call them.
        public static ZamrelReply LockNumber(string cardData)
        {
            return Call(ZamrelNative.LockNoBufSize, b => ZamrelNative.GetGuestLockNoByCardDataStr(0, cardData, b));
        }

        public static ZamrelReply CheckOutTime(string cardData)
        {
            return Call(ZamrelNative.TimeBufSize, b => ZamrelNative.GetGuestETimeByCardDataStr(0, cardData, b));
        }

        public static ZamrelReply Version()
        {
            return Call(ZamrelNative.VersionBufSize, ZamrelNative.GetDLLVersion);
        }

        // Ends the link thread after the calls already made. The library's
        // connection itself lives as long as the process.
        public void Dispose()
        {
            Post(() => stopping = true).Wait();
            thread.Join();
        }

        static ZamrelReply Call(int size, Func<byte[], int> call)
        {
            var buffer = new byte[size];
            int code = call(buffer);
            return new ZamrelReply(code, ZamrelNative.Decode(buffer));
        }

        Task<T> Post<T>(Func<T> call)
        {
            var done = new TaskCompletionSource<T>(TaskCreationOptions.RunContinuationsAsynchronously);
            work.Enqueue(() => {
                try {
                    done.SetResult(call());
                } catch (Exception e) {
                    done.SetException(e);
                }
            });
            // Only wakes the loop: a card call's own wait may take the message
            // off the queue, and then the loop finds the work after that call.
            PostThreadMessage(threadId, WmApp, IntPtr.Zero, IntPtr.Zero);
            return done.Task;
        }

        void Run()
        {
            threadId = GetCurrentThreadId();
            Msg msg;
            PeekMessage(out msg, IntPtr.Zero, 0, 0, PmNoRemove);  // gives the thread its message queue
            ready.Set();
            while (!stopping) {
                Action item;
                while (!stopping && work.TryDequeue(out item)) item();
                if (stopping || GetMessage(out msg, IntPtr.Zero, 0, 0) <= 0) break;
                TranslateMessage(ref msg);
                DispatchMessage(ref msg);
            }
        }

        const uint WmApp = 0x8000;
        const uint PmNoRemove = 0;

        [StructLayout(LayoutKind.Sequential)]
        struct Msg
        {
            public IntPtr hwnd;
            public uint message;
            public IntPtr wParam;
            public IntPtr lParam;
            public uint time;
            public int x;
            public int y;
        }

        [DllImport("kernel32.dll")]
        static extern uint GetCurrentThreadId();
        [DllImport("user32.dll")]
        static extern bool PeekMessage(out Msg msg, IntPtr hwnd, uint min, uint max, uint remove);
        [DllImport("user32.dll")]
        static extern int GetMessage(out Msg msg, IntPtr hwnd, uint min, uint max);
        [DllImport("user32.dll")]
        static extern bool TranslateMessage(ref Msg msg);
        [DllImport("user32.dll")]
        static extern IntPtr DispatchMessage(ref Msg msg);
        [DllImport("user32.dll")]
        static extern bool PostThreadMessage(uint threadId, uint msg, IntPtr wParam, IntPtr lParam);
    }
}
