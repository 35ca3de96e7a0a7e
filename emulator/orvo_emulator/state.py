"""Accounts, groups, devices and service settings, seeded from a fixture file."""
import copy
import hashlib
import json
import secrets
import time

# The 47 keyed fields of a device as the device list sends them, with their defaults.
DEVICE_DEFAULTS = {
    "padCode": "", "signExpirationTimeTamp": 0, "equipmentId": 0, "goodConfigName": "",
    "androidVersionAvatar": "", "screenShotDownloadUrl": "", "goodName": "", "configId": 0,
    "cvmStatus": 100, "padName": "", "displayName": "", "configName": "", "goodMonthName": "",
    "podStatus": "", "proxyIp": "", "screenshotLink": "", "monthTransferSwitch": False,
    "ipAddress": "", "startupTime": 0, "publicIp": "", "goodId": 0, "userId": 0, "createTime": 0,
    "androidVersion": "13", "androidVersionAvatar2": "", "androidVersionAvatar3": "",
    "changeConfig": 0, "supplierType": "5", "authorizedUserId": 0, "authorizedExpirationTimeTamp": 0,
    "authorizedMobilePhone": "", "authorizedCreateTime": 0, "authorizedExpirationTime": 0,
    "proxyId": 0, "status": 1, "groupId": 0, "countryCode": "US", "markColor": "", "markRemark": "",
    "shortId": "", "configCode": "", "custom": 0, "shareStatus": "UNSHARED",
    "authorizeStatus": "unauthorized", "imageId": "", "imageVersion": 0, "streamType": 2,
}
assert len(DEVICE_DEFAULTS) == 47

ACCOUNT_DEFAULTS = {
    "userId": 0, "mobilePhone": "", "password": "", "emailCode": "123456", "nickName": "",
    "userType": 1, "token": None, "twoFactor": {"bound": False, "open": False, "code": "000000"},
    "teams": [], "permissions": [], "storageUsedAvail": 0, "storageCapacityLimit": 10737418240,
    "replacementCount": 0, "registered": True,
}


def md5_hex(text):
    return hashlib.md5(text.encode("utf-8")).hexdigest()


def complete_device(device, index=0):
    full = dict(DEVICE_DEFAULTS)
    full.update(device)
    if not full["equipmentId"]:
        full["equipmentId"] = 100000 + index
    if not full["padName"]:
        full["padName"] = full["padCode"]
    if not full["shortId"]:
        full["shortId"] = full["padCode"][-6:]
    if not full["signExpirationTimeTamp"]:
        full["signExpirationTimeTamp"] = int(time.time() * 1000) + 30 * 86400 * 1000
    return full


class ServiceState:
    def __init__(self, fixture):
        self.fixture = copy.deepcopy(fixture)
        self.accounts = {}
        for raw in self.fixture.get("accounts", []):
            account = copy.deepcopy(ACCOUNT_DEFAULTS)
            account.update(raw)
            self.accounts[account["mobilePhone"].lower()] = account
        self.groups = [dict(g) for g in self.fixture.get("groups", [])]
        self.devices = [complete_device(d, i) for i, d in enumerate(self.fixture.get("devices", []))]
        self.tokens = {}          # sign-in token -> userId
        self.velk_busy = set()    # cloud-rendering instances that refuse access
        self.session_tokens = {}  # SDK session token -> userId
        self.third_party = {}     # browser sign-in one-time code -> account address (or None)
        self.sent_codes = {}      # address -> (smsType, code)
        self.cloud_files = {}     # userId -> the cloud video files of the phone window's live push
        self.uploads = {"known": {}, "registered": {}, "tasks": []}  # files by MD5, by file id; install tasks
        for account in self.accounts.values():
            if account.get("token"):
                self.tokens[account["token"]] = account["userId"]
            if account.get("sessionToken"):
                self.session_tokens[account["sessionToken"]] = account["userId"]

    def reload(self, fixture):
        self.__init__(fixture)

    @classmethod
    def from_file(cls, path):
        with open(path, encoding="utf-8") as f:
            return cls(json.load(f))

    def setting(self, key, default=None):
        return self.fixture.get(key, default)

    # accounts and tokens
    def account_by_address(self, address):
        return self.accounts.get((address or "").strip().lower())

    def register(self, address):
        account = copy.deepcopy(ACCOUNT_DEFAULTS)
        account.update(userId=20000 + len(self.accounts), mobilePhone=address,
                       nickName=address.split("@")[0])
        self.accounts[address] = account
        return account

    def account_by_id(self, user_id):
        for account in self.accounts.values():
            if str(account["userId"]) == str(user_id):
                return account
        return None

    def account_by_token(self, token):
        user_id = self.tokens.get(token) if token else None
        return self.account_by_id(user_id) if user_id is not None else None

    def issue_token(self, account):
        token = "tk" + secrets.token_hex(16)
        self.tokens[token] = account["userId"]
        account["token"] = token
        return token

    def issue_session_token(self, account):
        token = "st" + secrets.token_hex(16)
        self.session_tokens[token] = account["userId"]
        return token

    def user_record(self, account):
        return {"userId": account["userId"], "mobilePhone": account["mobilePhone"],
                "token": account["token"], "userType": account["userType"],
                "nickName": account["nickName"], "replacementCount": account["replacementCount"],
                "storageUsedAvail": account["storageUsedAvail"],
                "storageCapacityLimit": account["storageCapacityLimit"],
                "permissionList": account["permissions"]}

    # devices
    def devices_of(self, user_id):
        return [d for d in self.devices
                if str(d["userId"]) == str(user_id) or str(d["authorizedUserId"]) == str(user_id)]

    def device(self, pad_code):
        for d in self.devices:
            if d["padCode"] == pad_code:
                return d
        return None

    def device_by_equipment(self, equipment_id):
        for d in self.devices:
            if str(d["equipmentId"]) == str(equipment_id):
                return d
        return None

    def device_list(self, user_id, team_id=0):
        """The device-list reply data: the account's groups, each with its phones in userPads."""
        mine = self.devices_of(user_id)
        result = []
        for group in self.groups:
            if str(group.get("userId", user_id)) != str(user_id):
                continue
            if team_id and str(group.get("teamId", 0)) != str(team_id):
                continue
            pads = [d for d in mine if str(d["groupId"]) == str(group["groupId"])]
            entry = {k: v for k, v in group.items() if k not in ("userId", "teamId")}
            entry["groupPadCount"] = len(pads)
            entry["userPads"] = pads
            result.append(entry)
        return result
