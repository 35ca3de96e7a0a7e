import hashlib
import urllib.parse
from email.utils import formatdate

import pytest

from conftest import FIXTURE_TOKEN
from orvo_emulator.object_storage import signature


def credentials(emu):
    info = emu.api("GET", "/oss/getOssInfo", token=FIXTURE_TOKEN, plain=True).json()["data"]
    sts = emu.api("GET", "/oss/getsts", token=FIXTURE_TOKEN, plain=True).json()["data"]
    return info, sts


def put(emu, info, sts, key, body, secret=None, token=None):
    resource = f"/{info['bucket']}/" + urllib.parse.quote(key, safe="/")
    date = formatdate(usegmt=True)
    sig = signature(secret or sts["AccessKeySecret"], "PUT", "", "application/octet-stream", date,
                    sts["SecurityToken"], resource)
    headers = {"Content-Type": "application/octet-stream", "Date": date,
               "Authorization": f"OSS {sts['AccessKeyId']}:{sig}",
               "x-oss-security-token": token or sts["SecurityToken"]}
    return emu.request("objectStorage", "PUT", resource, headers=headers, raw=body, plain=True)


def test_location_follows_the_scheme_and_credentials_are_fresh_each_time(emulator):
    info, first = credentials(emulator)
    assert info["endpoint"] == emulator.addresses["objectStorageHttp"] and info["bucket"]
    _, second = credentials(emulator)
    assert first["AccessKeyId"] != second["AccessKeyId"] and first["Expiration"].endswith("Z")
    assert emulator.api("GET", "/oss/getsts", plain=True).json()["code"] == 2017


@pytest.mark.parametrize("secret,token,status,error", [
    (None, None, 200, None),
    ("not-the-secret", None, 403, "SignatureDoesNotMatch"),
    (None, "not-the-token", 403, "InvalidSecurityToken"),
])
def test_signed_put_is_checked(emulator, secret, token, status, error):
    info, sts = credentials(emulator)
    key = "userFile/" + "a" * 32 + ".café mp4"
    reply = put(emulator, info, sts, key, b"object bytes", secret, token)
    assert reply.status == status
    entry = emulator.journal(kind="oss")[-1]
    assert entry["key"] == key and entry["size"] == 12
    if error:
        assert f"<Code>{error}</Code>" in reply.body.decode()
        assert entry["accepted"] is False
    else:
        assert entry["accepted"] is True and entry["md5"] == hashlib.md5(b"object bytes").hexdigest()


def test_registration_completion_and_install_task(emulator):
    info, sts = credentials(emulator)
    md5 = hashlib.md5(b"apk").hexdigest()
    check = {"fileItems": [{"fileLength": 3, "fileMd5": md5, "fileName": "a.apk", "fileType": 2}]}
    assert emulator.api("POST", "/cloudFile/uploadCheck", check, token=FIXTURE_TOKEN).json()["data"] == []
    file_id = emulator.api("POST", "/cloudFile/init", {"fileMd5": md5, "md5": md5},
                           token=FIXTURE_TOKEN).json()["data"]
    key = "userFile/" + "b" * 32 + ".apk"
    finish = {"fileId": file_id, "filePath": key}
    assert emulator.api("POST", "/padTask/updateCloudFileFinish", finish, token=FIXTURE_TOKEN).json()["code"] == 500
    assert put(emulator, info, sts, key, b"apk").status == 200
    assert emulator.api("POST", "/padTask/updateCloudFileFinish", finish, token=FIXTURE_TOKEN).json()["code"] == 200
    known = emulator.api("POST", "/cloudFile/uploadCheck", check, token=FIXTURE_TOKEN).json()["data"]
    assert known[0]["fileId"] == file_id
    task = {"taskList": [{"padCode": "P1", "equipmentId": "1", "taskType": 10000, "taskContent": "{}"}]}
    assert emulator.api("POST", "/padTask/addPadTaskByJiGuang", task, token=FIXTURE_TOKEN).json()["code"] == 200


def test_storage_refusal_by_path_prefix_fault(emulator):
    info, sts = credentials(emulator)
    emulator.add_fault(service="objectStorage", pathPrefix=f"/{info['bucket']}/userFile/", times=1, action="body",
                       status=403, contentType="application/xml",
                       body="<Error><Code>SecurityTokenExpired</Code><Message>expired</Message></Error>")
    key = "userFile/" + "c" * 32 + ".bin"
    assert put(emulator, info, sts, key, b"x").status == 403
    assert put(emulator, info, sts, key, b"x").status == 200
