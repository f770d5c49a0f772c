// Types of zamrel.js, the Node.js binding of Zamrel.dll (see its top for how
// calls run). Needs Node's own types: npm install --save-dev @types/node.
/// <reference types="node" />
import type { Worker } from 'node:worker_threads';

/** What a call that writes no text resolves with: 0, 1 (no reply in time) or the lock service's status. */
export interface Status {
  code: number;
}

/** What a call that writes a text resolves with; text is decoded from code page 936. */
export interface Reply extends Status {
  text: string;
}

/** The TypeError or RangeError of an argument refused before anything is sent. */
export interface ArgumentError extends Error {
  /** The argument's name, as in the method's parameters. */
  argument: string;
}

/** The operations of a Link, by name. */
export type OperationName =
  | 'open' | 'buzzer' | 'readCard' | 'issueGuestCard' | 'eraseCard' | 'readCardId'
  | 'cardType' | 'lockNumber' | 'checkOutTime' | 'version';

/**
 * A link to the lock service. Every call runs on a worker thread that the
 * open Links share, in the order made, and returns a Promise. It rejects
 * with ZamrelError when the library answers 10, with an ArgumentError
 * (TypeError or RangeError) for a refused argument, and with an Error when
 * the Link is closed, its worker has ended or the DLL cannot be loaded.
 */
export declare class Link {
  /**
   * @param dllPath Zamrel.dll to load, of Node's width. Without one: the
   * package's own DLL of process.arch (see defaultDllPath).
   * @param options.reopenAfterNoReply After a call answered 1, open the link
   * again (a restart, at once) before this Link's next card call; also on a
   * new worker once a Link of this realm had opened it. Default true.
   * @throws Error when another JavaScript realm of the process (the main
   * thread or a worker_threads Worker) has Links open.
   */
  constructor(dllPath?: string, options?: { reopenAfterNoReply?: boolean });
  /** The DLL this Link loads. */
  readonly dllPath: string;
  /** Whether this Link's card calls open the link again first after a 1. */
  readonly reopenAfterNoReply: boolean;
  /** The worker thread the calls run on (shared with the other open Links); null while the one before it ends. */
  get worker(): Worker | null;
  /** Opens the link to the lock service (initializeUSB). */
  open(): Promise<Status>;
  /** Sounds the encoder's buzzer for beep (default 50). */
  buzzer(beep?: number): Promise<Status>;
  /** Reads the card on the encoder: text is its card data string. */
  readCard(): Promise<Reply>;
  /**
   * Has the lock service write a guest card for the lock lockNo (six
   * hexadecimal characters such as "01020A") until checkOut ("YYMMDDHHMM",
   * see cardTime), of the guest generation (0..255, default 1: a later one
   * overrides the earlier cards of the lock); text is the card data string.
   */
  issueGuestCard(lockNo: string, checkOut: string, generation?: number): Promise<Reply>;
  /** Erases the card on the encoder; text is the card data string. */
  eraseCard(): Promise<Reply>;
  /** Reads the identifier of the T5557 card on the encoder into text. */
  readCardId(): Promise<Reply>;
  /** The card type of a card data string, as the lock service answers it. */
  cardType(cardData: string): Promise<Reply>;
  /** The lock number in a guest card's data string, decoded by the library (no lock service). */
  lockNumber(cardData: string): Promise<Reply>;
  /** The check-out time "YYMMDDHHMM" in a guest card's data string, decoded by the library. */
  checkOutTime(cardData: string): Promise<Reply>;
  /** The library's version text. */
  version(): Promise<Reply>;
  /** Runs an operation by name with its arguments, as the methods above do. */
  call<K extends OperationName>(operation: K, args: Parameters<Link[K]>): ReturnType<Link[K]>;
  /**
   * Lets the calls already made finish, refuses later ones, and resolves when
   * that is done (for the last open Link, when its worker has ended). A
   * second close() is harmless.
   */
  close(): Promise<void>;
  private shared;
  private calls;
  private closing;
}

/** The library answered 10 (FAILED): it could not make the call or use the reply. */
export declare class ZamrelError extends Error {
  constructor(operation: OperationName, reply: { code: number; text?: string });
  name: 'ZamrelError';
  /** What the library answered: FAILED (10). */
  code: number;
  /** What the library wrote, if the call writes a text. */
  text: string | undefined;
  operation: OperationName;
}

/** A text passed to the library: zero-terminated code page 936 bytes (see encode); a string goes as UTF-8. */
export type InText = Uint8Array | string | null;
/** A buffer the library writes a zero-terminated text into, of the size it documents. */
export type OutText = Uint8Array | null;

