Attribute VB_Name = "Zamrel"
' Zamrel.dll for Visual Basic 6 (and VBA in 32-bit Office).
'
' VB6 programs are 32-bit: use dist\x86\Zamrel.dll, beside the program or on
' the PATH. Declare makes stdcall calls; C's int is VB's Long (VB's Integer
' is 16 bits). A "ByVal ... As String" argument passes an 8-bit text. For an
' output, pass a String made with String$(ZAMREL_..._BUFSIZE, vbNullChar) and
' cut it at its first zero with ZamrelText. Texts are code page 936: on a
' Chinese (PRC) Windows VB shows them as they are.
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

Public Declare Function ConnectToServer Lib "Zamrel.dll" (ByVal first As String, ByVal second As String) As Long
Public Declare Function initializeUSB Lib "Zamrel.dll" (ByVal value As Long) As Long
Public Declare Sub CloseUSB Lib "Zamrel.dll" (ByVal value As Long)
Public Declare Sub DisConnect Lib "Zamrel.dll" ()
Public Declare Function ReadCard Lib "Zamrel.dll" (ByVal value As Long, ByVal cardData As String) As Long
Public Declare Function GuestCard Lib "Zamrel.dll" (ByVal value As Long, ByVal coID As Long, ByVal cardNo As Long, ByVal dai As Long, ByVal reserved1 As Long, ByVal reserved2 As Long, ByVal issueTime As String, ByVal eTime As String, ByVal lockNo As String, ByVal cardData As String) As Long
Public Declare Function CardErase Lib "Zamrel.dll" (ByVal value As Long, ByVal coID As Long, ByVal cardData As String) As Long
Public Declare Function Buzzer Lib "Zamrel.dll" (ByVal value As Long, ByVal beep As Long) As Long
Public Declare Function ReadCardID_T5557 Lib "Zamrel.dll" (ByVal value As Long, ByVal cardId As String) As Long
Public Declare Function GetCardTypeByCardDataStr Lib "Zamrel.dll" (ByVal cardHexStr As String, ByVal cardType As String) As Long
Public Declare Function GetGuestLockNoByCardDataStr Lib "Zamrel.dll" (ByVal coID As Long, ByVal cardHexStr As String, ByVal lockNo As String) As Long
Public Declare Function GetGuestETimeByCardDataStr Lib "Zamrel.dll" (ByVal coID As Long, ByVal cardHexStr As String, ByVal eTime As String) As Long
Public Declare Function GetDLLVersion Lib "Zamrel.dll" (ByVal version As String) As Long
Public Declare Function GetGGFile Lib "Zamrel.dll" (ByVal host As String, ByVal port As String, ByVal code As String, ByVal reserved1 As Long, ByVal folder As String, ByVal reserved2 As Long) As Long
Public Declare Function DirectReadUSB Lib "Zamrel.dll" (ByVal a As Long, ByVal b As Long) As Long
Public Declare Function DirectWriteUSB Lib "Zamrel.dll" (ByVal a As Long, ByVal b As Long, ByVal c As Long) As Long
Public Declare Function a_hex Lib "Zamrel.dll" (ByVal a As Long, ByVal b As Long, ByVal c As Long) As Long
Public Declare Function hex_a Lib "Zamrel.dll" (ByVal a As Long, ByVal b As Long, ByVal c As Long) As Long
Public Declare Function GetOpenRecordByDataStr Lib "Zamrel.dll" (ByVal a As Long, ByVal b As Long) As Long
Public Declare Function ReadRecord Lib "Zamrel.dll" (ByVal a As Long, ByVal b As Long) As Long
Public Declare Function LimitCard Lib "Zamrel.dll" (ByVal a As Long, ByVal b As Long, ByVal c As Long, ByVal d As Long, ByVal e As Long, ByVal f As Long, ByVal g As Long) As Long

' A buffer of the given size for an output text.
Public Function ZamrelBuffer(ByVal size As Long) As String
    ZamrelBuffer = String$(size, vbNullChar)
End Function

' The text the library wrote into a buffer, up to its terminating zero.
Public Function ZamrelText(ByVal buffer As String) As String
    Dim zero As Long
    zero = InStr(buffer, vbNullChar)
    If zero > 0 Then ZamrelText = Left$(buffer, zero - 1) Else ZamrelText = buffer
End Function
