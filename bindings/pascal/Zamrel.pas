{ Zamrel.dll for Delphi (7 and later) and Free Pascal.

  Every function is stdcall: Delphi's default convention (register) would
  pass the arguments in registers and unbalance the stack. Texts are 8-bit
  (PAnsiChar), code page 936; output buffers are arrays of AnsiChar of the
  ZAMREL_*_BUFSIZE sizes, owned by the caller. Delphi and Free Pascal
  programs are 32-bit unless built for Win64: use the Zamrel.dll of the same
  width (dist/x86 or dist/x64).

  The link belongs to the thread that opened it (initializeUSB): call every
  card function from that thread, usually the main (VCL) thread, whose
  message loop keeps the link's notifications running between calls. A card
  call blocks for up to about 3 s while it dispatches the thread's messages. }
unit Zamrel;

{ Free Pascal: Delphi mode, unless the command line chose Delphi-Unicode mode
  (-Mdelphiunicode: String is UnicodeString, as in Delphi 2009 and later). }
{$IFDEF FPC}{$IFNDEF FPC_DELPHI}{$MODE DELPHI}{$ENDIF}{$ENDIF}

interface

const
  ZamrelDll = 'Zamrel.dll';

  { Output buffer sizes, terminating zero included. }
  ZAMREL_CARDDATA_BUFSIZE = 129;
  ZAMREL_CARDTYPE_BUFSIZE = 33;
  ZAMREL_CARDID_BUFSIZE = 17;
  ZAMREL_LOCKNO_BUFSIZE = 7;
  ZAMREL_TIME_BUFSIZE = 11;
  ZAMREL_VERSION_BUFSIZE = 21;

  ZAMREL_CODEPAGE = 936;

  { Results. }
  ZAMREL_OK = 0;
  ZAMREL_NO_REPLY = 1;
  ZAMREL_FAILED = 10;
  ZAMREL_UNSUPPORTED = -1;
  ZAMREL_FETCH_OK = 0;
  ZAMREL_FETCH_NO_ANSWER = -1;
  ZAMREL_FETCH_FAILED = -2;

type
  TZamrelCardData = array[0..ZAMREL_CARDDATA_BUFSIZE - 1] of AnsiChar;
  TZamrelCardType = array[0..ZAMREL_CARDTYPE_BUFSIZE - 1] of AnsiChar;
  TZamrelCardId = array[0..ZAMREL_CARDID_BUFSIZE - 1] of AnsiChar;
  TZamrelLockNo = array[0..ZAMREL_LOCKNO_BUFSIZE - 1] of AnsiChar;
  TZamrelTime = array[0..ZAMREL_TIME_BUFSIZE - 1] of AnsiChar;
  TZamrelVersion = array[0..ZAMREL_VERSION_BUFSIZE - 1] of AnsiChar;

  { A decoded text: UnicodeString (String itself) in Delphi 2009 and later,
    WideString before, where UnicodeString does not exist. }
{$IFDEF UNICODE}
  TZamrelString = UnicodeString;
{$ELSE}
  TZamrelString = WideString;
{$ENDIF}

function ConnectToServer(first: PAnsiChar; second: PAnsiChar): Integer; stdcall; external ZamrelDll name 'ConnectToServer';
function initializeUSB(value: Integer): Integer; stdcall; external ZamrelDll name 'initializeUSB';
procedure CloseUSB(value: Integer); stdcall; external ZamrelDll name 'CloseUSB';
procedure DisConnect; stdcall; external ZamrelDll name 'DisConnect';
function ReadCard(value: Integer; cardData: PAnsiChar): Integer; stdcall; external ZamrelDll name 'ReadCard';
function GuestCard(value: Integer; coID: Integer; cardNo: Integer; dai: Integer; reserved1: Integer; reserved2: Integer; issueTime: PAnsiChar; eTime: PAnsiChar; lockNo: PAnsiChar; cardData: PAnsiChar): Integer; stdcall; external ZamrelDll name 'GuestCard';
function CardErase(value: Integer; coID: Integer; cardData: PAnsiChar): Integer; stdcall; external ZamrelDll name 'CardErase';
function Buzzer(value: Integer; beep: Integer): Integer; stdcall; external ZamrelDll name 'Buzzer';
function ReadCardID_T5557(value: Integer; cardId: PAnsiChar): Integer; stdcall; external ZamrelDll name 'ReadCardID_T5557';
function GetCardTypeByCardDataStr(cardHexStr: PAnsiChar; cardType: PAnsiChar): Integer; stdcall; external ZamrelDll name 'GetCardTypeByCardDataStr';
function GetGuestLockNoByCardDataStr(coID: Integer; cardHexStr: PAnsiChar; lockNo: PAnsiChar): Integer; stdcall; external ZamrelDll name 'GetGuestLockNoByCardDataStr';
function GetGuestETimeByCardDataStr(coID: Integer; cardHexStr: PAnsiChar; eTime: PAnsiChar): Integer; stdcall; external ZamrelDll name 'GetGuestETimeByCardDataStr';
function GetDLLVersion(version: PAnsiChar): Integer; stdcall; external ZamrelDll name 'GetDLLVersion';
function GetGGFile(host: PAnsiChar; port: PAnsiChar; code: PAnsiChar; reserved1: Integer; folder: PAnsiChar; reserved2: Integer): Integer; stdcall; external ZamrelDll name 'GetGGFile';
function DirectReadUSB(a: Integer; b: Integer): Integer; stdcall; external ZamrelDll name 'DirectReadUSB';
function DirectWriteUSB(a: Integer; b: Integer; c: Integer): Integer; stdcall; external ZamrelDll name 'DirectWriteUSB';
function a_hex(a: Integer; b: Integer; c: Integer): Integer; stdcall; external ZamrelDll name 'a_hex';
function hex_a(a: Integer; b: Integer; c: Integer): Integer; stdcall; external ZamrelDll name 'hex_a';
function GetOpenRecordByDataStr(a: Integer; b: Integer): Integer; stdcall; external ZamrelDll name 'GetOpenRecordByDataStr';
function ReadRecord(a: Integer; b: Integer): Integer; stdcall; external ZamrelDll name 'ReadRecord';
function LimitCard(a: Integer; b: Integer; c: Integer; d: Integer; e: Integer; f: Integer; g: Integer): Integer; stdcall; external ZamrelDll name 'LimitCard';

{ A text the library wrote (up to its terminating zero), decoded from code
  page 936 whatever the system's code page. }
function ZamrelText(buffer: PAnsiChar): TZamrelString;

implementation

{ Windows' own decoder, the same in every Delphi: the unit needs no
  Windows unit, and no code page support of the string types. }
function Kernel32MultiByteToWideChar(codePage: Cardinal; flags: Cardinal; bytes: PAnsiChar;
  byteCount: Integer; chars: PWideChar; charCount: Integer): Integer;
  stdcall; external 'kernel32.dll' name 'MultiByteToWideChar';

function ZamrelText(buffer: PAnsiChar): TZamrelString;
var
  byteCount, charCount: Integer;
begin
  Result := '';
  if buffer = nil then Exit;
  byteCount := 0;
  while buffer[byteCount] <> #0 do Inc(byteCount);
  if byteCount = 0 then Exit;
  charCount := Kernel32MultiByteToWideChar(ZAMREL_CODEPAGE, 0, buffer, byteCount, nil, 0);
  if charCount <= 0 then Exit;
  SetLength(Result, charCount);
  Kernel32MultiByteToWideChar(ZAMREL_CODEPAGE, 0, buffer, byteCount, PWideChar(Result), charCount);
end;

end.
