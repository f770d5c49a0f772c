Attribute VB_Name = "Zamrel"
' Zamrel.dll for Visual Basic 6 and VBA (Office 2007 and earlier, and the
' 32-bit and 64-bit Office 2010 and later).
'
' VB6 and 32-bit Office are 32-bit processes: use dist\x86\Zamrel.dll;
' 64-bit Office needs dist\x64\Zamrel.dll. Put it beside the program or on
' the PATH. Declare makes stdcall calls, the convention of both DLLs. C's int
' is VB's Long, 32 bits in 64-bit Office too (VB's Integer is 16 bits).
'
' Inputs: a "ByVal ... As String" argument passes an 8-bit text, converted by
' VB in the system's code page; the texts of the card functions are ASCII.
' Outputs: pass the first byte, buffer(0), of a buffer made with
' ZamrelBuffer(ZAMREL_..._BUFSIZE), and read it with ZamrelText, which
' decodes it from code page 936 (Simplified Chinese) whatever the system's
' code page. (A String buffer would come back already decoded by VB in the
' system's code page, which garbles Chinese on any other.)
'
' Call everything from the thread that called initializeUSB (in VB6 the one
' UI thread); a card call waits up to about 3 s and keeps the forms painted.
Option Explicit

' Output buffer sizes, terminating zero included.
Public Const ZAMREL_CARDDATA_BUFSIZE As Long = 129
Public Const ZAMREL_CARDTYPE_BUFSIZE As Long = 33
Public Const ZAMREL_CARDID_BUFSIZE As Long = 17
Public Const ZAMREL_LOCKNO_BUFSIZE As Long = 7
Public Const ZAMREL_TIME_BUFSIZE As Long = 11
Public Const ZAMREL_VERSION_BUFSIZE As Long = 21

Public Const ZAMREL_CODEPAGE As Long = 936

' Results.
Public Const ZAMREL_OK As Long = 0
Public Const ZAMREL_NO_REPLY As Long = 1
Public Const ZAMREL_FAILED As Long = 10
Public Const ZAMREL_UNSUPPORTED As Long = -1
Public Const ZAMREL_FETCH_OK As Long = 0
Public Const ZAMREL_FETCH_NO_ANSWER As Long = -1
Public Const ZAMREL_FETCH_FAILED As Long = -2

' Office 2010 and later (VBA7) want PtrSafe on every Declare. The library's
' arguments stay the same in 64-bit Office: Long is 32 bits like C's int, and
' VB passes a String or a ByRef Byte as a pointer of the process's width by
' itself. Only an argument that is itself a pointer held in a variable would
' be LongPtr: here the characters' address in MultiByteToWideChar below.
#If VBA7 Then
Public Declare PtrSafe Function ConnectToServer Lib "Zamrel.dll" (ByVal first As String, ByVal second As String) As Long
Public Declare PtrSafe Function initializeUSB Lib "Zamrel.dll" (ByVal value As Long) As Long
Public Declare PtrSafe Sub CloseUSB Lib "Zamrel.dll" (ByVal value As Long)
Public Declare PtrSafe Sub DisConnect Lib "Zamrel.dll" ()
Public Declare PtrSafe Function ReadCard Lib "Zamrel.dll" (ByVal value As Long, ByRef cardData As Byte) As Long
Public Declare PtrSafe Function GuestCard Lib "Zamrel.dll" (ByVal value As Long, ByVal coID As Long, ByVal cardNo As Long, ByVal dai As Long, ByVal reserved1 As Long, ByVal reserved2 As Long, ByVal issueTime As String, ByVal eTime As String, ByVal lockNo As String, ByRef cardData As Byte) As Long
Public Declare PtrSafe Function CardErase Lib "Zamrel.dll" (ByVal value As Long, ByVal coID As Long, ByRef cardData As Byte) As Long
Public Declare PtrSafe Function Buzzer Lib "Zamrel.dll" (ByVal value As Long, ByVal beep As Long) As Long
Public Declare PtrSafe Function ReadCardID_T5557 Lib "Zamrel.dll" (ByVal value As Long, ByRef cardId As Byte) As Long
Public Declare PtrSafe Function GetCardTypeByCardDataStr Lib "Zamrel.dll" (ByVal cardHexStr As String, ByRef cardType As Byte) As Long
Public Declare PtrSafe Function GetGuestLockNoByCardDataStr Lib "Zamrel.dll" (ByVal coID As Long, ByVal cardHexStr As String, ByRef lockNo As Byte) As Long
Public Declare PtrSafe Function GetGuestETimeByCardDataStr Lib "Zamrel.dll" (ByVal coID As Long, ByVal cardHexStr As String, ByRef eTime As Byte) As Long
Public Declare PtrSafe Function GetDLLVersion Lib "Zamrel.dll" (ByRef version As Byte) As Long
Public Declare PtrSafe Function GetGGFile Lib "Zamrel.dll" (ByVal host As String, ByVal port As String, ByVal code As String, ByVal reserved1 As Long, ByVal folder As String, ByVal reserved2 As Long) As Long
Public Declare PtrSafe Function DirectReadUSB Lib "Zamrel.dll" (ByVal a As Long, ByVal b As Long) As Long
Public Declare PtrSafe Function DirectWriteUSB Lib "Zamrel.dll" (ByVal a As Long, ByVal b As Long, ByVal c As Long) As Long
Public Declare PtrSafe Function a_hex Lib "Zamrel.dll" (ByVal a As Long, ByVal b As Long, ByVal c As Long) As Long
Public Declare PtrSafe Function hex_a Lib "Zamrel.dll" (ByVal a As Long, ByVal b As Long, ByVal c As Long) As Long
Public Declare PtrSafe Function GetOpenRecordByDataStr Lib "Zamrel.dll" (ByVal a As Long, ByVal b As Long) As Long
Public Declare PtrSafe Function ReadRecord Lib "Zamrel.dll" (ByVal a As Long, ByVal b As Long) As Long
Public Declare PtrSafe Function LimitCard Lib "Zamrel.dll" (ByVal a As Long, ByVal b As Long, ByVal c As Long, ByVal d As Long, ByVal e As Long, ByVal f As Long, ByVal g As Long) As Long

