{ Open the link, issue a guest card, read it back, decode it, erase it.
  Delphi: dcc32 sample.dpr; Free Pascal: fpc -Mdelphi sample.dpr. Put the
  Zamrel.dll of the program's width beside it; try it with locksim.exe. }
program sample;

{$IFDEF FPC}{$MODE DELPHI}{$ENDIF}
{$APPTYPE CONSOLE}

uses
  SysUtils, Zamrel;

var
  card: TZamrelCardData;
  cardType: TZamrelCardType;
  lockNo: TZamrelLockNo;
  checkOut: TZamrelTime;
  version: TZamrelVersion;
  code: Integer;
begin
  GetDLLVersion(version);
  Writeln('Zamrel.dll version: ', version);
  if initializeUSB(1) <> ZAMREL_OK then
  begin
    Writeln('The lock service did not answer');
    Halt(1);
  end;
  code := GuestCard(1, 0, 0, 1, 0, 0, PAnsiChar(AnsiString(FormatDateTime('yymmddhhnn', Now))),
    PAnsiChar(AnsiString(FormatDateTime('yymmdd', Now + 1) + '1200')), '01020A', card);
  Writeln('GuestCard: ', code, ' ', card);
  code := ReadCard(1, card);
  Writeln('ReadCard: ', code, ' ', card);
  if code <> ZAMREL_OK then Halt(1);
  GetGuestLockNoByCardDataStr(0, card, lockNo);
  GetGuestETimeByCardDataStr(0, card, checkOut);
  Writeln('Lock number: ', lockNo);
  Writeln('Check-out:   ', checkOut);
  GetCardTypeByCardDataStr(card, cardType);
  Writeln('Card type:   ', ZamrelText(cardType));
  code := CardErase(1, 0, card);
  Writeln('CardErase: ', code);
  if code <> ZAMREL_OK then Halt(1);
end.
