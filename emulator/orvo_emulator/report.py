"""Analytics and report endpoint of the event host.

The durable report outbox takes a report as delivered only when the 2xx body is the protobuf
acknowledgement {1: 0 (varint), 2: "success"}; faults give it 302, 404, 5xx, no answer or a
plain "success" text.
"""
from aiohttp import web

ACKNOWLEDGEMENT = b"\x08\x00\x12\x07success"


async def analysis_log(request):
    await request.read()
    return web.Response(body=ACKNOWLEDGEMENT, content_type="application/x-protobuf")


def routes():
    return [("POST", "/open/event/analysisLog", analysis_log)]
