"""Device list, SDK session token and the device operations."""
import time

from . import envelope
from .rest_misc import start_task
from .rest_common import as_list, json_body, with_account

_RUNNING = (100, 101)


@with_account
async def device_list(request, account):
    state = request.app["state"]
    team_id = int(request.query.get("teamId", "0") or 0)
    return envelope.reply(state.device_list(account["userId"], team_id))


@with_account
async def session_token(request, account):
    state = request.app["state"]
    if not any(d["status"] == 1 and d["cvmStatus"] in _RUNNING for d in state.devices_of(account["userId"])):
        return envelope.fail(envelope.CODE_NO_CONTROLLABLE_DEVICE, "暂无可控制的云机")
    expire = int(request.query.get("expireSeconds", "86400") or 86400)
    return envelope.reply({"token": state.issue_session_token(account), "expireSeconds": expire})


def _own_devices(request, account, pad_codes=(), equipment_ids=()):
    state = request.app["state"]
    mine = state.devices_of(account["userId"])
    pads = set(str(p) for p in pad_codes)
    ids = set(str(i) for i in equipment_ids)
    return [d for d in mine if d["padCode"] in pads or str(d["equipmentId"]) in ids]


def _device_operation(pad_key=None, id_key=None, change=None, data=None):
    """A batch operation: checks the devices belong to the account, applies `change` to each."""
    @with_account
    async def handler(request, account):
        body = await json_body(request)
        pads = as_list(body.get(pad_key)) if pad_key else []
        ids = as_list(body.get(id_key)) if id_key else []
        if not pads and not ids:
            return envelope.fail(500, "请选择云机")
        targets = _own_devices(request, account, pads, ids)
        if len(targets) != len(set(map(str, pads)) | set(map(str, ids))):
            return envelope.fail(500, "云机不存在或无权限")
        for device in targets:
            if change:
                change(device, body)
        return envelope.reply(data(targets, body) if data else True)
    return handler


def _reboot(device, body):
    device.update(cvmStatus=100, status=1)


@with_account
async def pad_reboot(request, account):
    return await _batch_task(request, account, "padCodes", 8, _reboot)


@with_account
async def pad_reset(request, account):
    return await _batch_task(request, account, "padCodes", 8, lambda d, b: d.update(cvmStatus=100, status=1))


async def _batch_task(request, account, pad_key, task_type, change):
    body = await json_body(request)
    pads = [str(p) for p in as_list(body.get(pad_key))]
    if not pads:
        return envelope.fail(500, "请选择云机")
    targets = _own_devices(request, account, pads)
    if len(targets) != len(set(pads)):
        return envelope.fail(500, "云机不存在或无权限")
    for device in targets:
        change(device, body)
    state = request.app["state"]
    batch_id = start_task(state, task_type, pads)
    restart = request.app.get("restart_phones")
    if restart:
        restart(pads)
    return envelope.reply({"batchId": batch_id})


def _rename(device, body):
    if body.get("padNewName"):
        device["padName"] = body["padNewName"]
    device["markRemark"] = body.get("markRemark", device["markRemark"])
    device["markColor"] = body.get("markColor", device["markColor"])


@with_account
async def rename_list(request, account):
    body = await json_body(request)
    for item in as_list(body.get("equipmentRenameList")):
        if not isinstance(item, dict):
            continue
        for device in _own_devices(request, account, equipment_ids=[item.get("equipmentId")]):
            device["padName"] = item.get("padNewName", device["padName"])
            device["markRemark"] = body.get("markRemark", device["markRemark"])
            device["markColor"] = body.get("markColor", device["markColor"])
    return envelope.reply(True)


