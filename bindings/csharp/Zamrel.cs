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
    /// <summary>
    /// The 21 functions of Zamrel.dll as zamrel.h declares them (stdcall, exported by
    /// their plain names), and the header's constants. Input texts cross as
    /// zero-terminated code page 936 bytes (<see cref="Cp936Marshaler"/>); output
    /// buffers are byte arrays of the header's sizes, read with <see cref="Decode"/>.
    /// </summary>
    /// <remarks>
    /// The library's link belongs to the thread that opened it last (<see cref="initializeUSB"/>
    /// or <see cref="ConnectToServer"/>): make every card call on that thread, and let it
    /// dispatch window messages between calls; a card call on any other thread returns
    /// <see cref="Failed"/> at once. <see cref="ZamrelLink"/> does both for you.
    /// A card call blocks its thread for up to about 3 s. Load the Zamrel.dll of the
    /// process's width: a 64-bit process (AnyCPU on 64-bit Windows) the x64 one, a
    /// 32-bit process the x86 one; the NuGet package does this by itself.
    /// </remarks>
    public static class ZamrelNative
    {
        /// <summary>The name of the library's DLL, as the declarations below load it.</summary>
        public const string Dll = "Zamrel.dll";

        // Output buffer sizes, terminating zero included.
        /// <summary>Bytes of a card data string buffer, terminating zero included: at most 128 characters.</summary>
        public const int CardDataBufSize = 129;
        /// <summary>Bytes of a card type text buffer, terminating zero included: at most 32 bytes.</summary>
        public const int CardTypeBufSize = 33;
        /// <summary>Bytes of a T5557 card identifier buffer, terminating zero included: at most 16 characters.</summary>
        public const int CardIdBufSize = 17;
        /// <summary>Bytes of a lock number buffer, terminating zero included: exactly 6 characters.</summary>
        public const int LockNoBufSize = 7;
        /// <summary>Bytes of a decoded time buffer, terminating zero included: "YYMMDDHHMM" or empty.</summary>
        public const int TimeBufSize = 11;
        /// <summary>Bytes of the version text buffer, terminating zero included.</summary>
        public const int VersionBufSize = 21;

        /// <summary>The code page of every text that crosses the interface: 936 (GBK, Simplified Chinese).</summary>
        public const int CodePage = 936;

        // The longest text, in bytes, the library sends to the lock service.
        /// <summary>
        /// The most bytes a text the library sends to the lock service may have (a lock
        /// number, a check-out time, a card data string); a longer one is refused with
        /// <see cref="Failed"/>.
        /// </summary>
        public const int MaxSentTextBytes = 128;

        // Results.
        /// <summary>Result of a card call: the lock service reports success.</summary>
        public const int Ok = 0;
        /// <summary>
        /// Result of a card call: no reply in time, a reply without status, or status 1;
        /// also the result of opening the link when the lock service could not be reached.
        /// </summary>
        public const int NoReply = 1;
        /// <summary>
        /// Result: a failure inside the library: no link was ever opened, another card call
        /// is in progress, the call was made on a thread the link does not belong to, a text
        /// was refused, or a reply field does not fit its buffer.
        /// </summary>
        public const int Failed = 10;
        /// <summary>Result of the unsupported functions, always.</summary>
        public const int Unsupported = -1;
        /// <summary>Result of <see cref="GetGGFile"/>: a local copy exists, or the exchange went through.</summary>
        public const int FetchOk = 0;
        /// <summary>Result of <see cref="GetGGFile"/>: the file server did not start the transfer.</summary>
        public const int FetchNoAnswer = -1;
        /// <summary>Result of <see cref="GetGGFile"/>: the connection could not even be started, or a failure inside.</summary>
        public const int FetchFailed = -2;

        /// <summary>
        /// Opens the link to the lock service on 127.0.0.1:10086 and moves it to the calling
        /// thread, which must make the card calls. The first opening blocks about 1 s with
        /// a running lock service, about 6 s without one; opening it again restarts the
        /// connection and returns at once.
        /// </summary>
        /// <param name="first">Not read: pass null.</param>
        /// <param name="second">Not read: pass null.</param>
        /// <returns>
        /// <see cref="Ok"/> when the link is connected; <see cref="NoReply"/> when the lock
        /// service could not be reached, or the link could not be set up (the link is kept:
        /// call again to restart it).
        /// </returns>
        [DllImport(Dll, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Ansi, ExactSpelling = true)]
        public static extern int ConnectToServer(
            [MarshalAs(UnmanagedType.CustomMarshaler, MarshalTypeRef = typeof(Cp936Marshaler))] string first,
            [MarshalAs(UnmanagedType.CustomMarshaler, MarshalTypeRef = typeof(Cp936Marshaler))] string second);
        /// <summary>Opens the link to the lock service: the same as <see cref="ConnectToServer"/>(null, null).</summary>
        /// <param name="value">Not read: pass 1.</param>
        /// <returns>As <see cref="ConnectToServer"/>: <see cref="Ok"/> or <see cref="NoReply"/>.</returns>
        [DllImport(Dll, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Ansi, ExactSpelling = true)]
        public static extern int initializeUSB(int value);
        /// <summary>
        /// Marks the link as not open: the connection stays up and card calls go on using
        /// it; the next opening makes a new link.
        /// </summary>
        /// <param name="value">Not read: pass 1.</param>
        [DllImport(Dll, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Ansi, ExactSpelling = true)]
        public static extern void CloseUSB(int value);
        /// <summary>Has no effect: the link keeps working.</summary>
        [DllImport(Dll, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Ansi, ExactSpelling = true)]
        public static extern void DisConnect();
        /// <summary>Reads the card that lies on the encoder. Blocks at most about 3.1 s.</summary>
        /// <param name="value">Not read: pass 1.</param>
        /// <param name="cardData">
        /// Out: <see cref="CardDataBufSize"/> bytes that receive the card data string (read
        /// with <see cref="Decode"/>), or the blank card's string when the reply carried none.
        /// </param>
        /// <returns>
        /// The lock service's status: <see cref="Ok"/>, its own codes, <see cref="NoReply"/>
        /// (no reply in time) or <see cref="Failed"/>.
        /// </returns>
        [DllImport(Dll, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Ansi, ExactSpelling = true)]
        public static extern int ReadCard(int value, byte[] cardData);
        /// <summary>Has the lock service write a guest card on the card on the encoder. Blocks at most about 3.1 s.</summary>
        /// <param name="value">Not read: pass 1.</param>
        /// <param name="coID">Hotel identifier; not read: pass 0.</param>
        /// <param name="cardNo">Card number; only its lowest byte is sent (front-desk programs pass 0).</param>
        /// <param name="dai">
        /// Guest generation, 0 to 255: a card of a later generation overrides the earlier
        /// ones of the same lock.
        /// </param>
        /// <param name="reserved1">Not read: pass 0.</param>
        /// <param name="reserved2">Not read: pass 0.</param>
        /// <param name="issueTime">Not read: pass the current time as "yyMMddHHmm".</param>
        /// <param name="eTime">The check-out time, ten digits "yyMMddHHmm".</param>
        /// <param name="lockNo">The lock number, six hexadecimal characters such as "01020A".</param>
        /// <param name="cardData">
        /// Out: <see cref="CardDataBufSize"/> bytes that receive the data string of the card
        /// written, or the blank card's string when the reply carried none.
        /// </param>
        /// <returns>
        /// The lock service's status: <see cref="Ok"/>, its own codes, <see cref="NoReply"/>,
        /// or <see cref="Failed"/> (also at once, nothing sent, for a text with "|", a
        /// character below 32 or more than 128 bytes).
        /// </returns>
        /// <exception cref="ArgumentException">A text has a character that code page 936 cannot hold.</exception>
        [DllImport(Dll, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Ansi, ExactSpelling = true)]
        public static extern int GuestCard(int value, int coID, int cardNo, int dai, int reserved1, int reserved2,
            [MarshalAs(UnmanagedType.CustomMarshaler, MarshalTypeRef = typeof(Cp936Marshaler))] string issueTime,
            [MarshalAs(UnmanagedType.CustomMarshaler, MarshalTypeRef = typeof(Cp936Marshaler))] string eTime,
            [MarshalAs(UnmanagedType.CustomMarshaler, MarshalTypeRef = typeof(Cp936Marshaler))] string lockNo,
            byte[] cardData);
        /// <summary>Erases the card that lies on the encoder. Blocks at most about 3.1 s.</summary>
        /// <param name="value">Not read: pass 1.</param>
        /// <param name="coID">Not read: pass 0.</param>
        /// <param name="cardData">
        /// Out: <see cref="CardDataBufSize"/> bytes that receive the card data string the lock
        /// service hands back, or the blank card's string.
        /// </param>
        /// <returns>The lock service's status: <see cref="Ok"/>, its own codes, <see cref="NoReply"/> or <see cref="Failed"/>.</returns>
        [DllImport(Dll, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Ansi, ExactSpelling = true)]
        public static extern int CardErase(int value, int coID, byte[] cardData);
        /// <summary>Sounds the encoder's buzzer. Blocks at most about 2.1 s.</summary>
        /// <param name="value">Not read: pass 1.</param>
        /// <param name="beep">The buzzer value (front-desk programs pass 50).</param>
        /// <returns>The lock service's status: <see cref="Ok"/>, its own codes, <see cref="NoReply"/> or <see cref="Failed"/>.</returns>
        [DllImport(Dll, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Ansi, ExactSpelling = true)]
        public static extern int Buzzer(int value, int beep);
        /// <summary>Reads the identifier of the T5557 card on the encoder. Blocks at most about 2.0 s.</summary>
        /// <param name="value">Not read: pass 1.</param>
        /// <param name="cardId">
        /// Out: <see cref="CardIdBufSize"/> bytes that receive the identifier, or
        /// "FFFFFFFFFFFFFFFF" when the reply carried none.
        /// </param>
        /// <returns>The lock service's status: <see cref="Ok"/>, its own codes, <see cref="NoReply"/> or <see cref="Failed"/>.</returns>
        [DllImport(Dll, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Ansi, ExactSpelling = true)]
        public static extern int ReadCardID_T5557(int value, byte[] cardId);
        /// <summary>
        /// Asks the lock service for the type of card a card data string describes.
        /// Blocks at most about 2.0 s.
        /// </summary>
        /// <param name="cardHexStr">The card data string, sent unchanged.</param>
        /// <param name="cardType">
        /// Out: <see cref="CardTypeBufSize"/> bytes that receive the type text, in code page
        /// 936; its first character is the type code ("6" guest card, "F" blank card).
        /// </param>
        /// <returns>
        /// The lock service's status: <see cref="Ok"/>, its own codes, <see cref="NoReply"/>,
        /// or <see cref="Failed"/> (also at once, nothing sent, for a refused text).
        /// </returns>
        /// <exception cref="ArgumentException">The text has a character that code page 936 cannot hold.</exception>
        [DllImport(Dll, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Ansi, ExactSpelling = true)]
        public static extern int GetCardTypeByCardDataStr(
            [MarshalAs(UnmanagedType.CustomMarshaler, MarshalTypeRef = typeof(Cp936Marshaler))] string cardHexStr,
            byte[] cardType);
        /// <summary>The lock number of a guest card, decoded locally: no lock service, no waiting, any thread.</summary>
        /// <param name="coID">Not read: pass 0.</param>
        /// <param name="cardHexStr">A card data string.</param>
        /// <param name="lockNo">
        /// Out: <see cref="LockNoBufSize"/> bytes that receive six upper-case hexadecimal
        /// characters such as "01020A".
        /// </param>
        /// <returns>
        /// <see cref="Ok"/>, or <see cref="Failed"/> when the string is too short or holds a
        /// character that is not hexadecimal where the lock number lies (the buffer is then left as it was).
        /// </returns>
        /// <exception cref="ArgumentException">The text has a character that code page 936 cannot hold.</exception>
        [DllImport(Dll, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Ansi, ExactSpelling = true)]
        public static extern int GetGuestLockNoByCardDataStr(int coID,
            [MarshalAs(UnmanagedType.CustomMarshaler, MarshalTypeRef = typeof(Cp936Marshaler))] string cardHexStr,
            byte[] lockNo);
        /// <summary>The check-out time of a guest card, decoded locally: no lock service, no waiting, any thread.</summary>
        /// <param name="coID">Not read: pass 0.</param>
        /// <param name="cardHexStr">A card data string.</param>
        /// <param name="eTime">
        /// Out: <see cref="TimeBufSize"/> bytes that receive ten digits "YYMMDDHHMM", or the
        /// empty text when the string is too short.
        /// </param>
        /// <returns>
        /// <see cref="Ok"/>, or <see cref="Failed"/> when a character that is not hexadecimal
        /// lies where the time does (the buffer is then left as it was).
        /// </returns>
        /// <exception cref="ArgumentException">The text has a character that code page 936 cannot hold.</exception>
        [DllImport(Dll, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Ansi, ExactSpelling = true)]
        public static extern int GetGuestETimeByCardDataStr(int coID,
            [MarshalAs(UnmanagedType.CustomMarshaler, MarshalTypeRef = typeof(Cp936Marshaler))] string cardHexStr,
            byte[] eTime);
        /// <summary>The library's version text, "Velkor-20250108-5555". Needs no link; any thread.</summary>
        /// <param name="version">Out: <see cref="VersionBufSize"/> bytes that receive the text.</param>
        /// <returns><see cref="Ok"/>; <see cref="Failed"/> when <paramref name="version"/> is null.</returns>
        [DllImport(Dll, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Ansi, ExactSpelling = true)]
        public static extern int GetDLLVersion(byte[] version);
        /// <summary>
        /// Asks a file server for a file, on a new link that then stays the current one:
        /// later card calls talk to the file server until the link to the lock service is
        /// opened again. This version receives no file: with any server it ends with
        /// <see cref="FetchNoAnswer"/>.
        /// </summary>
        /// <param name="host">The file server's host name or dotted address.</param>
        /// <param name="port">Its port, as decimal text.</param>
        /// <param name="code">The file code, appended to each request.</param>
        /// <param name="reserved1">Not read: pass 0.</param>
        /// <param name="folder">The target folder, with or without a closing "\".</param>
        /// <param name="reserved2">Not read: pass 0.</param>
        /// <returns>
        /// <see cref="FetchOk"/>, <see cref="FetchNoAnswer"/> (after about 16 s when the
        /// transfer does not start, also when no file server listens there) or
        /// <see cref="FetchFailed"/> (at once: a port that is not a number, an empty or unknown
        /// host, a connection that cannot even be started, a refused code).
        /// </returns>
        /// <exception cref="ArgumentException">A text has a character that code page 936 cannot hold.</exception>
        [DllImport(Dll, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Ansi, ExactSpelling = true)]
        public static extern int GetGGFile(
            [MarshalAs(UnmanagedType.CustomMarshaler, MarshalTypeRef = typeof(Cp936Marshaler))] string host,
            [MarshalAs(UnmanagedType.CustomMarshaler, MarshalTypeRef = typeof(Cp936Marshaler))] string port,
            [MarshalAs(UnmanagedType.CustomMarshaler, MarshalTypeRef = typeof(Cp936Marshaler))] string code,
            int reserved1,
            [MarshalAs(UnmanagedType.CustomMarshaler, MarshalTypeRef = typeof(Cp936Marshaler))] string folder,
            int reserved2);
        /// <summary>Not supported: does nothing.</summary>
        /// <param name="a">Not read.</param>
        /// <param name="b">Not read.</param>
        /// <returns><see cref="Unsupported"/> (-1), at once.</returns>
        [DllImport(Dll, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Ansi, ExactSpelling = true)]
        public static extern int DirectReadUSB(int a, int b);
        /// <summary>Not supported: does nothing.</summary>
        /// <param name="a">Not read.</param>
        /// <param name="b">Not read.</param>
        /// <param name="c">Not read.</param>
        /// <returns><see cref="Unsupported"/> (-1), at once.</returns>
        [DllImport(Dll, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Ansi, ExactSpelling = true)]
        public static extern int DirectWriteUSB(int a, int b, int c);
        /// <summary>Not supported: does nothing.</summary>
        /// <param name="a">Not read.</param>
        /// <param name="b">Not read.</param>
        /// <param name="c">Not read.</param>
        /// <returns><see cref="Unsupported"/> (-1), at once.</returns>
        [DllImport(Dll, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Ansi, ExactSpelling = true)]
        public static extern int a_hex(int a, int b, int c);
        /// <summary>Not supported: does nothing.</summary>
        /// <param name="a">Not read.</param>
        /// <param name="b">Not read.</param>
        /// <param name="c">Not read.</param>
        /// <returns><see cref="Unsupported"/> (-1), at once.</returns>
        [DllImport(Dll, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Ansi, ExactSpelling = true)]
        public static extern int hex_a(int a, int b, int c);
        /// <summary>Not supported: does nothing.</summary>
        /// <param name="a">Not read.</param>
        /// <param name="b">Not read.</param>
        /// <returns><see cref="Unsupported"/> (-1), at once.</returns>
        [DllImport(Dll, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Ansi, ExactSpelling = true)]
        public static extern int GetOpenRecordByDataStr(int a, int b);
        /// <summary>Not supported: does nothing.</summary>
        /// <param name="a">Not read.</param>
        /// <param name="b">Not read.</param>
        /// <returns><see cref="Unsupported"/> (-1), at once.</returns>
        [DllImport(Dll, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Ansi, ExactSpelling = true)]
        public static extern int ReadRecord(int a, int b);
        /// <summary>Not supported: does nothing.</summary>
        /// <param name="a">Not read.</param>
        /// <param name="b">Not read.</param>
        /// <param name="c">Not read.</param>
        /// <param name="d">Not read.</param>
        /// <param name="e">Not read.</param>
        /// <param name="f">Not read.</param>
        /// <param name="g">Not read.</param>
        /// <returns><see cref="Unsupported"/> (-1), at once.</returns>
        [DllImport(Dll, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Ansi, ExactSpelling = true)]
        public static extern int LimitCard(int a, int b, int c, int d, int e, int f, int g);

        // The text in a buffer the library wrote, up to its terminating zero.
        /// <summary>The text in a buffer the library wrote, up to its terminating zero, decoded from code page 936.</summary>
        /// <param name="buffer">An output buffer of one of the functions above.</param>
        /// <returns>The text; the empty text when the buffer begins with a zero.</returns>
        /// <exception cref="ArgumentNullException"><paramref name="buffer"/> is null.</exception>
        /// <exception cref="ArgumentException">The bytes are not a code page 936 text.</exception>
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
        /// <summary>A text as code page 936 bytes, without a terminating zero.</summary>
        /// <param name="text">The text.</param>
        /// <returns>Its bytes; none for the empty text.</returns>
        /// <exception cref="ArgumentNullException"><paramref name="text"/> is null.</exception>
        /// <exception cref="ArgumentException">
        /// A character has no code in code page 936 (it is never replaced by a look-alike or "?").
        /// </exception>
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
    /// <summary>
    /// Marshals a string argument as a zero-terminated code page 936 text, whatever the
    /// system's ANSI code page; null stays a null pointer. For
    /// <c>[MarshalAs(UnmanagedType.CustomMarshaler, MarshalTypeRef = typeof(Cp936Marshaler))]</c>
    /// on input texts (the declarations of <see cref="ZamrelNative"/> use it).
    /// </summary>
    public sealed class Cp936Marshaler : ICustomMarshaler
    {
        static readonly Cp936Marshaler instance = new Cp936Marshaler();

        /// <summary>The one instance, which the runtime asks for.</summary>
        /// <param name="cookie">The MarshalCookie; not read.</param>
        /// <returns>The marshaler.</returns>
        public static ICustomMarshaler GetInstance(string cookie) { return instance; }

        /// <summary>Copies a string into unmanaged memory as zero-terminated code page 936 bytes.</summary>
        /// <param name="managed">The string, or null.</param>
        /// <returns>The unmanaged text, or a null pointer for null; freed by <see cref="CleanUpNativeData"/>.</returns>
        /// <exception cref="ArgumentException">A character has no code in code page 936.</exception>
        public IntPtr MarshalManagedToNative(object managed)
        {
            if (managed == null) return IntPtr.Zero;
            byte[] bytes = ZamrelNative.Encode((string)managed);
            IntPtr text = Marshal.AllocHGlobal(bytes.Length + 1);
            Marshal.Copy(bytes, 0, text, bytes.Length);
            Marshal.WriteByte(text, bytes.Length, 0);
            return text;
        }

        /// <summary>Frees a text made by <see cref="MarshalManagedToNative"/>.</summary>
        /// <param name="text">The unmanaged text, or a null pointer.</param>
        public void CleanUpNativeData(IntPtr text)
        {
            if (text != IntPtr.Zero) Marshal.FreeHGlobal(text);
        }

        // Only inputs are marshalled this way: outputs are byte buffers.
        /// <summary>Not supported: only input texts are marshalled this way (outputs are byte buffers).</summary>
        /// <param name="text">Not read.</param>
        /// <returns>Never returns.</returns>
        /// <exception cref="NotSupportedException">Always.</exception>
        public object MarshalNativeToManaged(IntPtr text) { throw new NotSupportedException(); }
        /// <summary>Does nothing: no managed data is made.</summary>
        /// <param name="managed">Not read.</param>
        public void CleanUpManagedData(object managed) { }
        /// <summary>-1: the marshaler handles no value types.</summary>
        /// <returns>-1.</returns>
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
    /// <summary>A result code and the text the call wrote (decoded from code page 936).</summary>
    public sealed class ZamrelReply
    {
        /// <summary>A reply of the given code and text.</summary>
        /// <param name="code">The result code.</param>
        /// <param name="text">The text.</param>
        public ZamrelReply(int code, string text)
        {
            Code = code;
            Text = text;
        }
        /// <summary>
        /// The result code: <see cref="ZamrelNative.Ok"/>, the lock service's own status,
        /// <see cref="ZamrelNative.NoReply"/> or <see cref="ZamrelNative.Failed"/>.
        /// </summary>
        public int Code { get; private set; }
        /// <summary>The text the call wrote: a card data string, a card type, an identifier, a lock number, a time or the version.</summary>
        public string Text { get; private set; }
        /// <summary>Whether <see cref="Code"/> is <see cref="ZamrelNative.Ok"/>.</summary>
        public bool Ok { get { return Code == ZamrelNative.Ok; } }
        /// <summary>The code and the text, separated by a blank.</summary>
        /// <returns>For example "0 Velkor-20250108-5555".</returns>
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
    /// <summary>
    /// The link to the lock service, kept on one thread: every card call of every
    /// ZamrelLink of the process runs, in the order made, on one link thread that
    /// dispatches window messages between calls, and each Task method returns at once.
    /// </summary>
    /// <remarks>
    /// Make one ZamrelLink for the program's life, <see cref="OpenAsync"/> it, then make the
    /// card calls. After a card call answered <see cref="ZamrelNative.NoReply"/> (the lock
    /// service was down or restarting, say), the link thread opens the library's link
    /// again before its next card call, so a desk that started before its lock service,
    /// or outlived a restart, recovers by itself (<see cref="ReopenAfterNoReply"/>). Do not call the card functions of <see cref="ZamrelNative"/> from other
    /// threads besides it. A text the library would refuse (a "|", a character below 32,
    /// more than 128 bytes in code page 936, a character code page 936 lacks) throws
    /// <see cref="ArgumentException"/> naming the argument, before anything is sent; a call
    /// after <see cref="Dispose"/> throws <see cref="ObjectDisposedException"/>. Everything
    /// else the library reports comes back as the result code. When Zamrel.dll cannot be
    /// loaded, a Task method's task faults (a static method throws) with
    /// <see cref="DllNotFoundException"/> (none found) or <see cref="BadImageFormatException"/>
    /// (one of the other width).
    /// </remarks>
    public sealed class ZamrelLink : IDisposable
    {
        readonly LinkThread thread;
        readonly object gate = new object();
        bool disposed;  // guarded by gate
        volatile bool reopenAfterNoReply = true;

        /// <summary>A link on the process's link thread, which starts with the first ZamrelLink.</summary>
        /// <exception cref="InvalidOperationException">
        /// Another AppDomain of the process has a link thread running, whose link this one
        /// would take: make the links in one AppDomain.
        /// </exception>
        public ZamrelLink()
        {
            thread = LinkThread.Enter();
        }

        // Whether this link's card calls open the link again first after a 1
        // (see above). True unless turned off.
        /// <summary>
        /// Whether this link's card calls open the library's link again first after a call
        /// answered <see cref="ZamrelNative.NoReply"/>. True unless turned off; when false,
        /// they go on answering 1 until <see cref="OpenAsync"/>.
        /// </summary>
        public bool ReopenAfterNoReply
        {
            get { return reopenAfterNoReply; }
            set { reopenAfterNoReply = value; }
        }

        /// <summary>
        /// Opens the library's link to the lock service on the link thread
        /// (<see cref="ZamrelNative.initializeUSB"/>): about 1 s with a running lock service,
        /// about 6 s without one; opening it again restarts the connection at once.
        /// </summary>
        /// <returns>
        /// A task of the result: <see cref="ZamrelNative.Ok"/>, or <see cref="ZamrelNative.NoReply"/>
        /// when the lock service could not be reached (open again to retry).
        /// </returns>
        /// <exception cref="ObjectDisposedException">The link was disposed.</exception>
        public Task<int> OpenAsync()
        {
            LinkThread.NoteOpened();
            return Post(() => thread.Open());
        }

        /// <summary>Sounds the encoder's buzzer (<see cref="ZamrelNative.Buzzer"/>).</summary>
        /// <param name="beep">The buzzer value (front-desk programs pass 50).</param>
        /// <returns>
        /// A task of the lock service's status: <see cref="ZamrelNative.Ok"/>, its own codes,
        /// <see cref="ZamrelNative.NoReply"/> or <see cref="ZamrelNative.Failed"/>.
        /// </returns>
        /// <exception cref="ObjectDisposedException">The link was disposed.</exception>
        public Task<int> BuzzerAsync(int beep = 50) { return PostCard(() => ZamrelNative.Buzzer(1, beep), c => c); }

        /// <summary>Reads the card on the encoder (<see cref="ZamrelNative.ReadCard"/>).</summary>
        /// <returns>
        /// A task of the reply: the lock service's status (<see cref="ZamrelNative.Ok"/>, its own
        /// codes, <see cref="ZamrelNative.NoReply"/> or <see cref="ZamrelNative.Failed"/>) and the
        /// card data string, or the blank card's string when none came.
        /// </returns>
        /// <exception cref="ObjectDisposedException">The link was disposed.</exception>
        public Task<ZamrelReply> ReadCardAsync()
        {
            return PostCard(() => Call(ZamrelNative.CardDataBufSize, b => ZamrelNative.ReadCard(1, b)), r => r.Code);
        }

        // lockNo: six hexadecimal characters such as "01020A"; checkOut as
        // "yyMMddHHmm"; generation 0..255.
        /// <summary>
        /// Has the lock service write a guest card on the card on the encoder
        /// (<see cref="ZamrelNative.GuestCard"/>, with the current time as the issue time).
        /// </summary>
        /// <param name="lockNo">The lock number, six hexadecimal characters such as "01020A".</param>
        /// <param name="checkOut">The check-out time as "yyMMddHHmm", such as "2712161200".</param>
        /// <param name="generation">
        /// The guest generation, 0 to 255: a card of a later generation overrides the earlier
        /// ones of the same lock.
        /// </param>
        /// <returns>
        /// A task of the reply: the lock service's status (<see cref="ZamrelNative.Ok"/>, its own
        /// codes, <see cref="ZamrelNative.NoReply"/> or <see cref="ZamrelNative.Failed"/>) and the
        /// data string of the card written.
        /// </returns>
        /// <exception cref="ArgumentException">
        /// <paramref name="lockNo"/> or <paramref name="checkOut"/> holds a "|", a character below
        /// 32 or one code page 936 lacks, or is longer than 128 bytes; nothing is sent.
        /// </exception>
        /// <exception cref="ObjectDisposedException">The link was disposed.</exception>
        public Task<ZamrelReply> IssueGuestCardAsync(string lockNo, string checkOut, int generation = 1)
        {
            CheckSentText(lockNo, "lockNo");
            CheckSentText(checkOut, "checkOut");
            string now = DateTime.Now.ToString("yyMMddHHmm", CultureInfo.InvariantCulture);
            return PostCard(() => Call(ZamrelNative.CardDataBufSize,
                                       b => ZamrelNative.GuestCard(1, 0, 0, generation, 0, 0, now, checkOut, lockNo, b)),
                            r => r.Code);
        }

        /// <summary>Erases the card on the encoder (<see cref="ZamrelNative.CardErase"/>).</summary>
        /// <returns>
        /// A task of the reply: the lock service's status (<see cref="ZamrelNative.Ok"/>, its own
        /// codes, <see cref="ZamrelNative.NoReply"/> or <see cref="ZamrelNative.Failed"/>) and the
        /// card data string it hands back.
        /// </returns>
        /// <exception cref="ObjectDisposedException">The link was disposed.</exception>
        public Task<ZamrelReply> EraseCardAsync()
        {
            return PostCard(() => Call(ZamrelNative.CardDataBufSize, b => ZamrelNative.CardErase(1, 0, b)), r => r.Code);
        }

        /// <summary>Reads the identifier of the T5557 card on the encoder (<see cref="ZamrelNative.ReadCardID_T5557"/>).</summary>
        /// <returns>
        /// A task of the reply: the lock service's status (<see cref="ZamrelNative.Ok"/>, its own
        /// codes, <see cref="ZamrelNative.NoReply"/> or <see cref="ZamrelNative.Failed"/>) and the
        /// identifier, or "FFFFFFFFFFFFFFFF" when none came.
        /// </returns>
        /// <exception cref="ObjectDisposedException">The link was disposed.</exception>
        public Task<ZamrelReply> ReadCardIdAsync()
        {
            return PostCard(() => Call(ZamrelNative.CardIdBufSize, b => ZamrelNative.ReadCardID_T5557(1, b)), r => r.Code);
        }

        /// <summary>
        /// Asks the lock service for the type of card a card data string describes
        /// (<see cref="ZamrelNative.GetCardTypeByCardDataStr"/>).
        /// </summary>
        /// <param name="cardData">A card data string, such as <see cref="ZamrelReply.Text"/> of <see cref="ReadCardAsync"/>.</param>
        /// <returns>
        /// A task of the reply: the lock service's status (<see cref="ZamrelNative.Ok"/>, its own
        /// codes, <see cref="ZamrelNative.NoReply"/> or <see cref="ZamrelNative.Failed"/>) and the
        /// type text, whose first character is the type code ("6" guest card, "F" blank card).
        /// </returns>
        /// <exception cref="ArgumentException">
        /// <paramref name="cardData"/> holds a "|", a character below 32 or one code page 936
        /// lacks, or is longer than 128 bytes; nothing is sent.
        /// </exception>
        /// <exception cref="ObjectDisposedException">The link was disposed.</exception>
        public Task<ZamrelReply> GetCardTypeAsync(string cardData)
        {
            CheckSentText(cardData, "cardData");
            return PostCard(() => Call(ZamrelNative.CardTypeBufSize, b => ZamrelNative.GetCardTypeByCardDataStr(cardData, b)),
                            r => r.Code);
        }

        // The local decoders and the version never wait: any thread may call them.
        /// <summary>
        /// The lock number of a guest card, decoded locally
        /// (<see cref="ZamrelNative.GetGuestLockNoByCardDataStr"/>): no lock service, no link,
        /// any thread, at once.
        /// </summary>
        /// <param name="cardData">A card data string.</param>
        /// <returns>
        /// <see cref="ZamrelNative.Ok"/> and six hexadecimal characters such as "01020A", or
        /// <see cref="ZamrelNative.Failed"/> when the string holds no lock number.
        /// </returns>
        /// <exception cref="ArgumentException"><paramref name="cardData"/> has a character code page 936 lacks.</exception>
        public static ZamrelReply LockNumber(string cardData)
        {
            CheckEncodable(cardData, "cardData");
            return Call(ZamrelNative.LockNoBufSize, b => ZamrelNative.GetGuestLockNoByCardDataStr(0, cardData, b));
        }

        /// <summary>
        /// The check-out time of a guest card, decoded locally
        /// (<see cref="ZamrelNative.GetGuestETimeByCardDataStr"/>): no lock service, no link,
        /// any thread, at once.
        /// </summary>
        /// <param name="cardData">A card data string.</param>
        /// <returns>
        /// <see cref="ZamrelNative.Ok"/> and ten digits "YYMMDDHHMM" (empty for a string too
        /// short), or <see cref="ZamrelNative.Failed"/> when the time is not hexadecimal.
        /// </returns>
        /// <exception cref="ArgumentException"><paramref name="cardData"/> has a character code page 936 lacks.</exception>
        public static ZamrelReply CheckOutTime(string cardData)
        {
            CheckEncodable(cardData, "cardData");
            return Call(ZamrelNative.TimeBufSize, b => ZamrelNative.GetGuestETimeByCardDataStr(0, cardData, b));
        }

        /// <summary>
        /// The library's version text (<see cref="ZamrelNative.GetDLLVersion"/>): no lock
        /// service, no link, any thread, at once.
        /// </summary>
        /// <returns><see cref="ZamrelNative.Ok"/> and "Velkor-20250108-5555".</returns>
        public static ZamrelReply Version()
        {
            return Call(ZamrelNative.VersionBufSize, ZamrelNative.GetDLLVersion);
        }

        // Returns after the calls already made have finished. The link thread
        // ends with the last open ZamrelLink; the library's connection itself
        // lives as long as the process. A second Dispose does nothing.
        /// <summary>
        /// Returns after the calls already made have finished. The link thread ends with
        /// the last open ZamrelLink; the library's connection itself lives as long as the
        /// process. A second Dispose does nothing.
        /// </summary>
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