/** The 21 functions of Zamrel.dll as load() gives them (zamrel.h documents each). */
export interface Functions {
  ConnectToServer(first: InText, second: InText): number;
  initializeUSB(value: number): number;
  CloseUSB(value: number): void;
  DisConnect(): void;
  ReadCard(value: number, cardData: OutText): number;
  GuestCard(value: number, coID: number, cardNo: number, dai: number, reserved1: number, reserved2: number,
    issueTime: InText, eTime: InText, lockNo: InText, cardData: OutText): number;
  CardErase(value: number, coID: number, cardData: OutText): number;
  Buzzer(value: number, beep: number): number;
  ReadCardID_T5557(value: number, cardId: OutText): number;
  GetCardTypeByCardDataStr(cardHexStr: InText, cardType: OutText): number;
  GetGuestLockNoByCardDataStr(coID: number, cardHexStr: InText, lockNo: OutText): number;
  GetGuestETimeByCardDataStr(coID: number, cardHexStr: InText, eTime: OutText): number;
  GetDLLVersion(version: OutText): number;
  GetGGFile(host: InText, port: InText, code: InText, reserved1: number, folder: InText, reserved2: number): number;
  DirectReadUSB(a: number, b: number): number;
  DirectWriteUSB(a: number, b: number, c: number): number;
  a_hex(a: number, b: number, c: number): number;
  hex_a(a: number, b: number, c: number): number;
  GetOpenRecordByDataStr(a: number, b: number): number;
  ReadRecord(a: number, b: number): number;
  LimitCard(a: number, b: number, c: number, d: number, e: number, f: number, g: number): number;
}

/** How an argument reaches the library. */
export type ArgumentKind = 'text sent to the lock service' | 'text read by the library' | 'int';

/** An operation of a Link: its arguments, the DLL function it calls, what 10 means there. */
export interface Operation {
  /** A card call: it talks to the lock service on the open link (after its 1 the link is opened again first). */
  readonly card?: true;
  readonly params: ReadonlyArray<readonly [name: string, kind: ArgumentKind, fallback?: number]>;
  readonly function: keyof Functions;
  readonly failure: string;
  run(f: Functions, ...args: Array<Buffer | number>): Status | Reply;
}

export declare const OPERATIONS: { readonly [K in OperationName]: Operation };

/** An operation start to end on the calling thread with the functions f (of load(), or stand-ins). */
export declare function perform<K extends OperationName>(
  f: Functions, operation: K, ...args: Parameters<Link[K]>): Awaited<ReturnType<Link[K]>>;
/** The arguments of an operation checked and made ready for its run(); throws an ArgumentError. */
export declare function prepare(operation: OperationName, args: readonly unknown[]): Array<Buffer | number>;
/**
 * A text as the library takes it: code page 936 bytes and a terminating zero.
 * With request, held to the rule for texts sent to the lock service. Throws an ArgumentError.
 */
export declare function encode(value: string, options?: { operation?: string; argument?: string; request?: boolean }): Buffer;
/** The zero-terminated text in a buffer, decoded from code page 936. */
export declare function decode(buffer: ArrayBufferView): string;
/** Loads a Zamrel.dll: its functions by name, for one thread's use. */
export declare function load(path: string): Functions;
/** "YYMMDDHHMM" of a date in local time, as issueGuestCard takes checkOut. */
export declare function cardTime(date: Date): string;
/** The DLL a Link given no path loads: the package's own of process.arch, or else "Zamrel.dll" (Windows' search path). */
export declare function defaultDllPath(): string;
/** The 21 functions as zamrel.h declares them, in koffi's C syntax. */
export declare const PROTOTYPES: readonly string[];

/** Output buffer sizes, terminating zero included. */
export declare const CARDDATA_BUFSIZE: 129;
export declare const CARDTYPE_BUFSIZE: 33;
export declare const CARDID_BUFSIZE: 17;
export declare const LOCKNO_BUFSIZE: 7;
export declare const TIME_BUFSIZE: 11;
export declare const VERSION_BUFSIZE: 21;
/** The code page of every text. */
export declare const CODEPAGE: 936;

/** Results. */
export declare const OK: 0;
export declare const NO_REPLY: 1;
export declare const FAILED: 10;
export declare const UNSUPPORTED: -1;
export declare const FETCH_OK: 0;
export declare const FETCH_NO_ANSWER: -1;
export declare const FETCH_FAILED: -2;
