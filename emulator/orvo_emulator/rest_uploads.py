"""File registration, completion and the install task of the upload pipeline."""
import itertools

from . import envelope
from .rest_common import json_body, with_account

_file_ids = itertools.count(70001)


def _uploads(request):
    return request.app["state"].uploads


@with_account
async def upload_check(request, account):
    body = await json_body(request)
    items = body.get("fileItems") if isinstance(body.get("fileItems"), list) else []
    first = items[0] if items and isinstance(items[0], dict) else {}
    known = _uploads(request)["known"].get(str(first.get("fileMd5", "")))
    return envelope.reply([dict(known)] if known else [])


@with_account
async def init(request, account):
    body = await json_body(request)
    file_id = next(_file_ids)
    _uploads(request)["registered"][file_id] = body
    return envelope.reply(file_id)


@with_account
async def update_finish(request, account):
    body = await json_body(request)
    uploads = _uploads(request)
    registered = uploads["registered"].get(body.get("fileId"))
    stored = request.app["objectStore"].objects.get(str(body.get("filePath", "")))
    if registered is None or stored is None:
        return envelope.fail(500, "文件不存在")
    uploads["known"][str(registered.get("fileMd5", ""))] = {
        "fileId": body["fileId"], "downloadUrl": "http://127.0.0.1/cloud/" + str(body["filePath"])}
    return envelope.reply(None)


@with_account
async def add_task(request, account):
    body = await json_body(request)
    tasks = body.get("taskList") if isinstance(body.get("taskList"), list) else []
    _uploads(request)["tasks"].extend(tasks)
    return envelope.reply([{"taskId": 80000 + i} for i in range(len(tasks))])


def routes():
    return [
        ("POST", "/cloudFile/uploadCheck", upload_check),
        ("POST", "/cloudFile/init", init),
        ("POST", "/padTask/updateCloudFileFinish", update_finish),
        ("POST", "/padTask/addPadTaskByJiGuang", add_task),
    ]


async def known_put(request):
    """Control: makes the service know a file by its MD5, {"md5", "fileId", "downloadUrl"}."""
    body = await json_body(request)
    request.app["state"].uploads["known"][str(body.get("md5", ""))] = {
        "fileId": int(body.get("fileId", 0)), "downloadUrl": str(body.get("downloadUrl", ""))}
    return envelope.reply(None)


def control_routes():
    return [("PUT", "/state/uploads/known", known_put)]
