Attribute VB_Name = "Sample"
' Open the link, issue a guest card, read it back, decode it, erase it.
' Add Zamrel.bas and this module to a project whose start-up object is
' Sub Main; put dist\x86\Zamrel.dll beside the program. Try it with
' locksim.exe running.
Option Explicit

Public Sub Main()
    Dim card As String, lockNo As String, checkOut As String, cardType As String
    Dim code As Long

    If initializeUSB(1) <> ZAMREL_OK Then
        MsgBox "The lock service did not answer"
        Exit Sub
    End If

    card = ZamrelBuffer(ZAMREL_CARDDATA_BUFSIZE)
    code = GuestCard(1, 0, 0, 1, 0, 0, Format$(Now, "yymmddhhnn"), Format$(Now + 1, "yymmdd") & "1200", "01020A", card)
    If code <> ZAMREL_OK Then MsgBox "GuestCard returned " & code: Exit Sub

    card = ZamrelBuffer(ZAMREL_CARDDATA_BUFSIZE)
    code = ReadCard(1, card)
    If code <> ZAMREL_OK Then MsgBox "ReadCard returned " & code: Exit Sub
    card = ZamrelText(card)

    lockNo = ZamrelBuffer(ZAMREL_LOCKNO_BUFSIZE)
    checkOut = ZamrelBuffer(ZAMREL_TIME_BUFSIZE)
    cardType = ZamrelBuffer(ZAMREL_CARDTYPE_BUFSIZE)
    GetGuestLockNoByCardDataStr 0, card, lockNo
    GetGuestETimeByCardDataStr 0, card, checkOut
    GetCardTypeByCardDataStr card, cardType
    MsgBox "Card: " & card & vbCrLf & "Lock number: " & ZamrelText(lockNo) & vbCrLf & _
           "Check-out: " & ZamrelText(checkOut) & vbCrLf & "Card type: " & ZamrelText(cardType)

    card = ZamrelBuffer(ZAMREL_CARDDATA_BUFSIZE)
    code = CardErase(1, 0, card)
    MsgBox "CardErase returned " & code
End Sub