Private Declare PtrSafe Function MultiByteToWideChar Lib "kernel32" (ByVal codePage As Long, ByVal flags As Long, ByRef bytes As Byte, ByVal byteCount As Long, ByVal chars As LongPtr, ByVal charCount As Long) As Long
#Else
Public Declare Function ConnectToServer Lib "Zamrel.dll" (ByVal first As String, ByVal second As String) As Long
Public Declare Function initializeUSB Lib "Zamrel.dll" (ByVal value As Long) As Long
Public Declare Sub CloseUSB Lib "Zamrel.dll" (ByVal value As Long)
Public Declare Sub DisConnect Lib "Zamrel.dll" ()
Public Declare Function ReadCard Lib "Zamrel.dll" (ByVal value As Long, ByRef cardData As Byte) As Long
Public Declare Function GuestCard Lib "Zamrel.dll" (ByVal value As Long, ByVal coID As Long, ByVal cardNo As Long, ByVal dai As Long, ByVal reserved1 As Long, ByVal reserved2 As Long, ByVal issueTime As String, ByVal eTime As String, ByVal lockNo As String, ByRef cardData As Byte) As Long
Public Declare Function CardErase Lib "Zamrel.dll" (ByVal value As Long, ByVal coID As Long, ByRef cardData As Byte) As Long
Public Declare Function Buzzer Lib "Zamrel.dll" (ByVal value As Long, ByVal beep As Long) As Long
Public Declare Function ReadCardID_T5557 Lib "Zamrel.dll" (ByVal value As Long, ByRef cardId As Byte) As Long
Public Declare Function GetCardTypeByCardDataStr Lib "Zamrel.dll" (ByVal cardHexStr As String, ByRef cardType As Byte) As Long
Public Declare Function GetGuestLockNoByCardDataStr Lib "Zamrel.dll" (ByVal coID As Long, ByVal cardHexStr As String, ByRef lockNo As Byte) As Long
Public Declare Function GetGuestETimeByCardDataStr Lib "Zamrel.dll" (ByVal coID As Long, ByVal cardHexStr As String, ByRef eTime As Byte) As Long
Public Declare Function GetDLLVersion Lib "Zamrel.dll" (ByRef version As Byte) As Long
Public Declare Function GetGGFile Lib "Zamrel.dll" (ByVal host As String, ByVal port As String, ByVal code As String, ByVal reserved1 As Long, ByVal folder As String, ByVal reserved2 As Long) As Long
Public Declare Function DirectReadUSB Lib "Zamrel.dll" (ByVal a As Long, ByVal b As Long) As Long
Public Declare Function DirectWriteUSB Lib "Zamrel.dll" (ByVal a As Long, ByVal b As Long, ByVal c As Long) As Long
Public Declare Function a_hex Lib "Zamrel.dll" (ByVal a As Long, ByVal b As Long, ByVal c As Long) As Long
Public Declare Function hex_a Lib "Zamrel.dll" (ByVal a As Long, ByVal b As Long, ByVal c As Long) As Long
Public Declare Function GetOpenRecordByDataStr Lib "Zamrel.dll" (ByVal a As Long, ByVal b As Long) As Long
Public Declare Function ReadRecord Lib "Zamrel.dll" (ByVal a As Long, ByVal b As Long) As Long
Public Declare Function LimitCard Lib "Zamrel.dll" (ByVal a As Long, ByVal b As Long, ByVal c As Long, ByVal d As Long, ByVal e As Long, ByVal f As Long, ByVal g As Long) As Long

Private Declare Function MultiByteToWideChar Lib "kernel32" (ByVal codePage As Long, ByVal flags As Long, ByRef bytes As Byte, ByVal byteCount As Long, ByVal chars As Long, ByVal charCount As Long) As Long
#End If

' A zeroed buffer of the given size for an output text; pass its first byte.
Public Function ZamrelBuffer(ByVal size As Long) As Byte()
    Dim buffer() As Byte
    ReDim buffer(0 To size - 1)
    ZamrelBuffer = buffer
End Function

' The text the library wrote into a buffer, up to its terminating zero,
' decoded from code page 936.
Public Function ZamrelText(buffer() As Byte) As String
    Dim first As Long, byteCount As Long, charCount As Long, decoded As String
    first = LBound(buffer)
    Do While first + byteCount <= UBound(buffer)
        If buffer(first + byteCount) = 0 Then Exit Do
        byteCount = byteCount + 1
    Loop
    If byteCount = 0 Then Exit Function
    charCount = MultiByteToWideChar(ZAMREL_CODEPAGE, 0, buffer(first), byteCount, 0, 0)
    If charCount <= 0 Then Exit Function
    decoded = String$(charCount, vbNullChar)
    MultiByteToWideChar ZAMREL_CODEPAGE, 0, buffer(first), byteCount, StrPtr(decoded), charCount
    ZamrelText = decoded
End Function
