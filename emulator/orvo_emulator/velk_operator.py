"""Operator endpoint of cloud-rendering phones: batch tasks, uploads, screenshots and downloads.

Two of them run (services "velkOperator" and "velkOperator2"), so that a batch task over phones of
both is split into one request each. Every request is journalled (kind "http") with its body.
A batch task answers {"Code": 0, "SuccResult": {id: {"Code": 0, "Msg": "<task> done"}}} for every
instance of its "Params"; an instance whose id starts with "fail-" is put under "FailResult".
"""
import json

from email.parser import BytesParser
from email.policy import HTTP

from aiohttp import web

from .screenshot_png import device_picture


def _parts(content_type, raw):
    """Name, file name and size of every part of a multipart body."""
    message = BytesParser(policy=HTTP).parsebytes(b"Content-Type: " + content_type.encode() + b"\r\n\r\n" + raw)
    status = []
    for part in message.iter_parts():
        data = part.get_payload(decode=True) or b""
        status.append({"FileName": part.get_filename() or "",
                       "Path": part.get_param("name", header="content-disposition") or "",
                       "Size": len(data), "Code": 0})
    return status


async def batch_task(request):
    try:
        body = json.loads(await request.read())
    except ValueError:
        return web.json_response({"Code": 40002, "Msg": "bad request"})
    params = body.get("Params") if isinstance(body, dict) else None
    if not isinstance(params, dict) or not isinstance(body.get("RequestID"), str):
        return web.json_response({"Code": 40002, "Msg": "bad request"})
    task = str(body.get("TaskType", ""))
    succ, fail = {}, {}
    for instance in params:
        if instance.startswith("fail-"):
            fail[instance] = {"Code": 50001, "Msg": task + " failed"}
        else:
            succ[instance] = {"Code": 0, "Msg": task + " done"}
    return web.json_response({"Code": 0, "RequestID": body["RequestID"], "SuccResult": succ, "FailResult": fail})


async def upload(request):
    """Multipart files; each part's name is where it goes on the phone. The journal has read the body
    already, so the parts are taken from those bytes."""
    raw = await request.read()
    parts = _parts(request.headers.get("Content-Type", ""), raw)
    return web.json_response({"Code": 0, "Msg": "ok", "FileStatus": parts})


async def screenshot(request):
    return web.Response(body=device_picture(request.query.get("instance_id", "")), content_type="image/png")


async def download(request):
    return web.Response(body=("file " + request.query.get("path", "")).encode(), content_type="text/plain")


def routes():
    return [("POST", "/KvuOperator/BatchTask", batch_task), ("POST", "/KvuUpload", upload),
            ("POST", "/KvuUploadMedia", upload), ("GET", "/KvuScreenshot", screenshot),
            ("GET", "/KvuDownload", download), ("GET", "/KvuDownloadLogcat", download)]
