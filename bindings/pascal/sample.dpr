{ Open the link, issue a guest card, read it back, decode it, erase it.
  Delphi: dcc32 sample.dpr (dcc64 for Win64); Free Pascal: fpc -Mdelphi
  sample.dpr (or -Mdelphiunicode, like Delphi 2009 and later). Put the
  Zamrel.dll of the program's width beside it; try it with locksim.exe. }
program sample;

{$IFDEF FPC}{$IFNDEF FPC_DELPHI}{$MODE DELPHI}{$ENDIF}{$ENDIF}
{$APPTYPE CONSOLE}

uses
  SysUtils, Zamrel;

const
  LockNumber: AnsiString = '01020A';

var
  card: TZamrelCardData;
  cardType: TZamrelCardType;
  lockNo: TZamrelLockNo;
  decodedCheckOut: TZamrelTime;
  version: TZamrelVersion;
  issueTime, checkOut: AnsiString;
  code: Integer;
begin
  GetDLLVersion(version);
  Writeln('Zamrel.dll version: ', version);
  if initializeUSB(1) <> ZAMREL_OK then
  begin
    Writeln('The lock service did not answer');
    Halt(1);
  end;
  Writeln('Link open');

  { Times are "YYMMDDHHMM"; check-out tomorrow at noon. }
  issueTime := AnsiString(FormatDateTime('yymmddhhnn', Now));
  checkOut := AnsiString(FormatDateTime('yymmddhhnn', Date + 1 + EncodeTime(12, 0, 0, 0)));
  code := GuestCard(1, 0, 0, 1, 0, 0, PAnsiChar(issueTime), PAnsiChar(checkOut),
    PAnsiChar(LockNumber), card);
  Writeln('GuestCard (lock ', LockNumber, ', check-out ', checkOut, '): ', code, ' ', card);
  if code <> ZAMREL_OK then Halt(1);

  code := ReadCard(1, card);
  Writeln('ReadCard: ', code, ' ', card);
  if code <> ZAMREL_OK then Halt(1);
  GetGuestLockNoByCardDataStr(0, card, lockNo);
  GetGuestETimeByCardDataStr(0, card, decodedCheckOut);
  Writeln('Lock number: ', lockNo);
  Writeln('Check-out:   ', decodedCheckOut);
  code := GetCardTypeByCardDataStr(card, cardType);
  Writeln('Card type:   ', code, ' ', ZamrelText(cardType));

  code := CardErase(1, 0, card);
  Writeln('CardErase: ', code, ' ', card);
  if code <> ZAMREL_OK then Halt(1);
end.
