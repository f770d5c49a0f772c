{ Hides the names that Delphi 2009 added to the language's System and
  SysUtils units. Free Pascal knows them in every mode; a unit compiled with
  "uses Pre2009" in front of its own declarations fails to compile wherever
  it uses one of them, as it would in Delphi 7 to 2007. Each is a constant,
  which is neither a type nor a routine. }
unit Pre2009;

interface

const
  UnicodeString = 0;
  PUnicodeString = 0;
  RawByteString = 0;
  SetCodePage = 0;
  StringCodePage = 0;
  StringElementSize = 0;
  UTF8ToString = 0;
  CharInSet = 0;
  TEncoding = 0;

implementation

end.
