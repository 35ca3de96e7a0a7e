"""emulator/run --state DIR [--fixture FILE] [--phone-media PATH] [--exit-with-stdin]"""
import argparse
import asyncio
import json
import os
import signal
import sys

from .service import Emulator

_HERE = os.path.dirname(os.path.abspath(__file__))
_ROOT = os.path.dirname(_HERE)


def _default_phone_media():
    if os.environ.get("ORVO_PHONE_MEDIA"):
        return os.environ["ORVO_PHONE_MEDIA"]
    return os.path.join(os.path.dirname(_ROOT), "build", "bin", "phone-media")


async def _main(args):
    # Before anything starts: Ctrl+C during the start-up, too, stops the emulator without a traceback.
    stop = asyncio.Event()
    loop = asyncio.get_running_loop()
    for sig in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(sig, stop.set)
    emulator = Emulator(os.path.abspath(args.state), args.fixture, args.phone_media)
    addresses = await emulator.start()
    sys.stdout.write(json.dumps(addresses) + "\n")
    sys.stdout.flush()
    if args.exit_with_stdin:
        # the owner holds our stdin; when it goes away (even by a crash) the emulator goes too
        def on_input():
            if not os.read(sys.stdin.fileno(), 4096):
                loop.remove_reader(sys.stdin.fileno())
                stop.set()
        loop.add_reader(sys.stdin.fileno(), on_input)
    await stop.wait()
    await emulator.stop()


def main():
    parser = argparse.ArgumentParser(prog="emulator/run")
    parser.add_argument("--state", required=True, help="folder for the CA, certificates and the journal")
    parser.add_argument("--fixture", default=os.path.join(_ROOT, "fixtures", "default.json"))
    parser.add_argument("--phone-media", default=_default_phone_media())
    parser.add_argument("--exit-with-stdin", action="store_true", help="stop when standard input closes")
    asyncio.run(_main(parser.parse_args()))


if __name__ == "__main__":
    main()
