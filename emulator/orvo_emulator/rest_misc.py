"""Configuration, notices, banners, versions, tasks and the shop's lists.

Each reply's `data` comes from the fixture's "replies" map (keyed by path) when it has the path,
otherwise from the defaults below.
"""
import time

from . import envelope, updates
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
    "/cloudNumber/getCloudNumberSkus": [{"status": "AVAILABLE", "skus": [{"chargeUsd": 1.5}, {"chargeUsd": 2.0}]},
                                        {"status": "SOLD_OUT", "skus": [{"chargeUsd": 0.5}]}],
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
    "/scripts": {"list": [
        {"id": 101, "name": "TikTok auto follow", "description": "Follows accounts of a list", "platform": "tiktok",
         "usageCount": 120, "icon": "", "category": "official", "userId": 0},
        {"id": 102, "name": "Instagram likes", "description": "Likes the newest posts", "platform": "instagram",
         "usageCount": 40, "icon": "", "category": "official", "userId": 0},
        {"id": 103, "name": "TikTok warm-up", "description": "Watches videos like a new user", "platform": "TikTok",
         "usageCount": 80, "icon": "", "category": "official", "userId": None},
        {"id": 104, "name": "My own script", "description": "", "platform": "tiktok", "usageCount": 999,
         "icon": "", "category": "official", "userId": 10001}]},
}

DEFAULT_DICTS = {
    "sys_display_size": [{"dictLabel": "1080x1920", "dictValue": "1080x1920", "dictSort": 2},
                         {"dictLabel": "720x1280", "dictValue": "720x1280", "dictSort": 1}],
    "sys_dpi_type": [{"dictLabel": "320", "dictValue": "320", "dictSort": 1},
                     {"dictLabel": "480", "dictValue": "480", "dictSort": 2}],
}

_PUBLIC = {"/pcVersion/pcCheckForceUpdateInfo", "/appVersion/checkUpdateInfo", "/configure/getSystemConfig"}
_POST = {"/qzProxyShop/getProxyShopList", "/cvmStatusConfig/list", "/order/queryBatchTaskList"}


def _fixed(path):
    async def handler(request):
        if path not in _PUBLIC and signed_in(request) is None:
            return envelope.token_expired()
        replies = request.app["state"].setting("replies", {})
        offer = request.app["state"].setting("update")
        if path == "/pcVersion/pcCheckForceUpdateInfo" and offer:
            return envelope.reply(updates.version_reply(request, offer))
        if path == "/order/queryBatchTaskList" and path not in replies:
            tasks = [task_view(t) for t in request.app["state"].setting("tasks", [])]
            return envelope.reply({"records": tasks, "total": len(tasks)})
        return envelope.reply(replies.get(path, DEFAULT_REPLIES[path]))
    return handler


def task_view(task):
    """A task the service runs itself (key "_run"): its devices finish one after another over
    `durationMs`; those in `failPads` fail. Other tasks are served as stored."""
    run = task.get("_run")
    if not run:
        return task
    pads = run["pads"]
    elapsed = time.time() * 1000 - task["createTime"]
    finished = len(pads) if elapsed >= run["durationMs"] else int(len(pads) * elapsed / run["durationMs"])
    failed = sum(1 for p in pads[:finished] if p in run["failPads"])
    view = {k: v for k, v in task.items() if k != "_run"}
    view.update(successSize=finished - failed, failSize=failed, doingSize=len(pads) - finished,
                cancelledSize=0, taskStatus=2 if finished == len(pads) else 1)
    return view


def start_task(state, task_type, pads):
    """Registers a batch task over `pads` (settings "taskDurationMs" and "taskFailPads" shape it)."""
    tasks = state.fixture.setdefault("tasks", [])
    batch_id = str(9000 + len(tasks) + 1)
    tasks.insert(0, {"batchId": batch_id, "taskType": task_type, "deviceCount": len(pads),
                     "createTime": int(time.time() * 1000),
                     "_run": {"pads": list(pads), "durationMs": state.setting("taskDurationMs", 4000),
                              "failPads": list(state.setting("taskFailPads", []))}})
    return batch_id


async def system_dicts(request):
    if signed_in(request) is None:
        return envelope.token_expired()
    dicts = request.app["state"].setting("systemDicts", DEFAULT_DICTS)
    key = request.query.get("configKey", "")
    if key not in dicts:
        return envelope.fail(500, "配置不存在")
    return envelope.reply(dicts[key])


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
    table.append(("GET", "/configure/getSystemDicts", system_dicts))
    return table + updates.routes()
