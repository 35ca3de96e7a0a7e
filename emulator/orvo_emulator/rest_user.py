"""Sign-in, browser sign-in, verification codes, account, two-factor and teams."""
import secrets

from . import envelope
from .rest_common import json_body, with_account, signed_in
from .state import md5_hex


async def check_email(request):
    state = request.app["state"]
    account = state.account_by_address(request.query.get("mobilePhone", ""))
    if account is None or not account["registered"]:
        return envelope.reply(True, **{"2fa": False})
    return envelope.reply(False, **{"2fa": bool(account["twoFactor"].get("open"))})


async def sms_send(request):
    state = request.app["state"]
    body = await json_body(request)
    address = str(body.get("mobilePhone", "")).strip().lower()
    sms_type = body.get("smsType")
    if not address:
        return envelope.fail(500, "邮箱不能为空")
    if sms_type == 2 and not body.get("captchaVerifyParam"):
        return envelope.fail(500, "请完成验证码")
    account = state.account_by_address(address)
    code = account["emailCode"] if account else state.setting("registrationCode", "123456")
    state.sent_codes[address] = (sms_type, code)
    # isRegister: the address already has an account (a code sign-in, not a registration)
    return envelope.reply(None, isRegister=account is not None and account.get("registered", True))


def _two_factor_ok(account, body):
    if not account["twoFactor"].get("open"):
        return True
    return str(body.get("code", "")) == str(account["twoFactor"].get("code"))


async def login(request):
    state = request.app["state"]
    body = await json_body(request)
    address = str(body.get("mobilePhone", "")).strip().lower()
    account = state.account_by_address(address)
    login_type = body.get("loginType")
    if login_type == 1:
        expected = account and (account.get("passwordMd5") or md5_hex(account["password"]))
        if account is None or body.get("password") != expected:
            return envelope.fail(1001, "账号或密码错误")
    elif login_type == 0:
        sent = state.sent_codes.get(address)
        if sent is None or str(body.get("verifyCode", "")) != str(sent[1]):
            return envelope.fail(1002, "验证码错误")
        if account is None:
            account = state.register(address)
    else:
        return envelope.fail(500, "参数错误")
    if not _two_factor_ok(account, body):
        return envelope.fail(1003, "两步验证码错误")
    state.issue_token(account)
    return envelope.reply(state.user_record(account))


def _set_password(state, account, address, body):
    sent = state.sent_codes.get(address)
    if account is None or sent is None or str(body.get("verifyCode", "")) != str(sent[1]):
        return envelope.fail(1002, "验证码错误")
    account["passwordMd5"] = body.get("newPassword", "")
    return envelope.reply(None)


async def update_password_v2(request):
    """Reset by e-mailed code; needs no sign-in."""
    body = await json_body(request)
    address = str(body.get("mobilePhone", "")).strip().lower()
    state = request.app["state"]
    return _set_password(state, state.account_by_address(address), address, body)


@with_account
async def update_password(request, account):
    body = await json_body(request)
    return _set_password(request.app["state"], account, account["mobilePhone"].lower(), body)


@with_account
async def change_binding(request, account):
    body = await json_body(request)
    state = request.app["state"]
    old = state.sent_codes.get(str(body.get("oldMobilePhone", "")).lower())
    new_address = str(body.get("newMobilePhone", "")).strip().lower()
    new = state.sent_codes.get(new_address)
    if not old or not new or str(body.get("oldVerifyCode")) != str(old[1]) \
            or str(body.get("newVerifyCode")) != str(new[1]):
        return envelope.fail(1002, "验证码错误")
    state.accounts.pop(account["mobilePhone"].lower(), None)
    account["mobilePhone"] = new_address
    state.accounts[new_address] = account
    return envelope.reply(None)


def _third_party_start(request):
    code = secrets.token_hex(8)
    request.app["state"].third_party[code] = None
    return envelope.reply(code)


async def google_uuid(request):
    return _third_party_start(request)


async def facebook_uuid(request):
    return _third_party_start(request)


