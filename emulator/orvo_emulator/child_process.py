"""Ending the JSON-line child processes the emulator drives (phone-media, the media answerers)."""
import asyncio


async def end_child(process, reader, goodbye, grace):
    """Says goodbye to a running child, kills it if it is still there after `grace` seconds, and cancels
    the task that reads its lines."""
    if process.returncode is None:
        goodbye()
        try:
            await asyncio.wait_for(process.wait(), grace)
        except asyncio.TimeoutError:
            process.kill()
            await process.wait()
    if reader:
        reader.cancel()
