"""Cloud-rendering metrics host: POST /report_metric_bulk and /report_log_bulk with {"bulk": [...], "metric"}.

Each upload is answered by the next queued answer (control `PUT /velk/metrics` with
{"answers": ["ok" | "500" | "code1001" | "notjson" | "nocode" | "deep", ...]}), then "ok" ({"code": 0}).
"deep" is JSON nested 1001 levels, past the nesting limit of the usual JSON readers.
`GET /velk/metrics` lists the documents received (with their signature headers); `DELETE` forgets them.
"""
import json

from aiohttp import web


class MetricsState:
    def __init__(self):
        self.answers = []
        self.documents = []


def _state(request):
    return request.app["velkMetrics"]


async def bulk(request):
    state = _state(request)
    raw = await request.read()
    try:
        document = json.loads(raw)
    except ValueError:
        document = None
    state.documents.append({"path": request.path, "document": document, "size": len(raw),
                            "timestamp": request.headers.get("X-Velk-Timestamp"),
                            "signature": request.headers.get("X-Velk-Signature"),
                            "query": request.query_string})
    answer = state.answers.pop(0) if state.answers else "ok"
    if answer == "500":
        return web.Response(status=500, text="internal error")
    if answer == "code1001":
        return web.json_response({"code": 1001, "message": "metric refused"})
    if answer == "notjson":
        return web.Response(status=200, text="accepted")
    if answer == "nocode":
        return web.json_response({"message": "fine"})
    if answer == "deep":
        return web.Response(status=200, text="[" * 1001, content_type="application/json")
    return web.json_response({"code": 0, "message": "success"})


async def configure(request):
    try:
        body = json.loads(await request.read())
    except ValueError:
        body = {}
    answers = body.get("answers") if isinstance(body, dict) else None
    _state(request).answers = [str(a) for a in answers] if isinstance(answers, list) else []
    return web.json_response({"answers": _state(request).answers})


async def documents(request):
    return web.json_response({"documents": _state(request).documents})


async def forget(request):
    _state(request).documents.clear()
    _state(request).answers.clear()
    return web.json_response({"documents": []})


def routes():
    return [("POST", "/report_metric_bulk", bulk), ("POST", "/report_log_bulk", bulk)]


def control_routes():
    return [("PUT", "/velk/metrics", configure), ("GET", "/velk/metrics", documents),
            ("DELETE", "/velk/metrics", forget)]
