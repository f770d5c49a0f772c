"""A front desk on asyncio: the card calls run on the binding's link thread,
so the event loop goes on serving (here: a clock) while the encoder works."""
import asyncio

import zamrel


async def clock(stop: asyncio.Event) -> None:
    while not stop.is_set():
        print("desk: still serving")
        await asyncio.sleep(0.5)


async def main() -> int:
    with zamrel.Link() as link:  # one Link for the program's life
        opened = await link.open_async()
        if opened != zamrel.OK:
            print(f"No lock service ({opened})")
            return 1
        stop = asyncio.Event()
        ticking = asyncio.create_task(clock(stop))
        try:
            issued = await link.issue_guest_card_async("01020A", "2712161200")
            read = await link.read_card_async()
            card_type = await link.card_type_async(read.text)
        finally:
            stop.set()
            await ticking
        print("GuestCard", issued.code, "ReadCard", read.code, "card type", card_type.text)
        return 0 if issued.code == read.code == card_type.code == zamrel.OK else 1


if __name__ == "__main__":
    raise SystemExit(asyncio.run(main()))