@with_account
async def operate_group(request, account):
    """operateType 0 delete, 1 create, 2 rename, 3 move, 4 split into new groups, 5 back to personal."""
    state = request.app["state"]
    body = await json_body(request)
    op = int(body.get("operateType", -1)) if str(body.get("operateType", "")).lstrip("-").isdigit() else -1
    devices = _own_devices(request, account, equipment_ids=as_list(body.get("equipmentList")))
    mine = [g for g in state.groups if str(g.get("userId", account["userId"])) == str(account["userId"])]

    def new_group(name):
        new_id = max([int(g["groupId"]) for g in state.groups] + [0]) + 1
        state.groups.append({"groupId": new_id, "groupName": name, "groupPadCount": 0,
                             "userId": account["userId"]})
        return new_id

    if op == 0:
        old = str(body.get("oldGroupId", ""))
        state.groups = [g for g in state.groups if not (g in mine and str(g["groupId"]) == old)]
    elif op == 1:
        new_group(str(body.get("groupName", "")).strip())
    elif op == 2:
        for g in mine:
            if str(g["groupId"]) == str(body.get("oldGroupId", "")):
                g["groupName"] = str(body.get("groupName", ""))
    elif op == 3:
        target = str(body.get("newGroupId", ""))
        if not any(str(g["groupId"]) == target for g in mine) or not devices:
            return envelope.fail(500, "请选择分组")
        for d in devices:
            d["groupId"] = int(target)
    elif op == 4:
        prefix = str(body.get("groupNamePrefix", "")).strip()
        if not prefix or not devices:
            return envelope.fail(500, "请输入新分组名称前缀")
        if int(body.get("splitType", 1)) == 1:
            per_group = max(1, int(body.get("eachGroupDeviceCount", 1)))
        else:
            count = max(1, int(body.get("totalGroupCount", 1)))
            per_group = -(-len(devices) // count)
        chunks = [devices[i:i + per_group] for i in range(0, len(devices), per_group)]
        for n, chunk in enumerate(chunks, 1):
            group_id = new_group(prefix + (str(n) if len(chunks) > 1 else ""))
            for d in chunk:
                d["groupId"] = group_id
    elif op == 5:
        for d in devices:
            d["groupId"] = mine[0]["groupId"] if mine else 0
    else:
        return envelope.fail(500, "参数错误")
    return envelope.reply(True)


@with_account
async def screenshots(request, account):
    body = await json_body(request)
    # a client that asks over plain HTTP (as the tests' program does, which does not trust the
    # emulator's certificate authority) gets plain addresses
    web = request.app["addresses"]["webHttp" if request.scheme == "http" else "web"]
    targets = _own_devices(request, account, as_list(body.get("padCodes")))
    return envelope.reply([{"padCode": d["padCode"],
                            "accessUrl": f"{web}/screenshot/{d['padCode']}.png?format=png"} for d in targets])


@with_account
async def export_proxy_info(request, account):
    body = await json_body(request)
    return envelope.reply([{"padCode": d["padCode"], "account": "user-" + d["padCode"], "password": "proxy-pass",
                            "proxyHost": d["proxyIp"] or "127.0.0.1", "proxyPort": 1080,
                            "publicIp": d["publicIp"]}
                           for d in _own_devices(request, account, as_list(body.get("padCodes")))])


def _share_state(request):
    return request.app["state"].fixture.setdefault("shares", {})


@with_account
async def share_by_equipment(request, account):
    share = _share_state(request).get(request.query.get("equipmentId", ""))
    return envelope.reply({"shareToken": share} if share else None)


@with_account
async def share_uuid(request, account):
    equipment_id = request.query.get("equipmentId", "")
    token = "sh" + str(int(time.time() * 1000))
    _share_state(request)[equipment_id] = token
    device = request.app["state"].device_by_equipment(equipment_id)
    if device:
        device["shareStatus"] = "SHARED"
    return envelope.reply(None, token=token)


@with_account
async def destroy_share(request, account):
    equipment_id = request.query.get("equipmentId", "")
    _share_state(request).pop(equipment_id, None)
    device = request.app["state"].device_by_equipment(equipment_id)
    if device:
        device["shareStatus"] = "UNSHARED"
    return envelope.reply(True)


@with_account
async def relay_generate(request, account):
    token = "rl" + str(int(time.time() * 1000))
    return envelope.reply({"token": token}, token=token)


_DAY_MS = 86400 * 1000


def _share_fact(request, device):
    """The share facts of one device; a share past its expiry counts as closed."""
    now = int(time.time() * 1000)
    share = _share_state(request).get("v2:" + str(device["equipmentId"]))
    if share and share["expireAt"] <= now:
        share = None
    expire_at = int(device.get("deviceExpireAt") or now + 30 * _DAY_MS)
    metered = str(device.get("supplierType")) == "6"
    fact = {"found": True, "equipmentId": device["equipmentId"], "padCode": device["padCode"],
            "canCreate": not share and not metered, "canClose": bool(share),
            "shareStatus": "SHARED" if share else "UNSHARED", "deviceExpireAt": expire_at,
            "supplierType": str(device.get("supplierType", ""))}
    if share:
        fact.update(shareId=share["shareId"], shareExpireAt=share["expireAt"], shareUrl="/screen/share/" + share["token"])
    return fact


def _share_target(request, account, body):
    targets = body.get("targets") if isinstance(body.get("targets"), list) else []
    if len(targets) != 1 or not isinstance(targets[0], dict):
        return None, None
    target = targets[0]
    device = next((d for d in _own_devices(request, account, [target.get("padCode")])
                   if d["equipmentId"] == target.get("equipmentId")), None)
    return target, device


@with_account
async def share_current(request, account):
    body = await json_body(request)
    target, device = _share_target(request, account, body)
    if target is None:
        return envelope.fail(500, "参数错误")
    fact = _share_fact(request, device) if device else {"found": False, "equipmentId": target.get("equipmentId"),
                                                         "padCode": target.get("padCode")}
    return envelope.reply({"currentStates": [fact], "responseTime": int(time.time() * 1000)})


def _share_change(kind):
    """Create or close; a repeated requestId gets the first answer again, marked as replayed."""
    @with_account
    async def handler(request, account):
        body = await json_body(request)
        target, device = _share_target(request, account, body)
        if target is None or not body.get("requestId"):
            return envelope.fail(500, "参数错误")
        shares = _share_state(request)
        seen = shares.setdefault("requests", {})
        if body["requestId"] in seen:
            return envelope.reply(dict(seen[body["requestId"]], replayed=True))
        code = "OK"
        if device is None:
            code = "NOT_FOUND"
        else:
            key = "v2:" + str(device["equipmentId"])
            fact = _share_fact(request, device)
            if kind == "create":
                expires = body.get("expires") or {}
                expire_at = fact["deviceExpireAt"] if expires.get("mode") == "device_expiry" else expires.get("expireTime")
                if fact["shareStatus"] == "SHARED":
                    code = "ALREADY_SHARED"
                elif not fact["canCreate"]:
                    code = "NOT_ALLOWED"
                elif not isinstance(expire_at, int) or not time.time() * 1000 < expire_at <= fact["deviceExpireAt"]:
                    code = "INVALID_EXPIRY"
                else:
                    shares[key] = {"shareId": int(time.time() * 1000), "expireAt": expire_at,
                                   "token": "sv" + str(int(time.time() * 1000))}
                    device["shareStatus"] = "SHARED"
            elif fact["shareStatus"] != "SHARED" or fact.get("shareId") != target.get("expectedShareId"):
                code = "SHARE_CHANGED"
            else:
                shares.pop(key, None)
                device["shareStatus"] = "UNSHARED"
        success = code in ("OK", "ALREADY_SHARED")
        data = {"results": [{"equipmentId": target.get("equipmentId"), "success": success, "code": code,
                             "message": "" if success else code}],
                "summary": {"total": 1, "success": 1 if success else 0, "failed": 0 if success else 1}}
        seen[body["requestId"]] = data
        return envelope.reply(dict(data, replayed=False))
    return handler


def _set(**fields):
    def change(device, body):
        device.update(fields)
    return change


@with_account
async def sts_token(request, account):
    """The phone window's per-session credential: an SDK token for one running device."""
    state = request.app["state"]
    pad = request.query.get("padCode", "")
    device = next((d for d in state.devices_of(account["userId"]) if d["padCode"] == pad), None)
    if device is None:
        return envelope.fail(2030, "云机不存在或无权限")
    if device.get("relayInProgress"):
        return envelope.reply({"relayInProgress": True})
    if device["status"] != 1 or device["cvmStatus"] not in _RUNNING:
        return envelope.fail(2031, "云机未运行")
    return envelope.reply({"token": state.issue_session_token(account), "padCode": pad})


@with_account
async def relay_recover(request, account):
    state = request.app["state"]
    pad = request.query.get("padCode", "")
    device = next((d for d in state.devices_of(account["userId"]) if d["padCode"] == pad), None)
    if device is None:
        return envelope.fail(2030, "云机不存在或无权限")
    device["relayInProgress"] = False
    return envelope.reply(True)


def routes():
    return [
        ("GET", "/padManage/getStsTokenByPadCode", sts_token),
        ("POST", "/padManage/relayRecover", relay_recover),
        ("GET", "/userEquipment/list", device_list),
        ("GET", "/padManage/getSessionToken", session_token),
        ("POST", "/padManage/padReboot", pad_reboot),
        ("POST", "/padManage/padReset", pad_reset),
        ("POST", "/userEquipment/stopEquipmentAuthorize", _device_operation(
            id_key="equipmentIds", change=_set(authorizedUserId=0, authorizeStatus="unauthorized",
                                               authorizedMobilePhone=""))),
        ("POST", "/order/timingPadDel", _device_operation("padCodes", change=_set(status=2))),
        ("POST", "/order/timingPadOff", _device_operation("padCodes", change=_set(status=2))),
        ("POST", "/order/timingPadOn", _device_operation("padCodes", change=_set(status=1, cvmStatus=100),
                                                          data=lambda t, b: False)),
        ("POST", "/qzCloudOper/replacement", _device_operation(id_key="equipmentId")),
        ("POST", "/qzCloudOper/restoreDevice", _device_operation(id_key="equipmentId", change=_set(status=1))),
        ("POST", "/userEquipment/deleteExpiredEquipment", _device_operation(id_key="equipmentIds")),
        ("POST", "/userEquipment/updateBatchEquipmentName", _device_operation(id_key="equipmentList", change=_rename)),
        ("POST", "/userEquipment/updateBatchEquipmentNameList", rename_list),
        ("POST", "/pcVersion/updateSize", _device_operation("padCodeList")),
        ("POST", "/userPadGroup/operateUserPadGroup", operate_group),
        ("POST", "/padManage/padScreenshotsNew", screenshots),
        ("POST", "/padManage/exportProxyInfo", export_proxy_info),
        ("POST", "/utils/updateSimInfo", _device_operation("padCodes", data=lambda t, b: {"batchId": 7001})),
        ("GET", "/padManage/getShareByEquipmentId", share_by_equipment),
        ("GET", "/padManage/getShareUUID", share_uuid),
        ("GET", "/padManage/getDestroyShareUUID", destroy_share),
        ("POST", "/padManage/relayGenerate", relay_generate),
        ("POST", "/padManage/v2/share/devices/current", share_current),
        ("POST", "/padManage/v2/share/create", _share_change("create")),
        ("POST", "/padManage/v2/share/close", _share_change("close")),
    ]
