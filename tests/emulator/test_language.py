"""The service answers in the client's language: English texts for "Accept-Language: en", its
Chinese ones otherwise."""
import json
import re

import pytest

from conftest import FIXTURE_TOKEN

CHINESE = re.compile("[\u4e00-\u9fff]")
ENGLISH = {"Accept-Language": "en"}


def _texts(value):
    if isinstance(value, dict):
        return [t for v in value.values() for t in _texts(v)]
    if isinstance(value, list):
        return [t for v in value for t in _texts(v)]
    return [value] if isinstance(value, str) else []


# Each: request, and where in its reply a text the user reads is.
CASES = [
    ("status labels", ("POST", "/cvmStatusConfig/list", {}), lambda r: [e["name"] for e in r["data"]]),
    ("notices", ("GET", "/vpopDialog/getUserVpopDialog", None), lambda r: [e["name"] for e in r["data"]]),
    ("dictionaries", ("GET", "/configure/getSystemConfig?configKey=dictionaries", None),
     lambda r: _texts(json.loads(r["data"]["configValue"]))),
    ("groups", ("GET", "/userEquipment/list", None), lambda r: [g["groupName"] for g in r["data"]]),
    ("error", ("GET", "/configure/getSystemConfig?configKey=none", None), lambda r: [r["msg"]]),
    ("expired sign-in", ("GET", "/user/getUserInfo", None), lambda r: [r["msg"]]),
]


@pytest.mark.parametrize("what,request_,texts", CASES, ids=[c[0] for c in CASES])
def test_the_service_answers_an_english_client_in_english_and_others_in_chinese(emulator, what, request_, texts):
    method, path, body = request_
    token = "not-issued" if what == "expired sign-in" else FIXTURE_TOKEN
    english = texts(emulator.api(method, path, body, token=token, headers=ENGLISH).json())
    chinese = texts(emulator.api(method, path, body, token=token).json())
    assert english and [t for t in english if CHINESE.search(t)] == [], \
        "the %s sent to an English client are %s" % (what, english)
    assert any(CHINESE.search(t) for t in chinese), "the %s sent to a Chinese client are %s" % (what, chinese)
