"""Control API for tests: journal, faults, simulated phones and the service state."""
from aiohttp import web

from . import vorn
from .phones import phone_message


def _json(value, status=200):
    return web.json_response(value, status=status)


async def addresses(request):
    return _json(request.app["addresses"])


async def journal_get(request):
    q = request.query
    return _json(request.app["journal"].entries(kind=q.get("kind"), service=q.get("service"),
                                                path=q.get("path"), pad_code=q.get("padCode"),
                                                since=int(q.get("since", "0") or 0), event=q.get("event")))


async def journal_clear(request):
    request.app["journal"].clear()
    return _json({"cleared": True})


async def faults_get(request):
    return _json(request.app["faults"].list())


async def faults_add(request):
    try:
        body = await request.json()
        specs = body if isinstance(body, list) else [body]
        ids = [request.app["faults"].add(spec) for spec in specs]
    except ValueError as e:
        return _json({"error": str(e)}, 400)
    return _json({"ids": ids})


async def faults_clear(request):
    request.app["faults"].clear()
    return _json({"cleared": True})


async def fault_gate_open(request):
    request.app["faults"].open_gate(request.match_info["name"])
    return _json({"opened": request.match_info["name"]})


async def fault_remove(request):
    removed = request.app["faults"].remove(int(request.match_info["id"]))
    return _json({"removed": removed}, 200 if removed else 404)


async def phones_get(request):
    phones = request.app["rooms"].phones()
    return _json({pad: {"connection": p.connection_state, "events": len(p.events),
                        "running": p.process is not None and p.process.returncode is None}
                  for pad, p in phones.items()})


async def phone_events(request):
    phone = request.app["rooms"].phone(request.match_info["pad"])
    if phone is None:
        return _json({"error": "no phone"}, 404)
    return _json(phone.events)


async def phone_send(request):
    """Sends {"key", "data"} as a phone message (or {"text"} unchanged) on the phone's channel."""
    phone = request.app["rooms"].phone(request.match_info["pad"])
    if phone is None:
        return _json({"error": "no phone"}, 404)
    body = await request.json()
    text = body["text"] if "text" in body else phone_message(body.get("key", ""), body.get("data", {}))
    return _json({"sent": phone.send_text(text)})


async def phone_reoffer(request):
    """The phone offers again (a re-offer once it has offered)."""
    phone = request.app["rooms"].phone(request.match_info["pad"])
    if phone is None:
        return _json({"error": "no phone"}, 404)
    return _json({"sent": phone.command({"cmd": "offer"})})


async def devices_get(request):
    return _json(request.app["state"].devices)


async def fixture_put(request):
    """Replaces the whole service state with the posted fixture."""
    request.app["state"].reload(await request.json())
    return _json({"loaded": True})


async def device_patch(request):
    """Changes fields of one device, e.g. {"streamType": 4} picks the back-end of its next room token."""
    device = request.app["state"].device(request.match_info["pad"])
    if device is None:
        return _json({"error": "no device"}, 404)
    body = await request.json()
    if not isinstance(body, dict):
        return _json({"error": "expected an object"}, 400)
    device.update(body)
    return _json(device)


async def sign_in_tokens_delete(request):
    """Every sign-in token issued so far expires: requests that carry one are answered 2017."""
    state = request.app["state"]
    expired = len(state.tokens)
    state.tokens.clear()
    return _json({"expired": expired})


def routes():
    return [
        ("GET", "/addresses", addresses),
        ("GET", "/journal", journal_get), ("DELETE", "/journal", journal_clear),
        ("GET", "/faults", faults_get), ("POST", "/faults", faults_add), ("DELETE", "/faults", faults_clear),
        ("DELETE", "/faults/{id}", fault_remove), ("POST", "/faults/gates/{name}", fault_gate_open),
        ("GET", "/phones", phones_get), ("GET", "/phones/{pad}/events", phone_events),
        ("POST", "/phones/{pad}/send", phone_send), ("POST", "/phones/{pad}/reoffer", phone_reoffer),
        ("GET", "/state/devices", devices_get), ("PUT", "/state/fixture", fixture_put),
        ("PATCH", "/state/devices/{pad}", device_patch),
        ("DELETE", "/state/signInTokens", sign_in_tokens_delete),
    ] + vorn.control_routes()