async def third_party_poll(request):
    """Answers the browser sign-in poll; the stand-in page /login/complete finishes a code."""
    state = request.app["state"]
    code = request.query.get("uuid", "")
    if code not in state.third_party:
        return envelope.fail(500, "uuid 无效")
    address = state.third_party[code]
    if address is None:
        return envelope.reply(None)
    account = state.account_by_address(address)
    state.issue_token(account)
    return envelope.reply(state.user_record(account))


async def get_user_info(request):
    account = signed_in(request)
    if account is None:
        return envelope.token_expired()
    return envelope.reply(request.app["state"].user_record(account))


@with_account
async def modify_nickname(request, account):
    account["nickName"] = request.query.get("nickName", account["nickName"])
    return envelope.reply(None)


@with_account
async def update_locale(request, account):
    body = await json_body(request)
    account["updateDefLanguage"] = body.get("updateDefLanguage")
    return envelope.reply(None)


@with_account
async def two_factor_status(request, account):
    tf = account["twoFactor"]
    return envelope.reply({"bind2FA": bool(tf.get("bound")), "open2FA": bool(tf.get("open"))})


def _two_factor_change(bound=None, opened=None, source="query"):
    @with_account
    async def handler(request, account):
        if source == "query":
            code = request.query.get("code", "")
        else:
            code = str((await json_body(request)).get("code", ""))
        tf = account["twoFactor"]
        if code != str(tf.get("code")):
            return envelope.fail(1003, "两步验证码错误")
        if bound is not None:
            tf["bound"] = bound
        if opened is not None:
            tf["open"] = opened
        return envelope.reply(None)
    return handler


@with_account
async def team_user_info(request, account):
    # The account's teams as the team selector reads them; a member who is not the
    # team's administrator is a sub-account.
    teams = [{"id": t["teamId"], "teamName": t["teamName"], "isSuperAdminGroup": bool(t.get("isSuperAdmin"))}
             for t in account["teams"] if t.get("teamId")]
    sub_user = any(not t["isSuperAdminGroup"] for t in teams)
    return envelope.reply({"userId": account["userId"], "teams": teams, "teamList": teams,
                           "isTeamSubUser": 1 if sub_user else 0, "accessControlled": False,
                           "personalPermissionList": account["permissions"],
                           "permissionList": account["permissions"]})


@with_account
async def create_team(request, account):
    body = await json_body(request)
    name = str(body.get("teamName", "")).strip()
    if not name:
        return envelope.fail(500, "请输入团队名称")
    team = {"teamId": 900 + len(account["teams"]) + 1, "teamName": name, "isSuperAdmin": True}
    account["teams"].append(team)
    return envelope.reply(team)


def routes():
    return [
        ("GET", "/user/checkEmail", check_email),
        ("POST", "/sms/smsSend", sms_send),
        ("POST", "/user/login", login),
        ("POST", "/user/updateUserPasswordV2", update_password_v2),
        ("POST", "/user/updateUserPassword", update_password),
        ("POST", "/user/changeBindingMobile", change_binding),
        ("GET", "/user/googleUUID", google_uuid),
        ("GET", "/user/facebookUserUUID", facebook_uuid),
        ("GET", "/user/googleUserByUUID", third_party_poll),
        ("GET", "/user/facebookUserByUUID", third_party_poll),
        ("GET", "/user/getUserInfo", get_user_info),
        ("GET", "/user/modifyNickname", modify_nickname),
        ("POST", "/user/updateUserLocale", update_locale),
        ("GET", "/qzGoogle2fa/status", two_factor_status),
        ("POST", "/qzGoogle2fa/verifyGoogle2fa", _two_factor_change(bound=True, opened=True, source="body")),
        ("GET", "/qzGoogle2fa/closeGoogle2fa", _two_factor_change(opened=False)),
        ("GET", "/qzGoogle2fa/unbindGoogle2fa", _two_factor_change(bound=False, opened=False)),
        ("POST", "/userTeam/userInfo", team_user_info),
        ("POST", "/userTeam/createTeam", create_team),
    ]
