// Zamrel.dll for C#: the declarations (ZamrelNative) and a link (ZamrelLink)
// that makes every call on one thread of its own and offers Task methods.
//
// Load the DLL of the process's width: an AnyCPU program on 64-bit Windows
// runs as a 64-bit process and needs dist/x64/Zamrel.dll; "Prefer 32-bit" or
// x86 programs need dist/x86/Zamrel.dll.
// Texts cross the interface as 8-bit code page 936 whatever the system code
// page: this file converts them with Windows' own MultiByteToWideChar and
// WideCharToMultiByte, so the .NET Framework, .NET Core and .NET 5+ need
// nothing registered and no package.
using System;
using System.Collections.Concurrent;
using System.Globalization;
using System.Runtime.InteropServices;
using System.Threading;
using System.Threading.Tasks;

namespace Zamrel
{
    // The 21 functions as zamrel.h declares them: stdcall, input texts as
    // zero-terminated code page 936 bytes (Cp936Marshaler), output buffers as
    // byte arrays of the header's sizes.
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

        // The longest text, in bytes, the library sends to the lock service.
        public const int MaxSentTextBytes = 128;

        // Results.
        public const int Ok = 0;
        public const int NoReply = 1;
        public const int Failed = 10;
        public const int Unsupported = -1;
        public const int FetchOk = 0;
        public const int FetchNoAnswer = -1;
        public const int FetchFailed = -2;

