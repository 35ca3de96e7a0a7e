"""Journal and fault injection in front of every HTTP handler of one service."""
import asyncio
import base64
import json
import time

from aiohttp import web

from . import envelope, language


def _body_text(raw):
    try:
        return raw.decode("utf-8"), False
    except UnicodeDecodeError:
        return base64.b64encode(raw).decode(), True


def pad_codes_of(request, raw):
    """Device codes a request names, for faults keyed by device."""
    codes = set()
    for key in ("padCode", "padCodes"):
        for value in request.query.getall(key, []):
            codes.update(v for v in value.split(",") if v)
    try:
        body = json.loads(raw) if raw else None
    except ValueError:
        body = None
    if isinstance(body, dict):
        for key in ("padCode", "padCodes", "padCodeList", "slavePadCodes"):
            value = body.get(key)
            if isinstance(value, str):
                codes.add(value)
            elif isinstance(value, list):
                codes.update(v for v in value if isinstance(v, str))
        # batch token requests: "pads": [{"padCode": ...}, ...]
        pads = body.get("pads")
        for item in pads if isinstance(pads, list) else []:
            if isinstance(item, dict) and isinstance(item.get("padCode"), str):
                codes.add(item["padCode"])
    return codes


async def apply_fault(request, fault, faults):
    """Runs a fault; returns a response, or None to go on with the normal handler."""
    if fault.get("gate"):
        await faults.pass_gate(fault["gate"])
    if fault.get("delayMs"):
        await asyncio.sleep(fault["delayMs"] / 1000.0)
    action = fault.get("action")
    if action is None:
        return None
    if action == "noAnswer":
        await asyncio.sleep(24 * 3600)  # cancelled when the client gives up or the emulator stops
    if action == "drop":
        request.transport.abort()
        raise asyncio.CancelledError()
    if action == "code":
        return envelope.fail(int(fault.get("code", 500)), fault.get("msg", "injected failure"))
    if action == "malformed":
        return web.Response(text=fault.get("body", '{"code":200,"msg":'), content_type="application/json")
    if action == "redirect":
        return web.Response(status=int(fault.get("status", 302)),
                            headers={"Location": fault.get("location", "/")})
    if action == "status":
        return web.Response(status=int(fault.get("status", 500)),
                            text=fault.get("body", "<html><body>Internal Server Error</body></html>"),
                            content_type="text/html")
    if action == "body":
        return web.Response(status=int(fault.get("status", 200)), text=fault.get("body", ""),
                            content_type=fault.get("contentType", "text/plain"))
    return None


def make_middleware(service, journal, faults, skip_journal_prefix=None):
    @web.middleware
    async def middleware(request, handler):
        raw = await request.read() if request.can_read_body else b""
        pads = pad_codes_of(request, raw)
        entry = None
        if not (skip_journal_prefix and request.path.startswith(skip_journal_prefix)):
            text, is_base64 = _body_text(raw)
            # answeredAt is set once the answer is made, so a test can tell an answer that came late;
            # only the journal in memory has it, the file keeps each request as it came.
            entry = journal.record("http", service, method=request.method, path=request.path,
                                   query=dict(request.query), headers=dict(request.headers), body=text,
                                   bodyBase64=is_base64, scheme=request.scheme,
                                   padCode=next(iter(pads)) if len(pads) == 1 else None, answeredAt=None)
        try:
            fault = faults.take(service, request.path, pads)
            if fault is not None:
                response = await apply_fault(request, fault, faults)
                if response is not None:
                    return response
            response = await handler(request)
            return language.translate(response) if language.wants_english(request) else response
        finally:
            if entry is not None:
                entry["answeredAt"] = time.time()
    return middleware
