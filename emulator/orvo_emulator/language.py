"""The service's own texts in the language the client asks for (its "Accept-Language" header):
English for "en…", as the service sends them; Chinese, as stored, otherwise.

The texts are the JSON replies' string values (and those of JSON held in a string, such as the
dictionaries of the system configuration), each looked up whole."""
import json

ENGLISH = {
    # dictionaries, team and group names, tasks, notices of the fixtures
    "运行中": "Running", "截图中": "Taking a screenshot", "初始化中": "Initializing", "个人": "Personal",
    "默认分组": "Default group", "批量重启": "Batch restart", "系统公告": "Notice", "活动": "Event", "美国": "United States",
    # the service's error messages
    "云机不存在或无权限": "The cloud phone does not exist or you have no access to it", "参数错误": "Invalid parameters",
    "云机未运行": "The cloud phone is not running", "验证码错误": "Wrong verification code",
    "配置不存在": "The configuration does not exist", "请选择云机": "Select a cloud phone",
    "两步验证码错误": "Wrong two-step verification code", "邮箱不能为空": "Enter an email address",
    "账号或密码错误": "Wrong account or password", "请选择分组": "Select a group",
    "请输入新分组名称前缀": "Enter a prefix for the new group names", "请输入团队名称": "Enter a team name",
    "请完成验证码": "Complete the verification", "登录已过期，请重新登录": "The sign-in has expired. Sign in again",
    "暂无可控制的云机": "No cloud phone can be controlled", "文件不存在": "The file does not exist",
    "uuid 无效": "Invalid uuid",
}


def wants_english(request):
    return request.headers.get("Accept-Language", "").strip().lower().startswith("en")


def in_english(value):
    if isinstance(value, dict):
        return {k: in_english(v) for k, v in value.items()}
    if isinstance(value, list):
        return [in_english(v) for v in value]
    if not isinstance(value, str):
        return value
    if value in ENGLISH:
        return ENGLISH[value]
    if value[:1] in ("{", "["):
        try:
            held = json.loads(value)
        except ValueError:
            return value
        return json.dumps(in_english(held), ensure_ascii=False, separators=(",", ":"))
    return value


def translate(response):
    """Puts a JSON reply's texts in English in place."""
    if getattr(response, "content_type", "") != "application/json" or not getattr(response, "body", None):
        return response
    try:
        body = json.loads(response.body)
    except (TypeError, ValueError):
        return response
    response.body = json.dumps(in_english(body), ensure_ascii=False).encode("utf-8")
    return response