        [DllImport(Dll, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Ansi, ExactSpelling = true)]
        public static extern int ConnectToServer(
            [MarshalAs(UnmanagedType.CustomMarshaler, MarshalTypeRef = typeof(Cp936Marshaler))] string first,
            [MarshalAs(UnmanagedType.CustomMarshaler, MarshalTypeRef = typeof(Cp936Marshaler))] string second);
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
            [MarshalAs(UnmanagedType.CustomMarshaler, MarshalTypeRef = typeof(Cp936Marshaler))] string issueTime,
            [MarshalAs(UnmanagedType.CustomMarshaler, MarshalTypeRef = typeof(Cp936Marshaler))] string eTime,
            [MarshalAs(UnmanagedType.CustomMarshaler, MarshalTypeRef = typeof(Cp936Marshaler))] string lockNo,
            byte[] cardData);
        [DllImport(Dll, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Ansi, ExactSpelling = true)]
        public static extern int CardErase(int value, int coID, byte[] cardData);
        [DllImport(Dll, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Ansi, ExactSpelling = true)]
        public static extern int Buzzer(int value, int beep);
        [DllImport(Dll, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Ansi, ExactSpelling = true)]
        public static extern int ReadCardID_T5557(int value, byte[] cardId);
        [DllImport(Dll, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Ansi, ExactSpelling = true)]
        public static extern int GetCardTypeByCardDataStr(
            [MarshalAs(UnmanagedType.CustomMarshaler, MarshalTypeRef = typeof(Cp936Marshaler))] string cardHexStr,
            byte[] cardType);
        [DllImport(Dll, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Ansi, ExactSpelling = true)]
        public static extern int GetGuestLockNoByCardDataStr(int coID,
            [MarshalAs(UnmanagedType.CustomMarshaler, MarshalTypeRef = typeof(Cp936Marshaler))] string cardHexStr,
            byte[] lockNo);
        [DllImport(Dll, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Ansi, ExactSpelling = true)]
        public static extern int GetGuestETimeByCardDataStr(int coID,
            [MarshalAs(UnmanagedType.CustomMarshaler, MarshalTypeRef = typeof(Cp936Marshaler))] string cardHexStr,
            byte[] eTime);
        [DllImport(Dll, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Ansi, ExactSpelling = true)]
        public static extern int GetDLLVersion(byte[] version);
        [DllImport(Dll, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Ansi, ExactSpelling = true)]
        public static extern int GetGGFile(
            [MarshalAs(UnmanagedType.CustomMarshaler, MarshalTypeRef = typeof(Cp936Marshaler))] string host,
            [MarshalAs(UnmanagedType.CustomMarshaler, MarshalTypeRef = typeof(Cp936Marshaler))] string port,
            [MarshalAs(UnmanagedType.CustomMarshaler, MarshalTypeRef = typeof(Cp936Marshaler))] string code,
            int reserved1,
            [MarshalAs(UnmanagedType.CustomMarshaler, MarshalTypeRef = typeof(Cp936Marshaler))] string folder,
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
            if (length < 0) length = buffer.Length;
            if (length == 0) return "";
            int chars = CodePage936.MultiByteToWideChar(CodePage, 0, buffer, length, null, 0);
            if (chars <= 0) throw new ArgumentException("not a code page 936 text", "buffer");
            var text = new char[chars];
            CodePage936.MultiByteToWideChar(CodePage, 0, buffer, length, text, chars);
            return new string(text);
        }

        // A text as code page 936 bytes, without a terminating zero. Throws
        // ArgumentException when a character has no code in code page 936.
        public static byte[] Encode(string text)
        {
            return Encode(text, "text");
        }

        internal static byte[] Encode(string text, string argument)
        {
            if (text == null) throw new ArgumentNullException(argument);
            if (text.Length == 0) return new byte[0];
            // No "best fit": a character code page 936 lacks must not turn
            // into a look-alike or "?" without notice.
            int lossy;
            int length = CodePage936.WideCharToMultiByte(CodePage, CodePage936.NoBestFitChars, text, text.Length,
                                                        null, 0, IntPtr.Zero, out lossy);
            var bytes = new byte[Math.Max(length, 0)];
            if (length > 0) {
                length = CodePage936.WideCharToMultiByte(CodePage, CodePage936.NoBestFitChars, text, text.Length,
                                                        bytes, bytes.Length, IntPtr.Zero, out lossy);
            }
            if (length <= 0 || lossy != 0) {
                throw new ArgumentException("the text has a character that code page 936 cannot hold", argument);
            }
            return bytes;
        }
    }

    // Marshals a string argument as a zero-terminated code page 936 text (null
    // stays a null pointer), whatever the system's ANSI code page.
    public sealed class Cp936Marshaler : ICustomMarshaler
    {
        static readonly Cp936Marshaler instance = new Cp936Marshaler();

        public static ICustomMarshaler GetInstance(string cookie) { return instance; }

        public IntPtr MarshalManagedToNative(object managed)
        {
            if (managed == null) return IntPtr.Zero;
            byte[] bytes = ZamrelNative.Encode((string)managed);
            IntPtr text = Marshal.AllocHGlobal(bytes.Length + 1);
            Marshal.Copy(bytes, 0, text, bytes.Length);
            Marshal.WriteByte(text, bytes.Length, 0);
            return text;
        }

        public void CleanUpNativeData(IntPtr text)
        {
            if (text != IntPtr.Zero) Marshal.FreeHGlobal(text);
        }

        // Only inputs are marshalled this way: outputs are byte buffers.
        public object MarshalNativeToManaged(IntPtr text) { throw new NotSupportedException(); }
        public void CleanUpManagedData(object managed) { }
        public int GetNativeDataSize() { return -1; }
    }

    static class CodePage936
    {
        internal const uint NoBestFitChars = 0x400;  // WC_NO_BEST_FIT_CHARS

        [DllImport("kernel32.dll", CharSet = CharSet.Unicode, ExactSpelling = true)]
        internal static extern int MultiByteToWideChar(uint codePage, uint flags, byte[] bytes, int byteCount,
                                                     [Out] char[] chars, int charCount);
        [DllImport("kernel32.dll", CharSet = CharSet.Unicode, ExactSpelling = true)]
        internal static extern int WideCharToMultiByte(uint codePage, uint flags,
                                                     [MarshalAs(UnmanagedType.LPWStr)] string chars, int charCount,
                                                     [Out] byte[] bytes, int byteCount, IntPtr defaultChar,
                                                     out int usedDefaultChar);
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

    // The link to the lock service, kept on one thread.
    //
    // The library's socket reports to the thread that opened it, and a card
    // call blocks its thread for up to about 3 s (6 s for the first OpenAsync
    // without a lock service). So every call of a ZamrelLink runs, in the
    // order made, on the link thread, which dispatches window messages
    // between calls; the Task methods return at once. All ZamrelLinks of a
    // process share that thread: opening the link again from a second thread
    // would take the connection away from the first one's, and the library
    // refuses (10, at once) card calls on any thread but the link's. So do
    // not call the ZamrelNative card functions from other threads besides
    // it. A ZamrelLink made while another AppDomain of the process has its
    // own link thread running throws InvalidOperationException: make the
    // links in one AppDomain.
    //
    // After a call answered 1 (no reply in time: the lock service was down
    // or restarting, say), the link thread opens the library's link again
    // (initializeUSB, which restarts it at once) before its next card call,
    // so a desk that started before its lock service, or outlived a restart,
    // recovers by itself. A link thread started after the last ZamrelLink
    // was disposed does the same before its first card call, once a
    // ZamrelLink had opened the link. ReopenAfterNoReply = false turns this
    // off for a ZamrelLink's calls: they go on with 1 until OpenAsync.
    //
    // Texts the library would refuse (a "|", a character below 32, more than
    // 128 bytes, a character code page 936 lacks) raise ArgumentException
    // naming the argument; a call after Dispose raises ObjectDisposedException.
    // Everything else the library reports comes back as the result code.
    public sealed class ZamrelLink : IDisposable
    {
        readonly LinkThread thread;
        readonly object gate = new object();
        bool disposed;  // guarded by gate
        volatile bool reopenAfterNoReply = true;

        public ZamrelLink()
        {
            thread = LinkThread.Enter();
        }

        // Whether this link's card calls open the link again first after a 1
        // (see above). True unless turned off.
        public bool ReopenAfterNoReply
        {
            get { return reopenAfterNoReply; }
            set { reopenAfterNoReply = value; }
        }

        public Task<int> OpenAsync()
        {
            LinkThread.NoteOpened();
            return Post(() => thread.Open());
        }

        public Task<int> BuzzerAsync(int beep = 50) { return PostCard(() => ZamrelNative.Buzzer(1, beep), c => c); }

        public Task<ZamrelReply> ReadCardAsync()
        {
            return PostCard(() => Call(ZamrelNative.CardDataBufSize, b => ZamrelNative.ReadCard(1, b)), r => r.Code);
        }

        // lockNo: six hexadecimal characters such as "01020A"; checkOut as
        // "yyMMddHHmm"; generation 0..255.
        public Task<ZamrelReply> IssueGuestCardAsync(string lockNo, string checkOut, int generation = 1)
        {
            CheckSentText(lockNo, "lockNo");
            CheckSentText(checkOut, "checkOut");
            string now = DateTime.Now.ToString("yyMMddHHmm", CultureInfo.InvariantCulture);
            return PostCard(() => Call(ZamrelNative.CardDataBufSize,
                                       b => ZamrelNative.GuestCard(1, 0, 0, generation, 0, 0, now, checkOut, lockNo, b)),
                            r => r.Code);
        }

        public Task<ZamrelReply> EraseCardAsync()
        {
            return PostCard(() => Call(ZamrelNative.CardDataBufSize, b => ZamrelNative.CardErase(1, 0, b)), r => r.Code);
        }

        public Task<ZamrelReply> ReadCardIdAsync()
        {
            return PostCard(() => Call(ZamrelNative.CardIdBufSize, b => ZamrelNative.ReadCardID_T5557(1, b)), r => r.Code);
        }

        public Task<ZamrelReply> GetCardTypeAsync(string cardData)
        {
            CheckSentText(cardData, "cardData");
            return PostCard(() => Call(ZamrelNative.CardTypeBufSize, b => ZamrelNative.GetCardTypeByCardDataStr(cardData, b)),
                            r => r.Code);
        }

        // The local decoders and the version never wait: any thread may call them.
        public static ZamrelReply LockNumber(string cardData)
        {
            CheckEncodable(cardData, "cardData");
            return Call(ZamrelNative.LockNoBufSize, b => ZamrelNative.GetGuestLockNoByCardDataStr(0, cardData, b));
        }

        public static ZamrelReply CheckOutTime(string cardData)
        {
            CheckEncodable(cardData, "cardData");
            return Call(ZamrelNative.TimeBufSize, b => ZamrelNative.GetGuestETimeByCardDataStr(0, cardData, b));
        }

        public static ZamrelReply Version()
        {
            return Call(ZamrelNative.VersionBufSize, ZamrelNative.GetDLLVersion);
        }

        // Returns after the calls already made have finished. The link thread
        // ends with the last open ZamrelLink; the library's connection itself
        // lives as long as the process. A second Dispose does nothing.
        public void Dispose()
        {
            lock (gate) {
                if (disposed) return;
                disposed = true;
            }
            LinkThread.Leave(thread);
        }

        Task<T> Post<T>(Func<T> call)
        {
            // Under the lock, so that Dispose cannot come between the check
            // and the call joining the queue it waits for.
            lock (gate) {
                if (disposed) throw new ObjectDisposedException("ZamrelLink");
                return thread.Post(call);
            }
        }

        Task<T> PostCard<T>(Func<T> call, Func<T, int> codeOf)
        {
            bool mayReopen = reopenAfterNoReply;
            return Post(() => thread.Card(call, codeOf, mayReopen));
        }

        static ZamrelReply Call(int size, Func<byte[], int> call)
        {
            var buffer = new byte[size];
            int code = call(buffer);
            return new ZamrelReply(code, ZamrelNative.Decode(buffer));
        }

        // The library refuses such a text with 10 and sends nothing; saying
        // which argument is at fault helps more. (A null text is sent empty.)
        static void CheckSentText(string text, string argument)
        {
            if (text == null) return;
            foreach (char c in text) {
                if (c == '|' || c < ' ') {
                    throw new ArgumentException("the lock service's texts cannot hold \"|\" or a character below 32",
                                                argument);
                }
            }
            if (ZamrelNative.Encode(text, argument).Length > ZamrelNative.MaxSentTextBytes) {
                throw new ArgumentException("longer than " + ZamrelNative.MaxSentTextBytes +
                                            " bytes in code page 936", argument);
            }
        }

        static void CheckEncodable(string text, string argument)
        {
            if (text != null) ZamrelNative.Encode(text, argument);
        }
    }

    // The thread the calls of every open ZamrelLink run on, in the order made.
    // It starts with the first ZamrelLink and ends when the last one is
    // disposed; a ZamrelLink made after that starts a new one. While it runs
    // it owns a named mutex of the process, so that another AppDomain's link
    // thread (statics are per AppDomain) cannot start meanwhile.
    sealed class LinkThread
    {
        static readonly object links = new object();
        static LinkThread current;  // guarded by links
        static int openLinks;       // guarded by links
        static bool linkOpened;     // guarded by links: a ZamrelLink has opened the link

        readonly ConcurrentQueue<Action> work = new ConcurrentQueue<Action>();
        readonly Thread thread;
        readonly ManualResetEventSlim ready = new ManualResetEventSlim();
        uint threadId;
        bool stopping;  // read and written on the link thread only
        bool reopen;    // link thread only: open the link again before the next card call
        IntPtr processMark;
        Exception startFailure;

        LinkThread(bool reopenFirst)
        {
            reopen = reopenFirst;
            thread = new Thread(Run) { IsBackground = true, Name = "Zamrel link" };
            thread.Start();
            ready.Wait();
            if (startFailure != null) {
                thread.Join();
                throw startFailure;
            }
        }

        public static LinkThread Enter()
        {
            lock (links) {
                if (current == null) current = new LinkThread(linkOpened);
                openLinks++;
                return current;
            }
        }

        public static void NoteOpened()
        {
            lock (links) linkOpened = true;
        }

        // On the link thread.
        public int Open()
        {
            int code = ZamrelNative.initializeUSB(1);
            reopen = code == ZamrelNative.NoReply;
            return code;
        }

        // On the link thread: a card call, after a restart of the link when
        // the last call answered 1.
        public T Card<T>(Func<T> call, Func<T, int> codeOf, bool mayReopen)
        {
            if (mayReopen && reopen) {
                ZamrelNative.initializeUSB(1);  // returns at once; the request waits for the connection
                reopen = false;
            }
            T result = call();
            if (codeOf(result) == ZamrelNative.NoReply) reopen = true;
            return result;
        }

        // Waits for the calls already queued. The last link also ends the
        // thread, holding the lock until it has ended, so that a new link
        // cannot start a second thread while this one still makes calls.
        public static void Leave(LinkThread linkThread)
        {
            Task<bool> done;
            lock (links) {
                bool last = --openLinks == 0;
                // Queued under the lock, so always ahead of the last link's stop.
                done = linkThread.Post(() => {
                    if (last) linkThread.stopping = true;
                    return true;
                });
                if (last) {
                    current = null;
                    done.Wait();
                    linkThread.thread.Join();
                    return;
                }
            }
            done.Wait();
        }

        public Task<T> Post<T>(Func<T> call)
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
            processMark = CreateMutex(IntPtr.Zero, false, "Local\\Zamrel.LinkThread." + GetCurrentProcessId());
            uint taken = processMark == IntPtr.Zero ? WaitFailed : WaitForSingleObject(processMark, 0);
            if (taken != WaitObject0 && taken != WaitAbandoned) {
                if (processMark != IntPtr.Zero) CloseHandle(processMark);
                startFailure = new InvalidOperationException(
                    "another link thread of this process (a ZamrelLink of another AppDomain) holds the library's one " +
                    "link, which this one would take from it: make the ZamrelLinks in one AppDomain, or dispose " +
                    "the other's first");
                ready.Set();
                return;
            }
            try {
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
            } finally {
                ReleaseMutex(processMark);
                CloseHandle(processMark);
            }
        }

        const uint WmApp = 0x8000;
        const uint PmNoRemove = 0;
        const uint WaitObject0 = 0, WaitAbandoned = 0x80, WaitFailed = 0xFFFFFFFF;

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
        [DllImport("kernel32.dll")]
        static extern uint GetCurrentProcessId();
        [DllImport("kernel32.dll", CharSet = CharSet.Unicode)]
        static extern IntPtr CreateMutex(IntPtr attributes, bool initialOwner, string name);
        [DllImport("kernel32.dll")]
        static extern uint WaitForSingleObject(IntPtr handle, uint milliseconds);
        [DllImport("kernel32.dll")]
        static extern bool ReleaseMutex(IntPtr handle);
        [DllImport("kernel32.dll")]
        static extern bool CloseHandle(IntPtr handle);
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
