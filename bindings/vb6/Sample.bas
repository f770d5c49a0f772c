Attribute VB_Name = "Sample"
' Open the link, issue a guest card, read it back, decode it, erase it.
' Add Zamrel.bas and this module to a project whose start-up object is
' Sub Main; put dist\x86\Zamrel.dll beside the program (64-bit Office:
' dist\x64). Try it with locksim.exe running.
Option Explicit

Public Sub Main()
    Dim card() As Byte, lockNo() As Byte, checkOut() As Byte, cardType() As Byte
    Dim cardText As String
    Dim code As Long

    If initializeUSB(1) <> ZAMREL_OK Then
        MsgBox "The lock service did not answer"
        Exit Sub
    End If

    ' Times are "YYMMDDHHMM"; check-out tomorrow at noon.
    card = ZamrelBuffer(ZAMREL_CARDDATA_BUFSIZE)
    code = GuestCard(1, 0, 0, 1, 0, 0, Format$(Now, "yymmddhhnn"), Format$(Date + 1, "yymmdd") & "1200", "01020A", card(0))
    If code <> ZAMREL_OK Then MsgBox "GuestCard returned " & code: Exit Sub

    code = ReadCard(1, card(0))
    If code <> ZAMREL_OK Then MsgBox "ReadCard returned " & code: Exit Sub
    cardText = ZamrelText(card)

    lockNo = ZamrelBuffer(ZAMREL_LOCKNO_BUFSIZE)
    checkOut = ZamrelBuffer(ZAMREL_TIME_BUFSIZE)
    cardType = ZamrelBuffer(ZAMREL_CARDTYPE_BUFSIZE)
    GetGuestLockNoByCardDataStr 0, cardText, lockNo(0)
    GetGuestETimeByCardDataStr 0, cardText, checkOut(0)
    GetCardTypeByCardDataStr cardText, cardType(0)
    MsgBox "Card: " & cardText & vbCrLf & "Lock number: " & ZamrelText(lockNo) & vbCrLf & _
           "Check-out: " & ZamrelText(checkOut) & vbCrLf & "Card type: " & ZamrelText(cardType)

    code = CardErase(1, 0, card(0))
    MsgBox "CardErase returned " & code
End Sub
