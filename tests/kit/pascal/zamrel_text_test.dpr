{ ZamrelText: texts the library writes are decoded from code page 936,
  whatever the system's code page (under Wine here, 1252 unless told
  otherwise). Runs without the library: the unit's decoder is plain Pascal
  and Windows' MultiByteToWideChar. Exit code 1 on any failure. }
program zamrel_text_test;

{$IFDEF FPC}{$IFNDEF FPC_DELPHI}{$MODE DELPHI}{$ENDIF}{$ENDIF}
{$APPTYPE CONSOLE}

uses
  SysUtils, Zamrel;

var
  failures: Integer = 0;

function CodePoints(const text: TZamrelString): AnsiString;
var
  i: Integer;
begin
  Result := '';
  for i := 1 to Length(text) do
    Result := Result + AnsiString(IntToHex(Ord(text[i]), 4)) + ' ';
end;

procedure Check(const name: AnsiString; buffer: PAnsiChar; const expected: TZamrelString);
var
  decoded: TZamrelString;
begin
  decoded := ZamrelText(buffer);
  if decoded = expected then
    Writeln('ok   ', name, ': ', CodePoints(decoded))
  else
  begin
    Writeln('FAIL ', name, ': got [', CodePoints(decoded), '] expected [', CodePoints(expected), ']');
    Inc(failures);
  end;
end;

var
  full: TZamrelCardType;
  fullExpected: TZamrelString;
  i: Integer;
begin
  { "Guest card" in GBK: three two-byte characters. }
  Check('GBK text', #$BF#$CD#$C8#$CB#$BF#$A8, WideChar($5BA2) + WideChar($4EBA) + WideChar($5361));
  { The card type code, then a name: ASCII and GBK mixed. }
  Check('code and name', '6'#$BF#$CD#$C8#$CB#$BF#$A8, '6' + WideChar($5BA2) + WideChar($4EBA) + WideChar($5361));
  Check('ASCII', '01020A', '01020A');
  Check('empty', '', '');
  Check('nil', nil, '');
  { A card type buffer filled to its last byte: 16 two-byte characters, then
    the terminating zero; nothing beyond is read. }
  fullExpected := '';
  for i := 0 to ZAMREL_CARDTYPE_BUFSIZE - 2 do
    if i mod 2 = 0 then full[i] := #$BF else full[i] := #$A8;
  full[ZAMREL_CARDTYPE_BUFSIZE - 1] := #0;
  for i := 1 to (ZAMREL_CARDTYPE_BUFSIZE - 1) div 2 do
    fullExpected := fullExpected + WideChar($5361);
  Check('full card type buffer', full, fullExpected);
  if failures > 0 then
  begin
    Writeln(failures, ' failed');
    Halt(1);
  end;
end.
