"""Configuration, notices, banners, versions, tasks and the shop's lists.

Each reply's `data` comes from the fixture's "replies" map (keyed by path) when it has the path,
otherwise from the defaults below.
"""
from . import envelope
from .rest_common import signed_in

DEFAULT_REPLIES = {
    "/vpopDialog/getUserVpopDialog": [],
    "/vpopDialog/getUserActiveBanner": [],
    "/pcVersion/pcCheckForceUpdateInfo": {"versionCode": 0, "versionName": "0.0.0", "forceUpdate": False,
                                          "downloadUrl": "", "updateContent": ""},
    "/appVersion/checkUpdateInfo": {"downloadUrl": ""},
    "/tovask/checkImageToUpload": {"hasUploadImage": False},
    "/order/selectOrderShow": {"show": False, "size": 0, "countryName": ""},
    "/qzProxyType/getProxyTypeList": [{"id": 1, "shopId": "11,12"}],
    "/qzProxyShop/getProxyShopList": [{"proxyId": 11}, {"proxyId": 12}],
    "/qzProxyGood/proxyGoodList": [{"proxyGoodPrice": 299, "proxyGoodTime": 43200}],
    "/qzProxyGood/getProxyCountry": [{"countryCode": "US", "countryName": "United States"}],
    "/cloudNumber/getCloudNumberSkus": [{"status": 1, "skus": [{"chargeUsd": 1.5}]}],
    "/qzEmailService/getSmsServiceList": [{"stockNum": 100, "price": 0.1}],
    "/aigc/credits/v2/packages": [{"priceAmount": 199, "arrivalPoints": 100, "defaultSelected": True}],
    "/newUserBenefits/info": {"aiCreditPoints": 0, "visible": False, "aiCreditAvailable": False,
                              "expiresAt": 0, "serverTime": 0},
    "/newUserGuide/getNewUserGuideConfig_V2": {"videoUrl": "", "quickStartVideoUrl": ""},
    "/social-account/listings": {"listings": [{"price": 3.5}]},
    "/checkin/todayCheckinStatus": {"todayChecked": False, "checkinReminder": False, "sapphireReward": 0},
    "/cvmStatusConfig/list": [{"cvmStatus": 100, "name": "运行中"}, {"cvmStatus": 101, "name": "截图中"},
                              {"cvmStatus": 119, "name": "初始化中"}],
    "/utils/sim": [{"country": "United States", "countryChinese": "美国", "countryCode": "US",
                    "simSupplier": [{"name": "T-Mobile", "spn": "T-Mobile", "numeric": "310260"}]}],
    "/order/queryBatchTaskList": {"records": [], "total": 0},
    "/scripts": {"list": []},
}

_PUBLIC = {"/pcVersion/pcCheckForceUpdateInfo", "/appVersion/checkUpdateInfo", "/configure/getSystemConfig"}
_POST = {"/qzProxyShop/getProxyShopList", "/cvmStatusConfig/list", "/order/queryBatchTaskList"}


def _fixed(path):
    async def handler(request):
        if path not in _PUBLIC and signed_in(request) is None:
            return envelope.token_expired()
        replies = request.app["state"].setting("replies", {})
        if path == "/order/queryBatchTaskList" and path not in replies:
            tasks = request.app["state"].setting("tasks", [])
            return envelope.reply({"records": tasks, "total": len(tasks)})
        return envelope.reply(replies.get(path, DEFAULT_REPLIES[path]))
    return handler


async def system_config(request):
    config = request.app["state"].setting("systemConfig", {})
    key = request.query.get("configKey")
    if key is None:
        return envelope.reply(config)
    if key not in config:
        return envelope.fail(500, "配置不存在")
    return envelope.reply({"configKey": key, "configValue": config[key]})


def routes():
    table = [("POST" if p in _POST else "GET", p, _fixed(p)) for p in DEFAULT_REPLIES]
    table.append(("GET", "/configure/getSystemConfig", system_config))
    return table
