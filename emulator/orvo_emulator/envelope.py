"""The service's reply envelope {code, msg, data}."""
import json

from aiohttp import web

CODE_OK = 200
CODE_TOKEN_EXPIRED = 2017
CODE_NO_CONTROLLABLE_DEVICE = 1211


def reply(data=None, code=CODE_OK, msg="success", **top_level):
    body = {"code": code, "msg": msg, "data": data}
    body.update(top_level)
    return web.json_response(body, dumps=lambda v: json.dumps(v, ensure_ascii=False))


def fail(code, msg):
    return reply(None, code=code, msg=msg)


def token_expired():
    return fail(CODE_TOKEN_EXPIRED, "登录已过期，请重新登录")
