"""Vorn event-sync group membership on the SDK host.

POST /rtc/open/room/vorn/group/join and /rtc/open/room/vorn/group/leave (header "token" = session token),
body {"masterPadCode", "slavePadCodes": [...], "uuid"}. A join admits the pads to the master's group, a
leave releases them (`members`: master -> admitted pads). The service refuses pads that are no Vorn phones
with code 120013: a fault {"path": ".../join", "padCode": p, "action": "code", "code": 120013} refuses every
chunk that names p (faults match the "slavePadCodes"); other faults give other failures, such as a steady 503.
"""
from . import envelope
from .rest_common import json_body


class VornGroups:
    def __init__(self):
        self.members = {}

    def admit(self, master, pads):
        self.members.setdefault(master, set()).update(pads)

    def release(self, master, pads):
        self.members.get(master, set()).difference_update(pads)


async def _membership(request, join):
    state = request.app["state"]
    if state.session_tokens.get(request.headers.get("token", "")) is None:
        return envelope.token_expired()
    body = await json_body(request)
    master = body.get("masterPadCode")
    pads = body.get("slavePadCodes")
    if not isinstance(master, str) or not master or not isinstance(pads, list) \
            or not all(isinstance(p, str) for p in pads):
        return envelope.fail(400, "参数错误")
    groups = request.app["vornGroups"]
    if join:
        groups.admit(master, pads)
    else:
        groups.release(master, pads)
    return envelope.reply({"masterPadCode": master, "slavePadCodes": pads})


async def group_join(request):
    return await _membership(request, True)


async def group_leave(request):
    return await _membership(request, False)


def routes():
    return [("POST", "/rtc/open/room/vorn/group/join", group_join),
            ("POST", "/rtc/open/room/vorn/group/leave", group_leave)]
