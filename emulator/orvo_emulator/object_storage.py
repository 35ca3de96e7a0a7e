"""The object-storage service: temporary credentials, its location, and signed puts of whole objects.

A put must carry the signature the storage service expects: base64 HMAC-SHA1, keyed by the temporary
secret, over "PUT\\n<Content-MD5>\\n<Content-Type>\\n<Date>\\nx-oss-security-token:<token>\\n/<bucket>/<key>"
with the key percent-encoded as it appears in the request path. Wrong or unknown credentials are refused
with the service's XML error body.
"""
import base64
import datetime
import hashlib
import hmac
import secrets

from aiohttp import web

from . import envelope
from .rest_common import with_account

BUCKET = "orvo-files"


def _error(status, code, message):
    body = (f'<?xml version="1.0" encoding="UTF-8"?>\n<Error><Code>{code}</Code>'
            f"<Message>{message}</Message><RequestId>{secrets.token_hex(12)}</RequestId></Error>")
    return web.Response(status=status, text=body, content_type="application/xml")


def signature(secret, method, content_md5, content_type, date, token, resource):
    text = f"{method}\n{content_md5}\n{content_type}\n{date}\n"
    if token:
        text += f"x-oss-security-token:{token}\n"
    text += resource
    digest = hmac.new(secret.encode(), text.encode(), hashlib.sha1).digest()
    return base64.b64encode(digest).decode()


class ObjectStore:
    def __init__(self):
        self.credentials = {}  # access key id -> (secret, token)
        self.objects = {}      # key -> {"size", "md5"}

    def issue(self):
        key_id = "STS." + secrets.token_hex(8)
        self.credentials[key_id] = ("sk" + secrets.token_hex(16), "tok" + secrets.token_hex(24))
        return key_id


@with_account
async def get_oss_info(request, account):
    addresses = request.app["addresses"]
    endpoint = addresses["objectStorageHttp"] if request.scheme == "http" else addresses["objectStorage"]
    return envelope.reply({"endpoint": endpoint, "bucket": BUCKET})


@with_account
async def get_sts(request, account):
    store = request.app["objectStore"]
    key_id = store.issue()
    secret, token = store.credentials[key_id]
    expiration = datetime.datetime.now(datetime.timezone.utc) + datetime.timedelta(hours=1)
    return envelope.reply({"AccessKeyId": key_id, "AccessKeySecret": secret, "SecurityToken": token,
                           "Expiration": expiration.strftime("%Y-%m-%dT%H:%M:%SZ")})


async def put_object(request):
    store = request.app["objectStore"]
    raw_path = request.raw_path.split("?", 1)[0]
    prefix = f"/{BUCKET}/"
    if not raw_path.startswith(prefix):
        return _error(404, "NoSuchBucket", "The specified bucket does not exist.")
    key = request.path[len(prefix):]
    authorization = request.headers.get("Authorization", "")
    key_id, _, given = authorization[len("OSS "):].partition(":") if authorization.startswith("OSS ") else ("", "", "")
    body = await request.read()
    entry = {"method": "PUT", "key": key, "rawPath": raw_path, "size": len(body),
             "md5": hashlib.md5(body).hexdigest(), "accessKeyId": key_id}
    if key_id not in store.credentials:
        request.app["journal"].record("oss", "objectStorage", accepted=False, error="InvalidAccessKeyId", **entry)
        return _error(403, "InvalidAccessKeyId", "The OSS Access Key Id you provided does not exist in our records.")
    secret, token = store.credentials[key_id]
    if request.headers.get("x-oss-security-token", "") != token:
        request.app["journal"].record("oss", "objectStorage", accepted=False, error="InvalidSecurityToken", **entry)
        return _error(403, "InvalidSecurityToken", "The security token you provided is invalid.")
    expected = signature(secret, "PUT", request.headers.get("Content-MD5", ""),
                         request.headers.get("Content-Type", ""), request.headers.get("Date", ""), token, raw_path)
    if not hmac.compare_digest(expected, given):
        request.app["journal"].record("oss", "objectStorage", accepted=False, error="SignatureDoesNotMatch", **entry)
        return _error(403, "SignatureDoesNotMatch", "The request signature we calculated does not match.")
    store.objects[key] = {"size": len(body), "md5": entry["md5"]}
    request.app["journal"].record("oss", "objectStorage", accepted=True, **entry)
    return web.Response(status=200, headers={"ETag": '"' + entry["md5"].upper() + '"'})


def api_routes():
    return [("GET", "/oss/getOssInfo", get_oss_info), ("GET", "/oss/getsts", get_sts)]


def routes():
    return [("PUT", "/{tail:.*}", put_object)]
