"""The phone window's tool calls: ADB access, cloud video files, the VIP clean-up and device properties."""
import json

from . import envelope
from .rest_common import json_body, with_account


def _with_device(handler):
    """Answers 2030 unless the JSON body names a device of the account; else handler(request, body, device)."""
    @with_account
    async def wrapped(request, account):
        body = await json_body(request)
        state = request.app["state"]
        pad = str(body.get("padCode", ""))
        device = next((d for d in state.devices_of(account["userId"]) if d["padCode"] == pad), None)
        if device is None:
            return envelope.fail(2030, "云机不存在或无权限")
        return await handler(request, body, device)
    return wrapped


def _adb_data(device):
    if not device.get("adbEnabled"):
        return None
    pad = device["padCode"]
    return {"enable": True, "command": "adb connect 127.0.0.1:5555", "key": "key-" + pad,
            "adb": "127.0.0.1:5555", "expireTime": "2099-12-31 23:59:59"}


@_with_device
async def pad_adb(request, body, device):
    return envelope.reply(_adb_data(device))


@_with_device
async def open_online_adb(request, body, device):
    device["adbEnabled"] = bool(body.get("enabled"))
    return envelope.reply(True)


def _files(request, account):
    return request.app["state"].cloud_files.setdefault(account["userId"], [
        {"fileId": 9001, "fileName": "demo.mp4", "fileSize": 1536000,
         "downloadUrl": "http://127.0.0.1/cloud/demo.mp4"},
        {"fileId": 9002, "fileName": "loop.mp4", "fileSize": 800,
         "downloadUrl": "http://127.0.0.1/cloud/loop.mp4"},
    ])


@with_account
async def select_files(request, account):
    return envelope.reply(list(_files(request, account)))


@with_account
async def delete_files(request, account):
    try:
        ids = json.loads(await request.read() or b"[]")
    except ValueError:
        return envelope.fail(500, "参数错误")
    if not isinstance(ids, list):
        return envelope.fail(500, "参数错误")
    files = _files(request, account)
    files[:] = [f for f in files if f["fileId"] not in ids and str(f["fileId"]) not in map(str, ids)]
    return envelope.reply(True)


@_with_device
async def clean_vip(request, body, device):
    if device.get("vipNotice"):
        return envelope.reply({"result": True, "msg": device["vipNotice"]})
    return envelope.reply({"result": False})


@_with_device
async def update_android_prop(request, body, device):
    props = body.get("props") if isinstance(body.get("props"), dict) else {}
    device.setdefault("androidProps", {}).update(props)
    return envelope.reply(None)


def routes():
    return [
        ("POST", "/userEquipment/padAdb", pad_adb),
        ("POST", "/userEquipment/openOnlineAdb", open_online_adb),
        ("POST", "/cloudFile/selectFilesByUserId", select_files),
        ("POST", "/cloudFile/deleteUploadFiles", delete_files),
        ("POST", "/padManage/cleanVipPadCodeByRoblox", clean_vip),
        ("POST", "/tovask/updatePadAndroidProp", update_android_prop),
    ]
