// A front-desk program's use of the npm package, typed: compiled with
// tsc --noEmit --strict against the installed package's zamrel.d.ts (never
// run). The lines marked @ts-expect-error are misuses the declarations must
// refuse; tsc fails if one of them is accepted.
import { Link, ZamrelError, cardTime, defaultDllPath, OK, FAILED, OPERATIONS, perform, load } from 'zamrel';
import type { ArgumentError, Functions, OperationName, Reply, Status } from 'zamrel';

async function issueAndCheck(lockNo: string, nights: number): Promise<string> {
  const link = new Link(); // the package's DLL of Node's width
  try {
    const open: Status = await link.open();
    if (open.code !== OK) return `no lock service (${open.code})`;
    const checkOut = cardTime(new Date(Date.now() + nights * 24 * 3600 * 1000));
    const issued: Reply = await link.issueGuestCard(lockNo, checkOut, 2);
    const lock: string = (await link.lockNumber(issued.text)).text;
    const until: string = (await link.checkOutTime(issued.text)).text;
    await link.buzzer();
    await link.buzzer(30);
    return `${lock} until ${until}`;
  } catch (error) {
    if (error instanceof ZamrelError) {
      const code: number = error.code;
      const operation: OperationName = error.operation;
      return `${operation} failed with ${code === FAILED ? 'FAILED' : code}: ${error.text ?? ''}`;
    }
    if (error instanceof RangeError || error instanceof TypeError) {
      return `refused ${(error as ArgumentError).argument}: ${error.message}`;
    }
    throw error;
  } finally {
    await link.close();
  }
}

async function everyCall(): Promise<void> {
  const link = new Link('C:\\hotel\\Zamrel.dll');
  const path: string = link.dllPath;
  const fallback: string = defaultDllPath();
  const replies: Reply[] = [
    await link.readCard(), await link.eraseCard(), await link.readCardId(),
    await link.cardType('5515'), await link.version(), await link.call('lockNumber', ['5515']),
  ];
  const status: Status = await link.call('open', []);
  const failure: string = OPERATIONS.readCard.failure;
  const worker = link.worker;
  if (worker) worker.threadId.toFixed();
  await link.close();
  console.log(path, fallback, replies, status, failure);
}

function offline(f: Functions): Reply {
  const functions: Functions = load('Zamrel.dll');
  functions.GetDLLVersion(Buffer.alloc(21));
  return perform(f, 'lockNumber', '55150000');
}

async function misuse(link: Link): Promise<void> {
  // @ts-expect-error  a lock number is a string
  await link.issueGuestCard(0x01020a, '2512161200');
  // @ts-expect-error  the check-out time is needed
  await link.issueGuestCard('01020A');
  // @ts-expect-error  open() writes no text
  (await link.open()).text;
  // @ts-expect-error  no such operation
  await link.readCards();
  // @ts-expect-error  the path is a string
  new Link(64);
  // @ts-expect-error  dllPath cannot be changed
  link.dllPath = 'other.dll';
  // @ts-expect-error  no such operation for call()
  await link.call('format', []);
  // @ts-expect-error  perform() takes the operation's arguments
  perform(load('Zamrel.dll'), 'cardType', 5515);
}

export { issueAndCheck, everyCall, offline, misuse };
