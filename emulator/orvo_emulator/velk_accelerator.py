"""Cloud-rendering accelerator: the WebSocket (subprotocol "accelerator-v1") that carries access actions.

Frames are JSON text {"Action", "Data", "RequestId"}. "VerifyToken" with {"Token"} is never answered:
the token, when accepted, holds for the socket's later access actions; "Heartbeat" is answered with
"HeartbeatResponse"; "Play", "GroupPlay" and "StreamsPlay" with "<Action>Response" whose Data is the
same reply the HTTP access service gives once the socket's token was accepted, else "unauthorized".

An upgrade that does not offer the subprotocol is refused with 400.
Journal: kind "ws", service "velkAccelerator": event "upgrade" (path, headers) and one "frame" per frame
received (path = action, requestId, data).
Faults (service "velkAccelerator", path = action): delayMs, noAnswer, drop (closes the socket), body.
Scenario (control `PUT /velk/accelerator`): {"verify": "accept" | "reject" (tokens are refused),
"shuffle": N (hold access answers until N are due, then send them in random order)}.
Control `POST /velk/accelerator/send` with {"bytes": n} (one text frame of n bytes) or {"text"};
`POST /velk/accelerator/close` closes every socket (close code {"code"}, default 1000).
"""
import asyncio
import json
import random

from aiohttp import WSMsgType, web

from .velk_access import CODE_UNAUTHORIZED, group_play_result, play_result

SERVICE = "velkAccelerator"
PROTOCOL = "accelerator-v1"


class Accelerator:
    def __init__(self):
        self.sockets = set()
        self.scenario = {}
        self.held = []  # (socket, text) answers waiting for the shuffle

    async def answer(self, ws, text):
        shuffle = int(self.scenario.get("shuffle") or 0)
        if shuffle <= 1:
            if not ws.closed:
                await ws.send_str(text)
            return
        self.held.append((ws, text))
        if len(self.held) < shuffle:
            return
        batch, self.held = self.held, []
        random.shuffle(batch)
        for target, held_text in batch:
            if not target.closed:
                await target.send_str(held_text)


def _frame(action, data, request_id):
    return json.dumps({"Action": action, "Data": data, "RequestId": request_id}, separators=(",", ":"))


async def _access(request, ws, accelerator, frame, token, fault):
    action, data, request_id = frame["Action"], frame["Data"], frame["RequestId"]
    if fault and fault.get("delayMs"):
        await asyncio.sleep(fault["delayMs"] / 1000.0)
    kind = fault.get("action") if fault else None
    if kind == "noAnswer":
        return
    if kind == "drop":
        await ws.close()
        return
    if kind == "body":
        await ws.send_str(fault.get("body", ""))
        return
    state = request.app["state"]
    body = data if isinstance(data, dict) else None
    if token is None:
        result = {"Code": CODE_UNAUTHORIZED, "Message": "unauthorized"}
    elif action == "Play":
        result = await play_result(state, request.app["velkMedia"], body, token)
    else:
        result = await group_play_result(state, request.app["velkMedia"], body, token, group=action == "GroupPlay")
    await accelerator.answer(ws, _frame(action + "Response", result, request_id))


async def socket(request):
    accelerator = request.app["accelerator"]
    journal = request.app["journal"]
    journal.record("ws", SERVICE, event="upgrade", path=request.path, headers=dict(request.headers))
    offered = [p.strip() for p in request.headers.get("Sec-WebSocket-Protocol", "").split(",")]
    if PROTOCOL not in offered:
        return web.Response(status=400, text="subprotocol accelerator-v1 required")
    ws = web.WebSocketResponse(protocols=(PROTOCOL,), heartbeat=None, compress=True,
                               max_msg_size=64 * 1024 * 1024)
    await ws.prepare(request)
    accelerator.sockets.add(ws)
    token = None
    tasks = set()
    try:
        async for msg in ws:
            if msg.type != WSMsgType.TEXT:
                continue
            try:
                frame = json.loads(msg.data)
            except ValueError:
                journal.record("ws", SERVICE, event="frame", path=None, malformed=msg.data[:200])
                continue
            if not isinstance(frame, dict):
                continue
            action = str(frame.get("Action", ""))
            request_id = str(frame.get("RequestId", ""))
            data = frame.get("Data")
            frame = {"Action": action, "Data": data, "RequestId": request_id}
            journal.record("ws", SERVICE, event="frame", path=action, requestId=request_id, data=data)
            if action == "VerifyToken":
                verify = accelerator.scenario.get("verify", "accept")
                given = data.get("Token") if isinstance(data, dict) else None
                token = given if verify == "accept" and isinstance(given, str) and given else None
            elif action == "Heartbeat":
                await ws.send_str(_frame("HeartbeatResponse", {"Code": 0}, request_id))
            elif action in ("Play", "GroupPlay", "StreamsPlay"):
                instance = data.get("AndroidInstanceId") if isinstance(data, dict) else None
                pads = {instance} if isinstance(instance, str) else set()
                fault = request.app["faults"].take(SERVICE, action, pads)
                task = asyncio.ensure_future(_access(request, ws, accelerator, frame, token, fault))
                tasks.add(task)
                task.add_done_callback(tasks.discard)
            else:
                await ws.send_str(_frame(action + "Response", {"Code": 40004, "Message": "unknown action"},
                                         request_id))
    finally:
        accelerator.sockets.discard(ws)
        for task in list(tasks):
            task.cancel()
        journal.record("ws", SERVICE, event="close", path=request.path, code=ws.close_code)
    return ws


async def set_scenario(request):
    accelerator = request.app["accelerator"]
    accelerator.scenario = await request.json()
    accelerator.held = []
    return web.json_response(accelerator.scenario)


async def send_all(request):
    body = await request.json()
    text = "x" * int(body["bytes"]) if "bytes" in body else body.get("text", "")
    sent = 0
    for ws in list(request.app["accelerator"].sockets):
        if not ws.closed:
            await ws.send_str(text)
            sent += 1
    return web.json_response({"sent": sent})


async def close_all(request):
    body = await request.json() if request.can_read_body else {}
    sockets = list(request.app["accelerator"].sockets)
    for ws in sockets:
        await ws.close(code=int(body.get("code", 1000)))
    return web.json_response({"closed": len(sockets)})


def routes():
    return [("GET", "/{tail:.*}", socket)]


def control_routes():
    return [("PUT", "/velk/accelerator", set_scenario), ("POST", "/velk/accelerator/send", send_all),
            ("POST", "/velk/accelerator/close", close_all)]
