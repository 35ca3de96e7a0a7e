pragma Singleton
import QtQuick

// Pure helpers shared by the windows: team permissions, device expiry and
// time texts, the phone windows' standby time.
QtObject {
    readonly property var allPermissions: ({
        "cloud_phone_share": { id: 1, categoryI18nKey: "云手机", functionI18nKey: "云手机分享", functionDesc: "云手机分享" },
        "cloud_phone_authorize": { id: 2, categoryI18nKey: "云手机", functionI18nKey: "云手机授权", functionDesc: "云手机授权" },
        "cloud_phone_transfer": { id: 3, categoryI18nKey: "云手机", functionI18nKey: "云手机转移", functionDesc: "云手机转移" },
        "cloud_phone_buy": { id: 4, categoryI18nKey: "云手机", functionI18nKey: "购买云手机", functionDesc: "购买云手机" },
        "cloud_phone_renewal": { id: 5, categoryI18nKey: "云手机", functionI18nKey: "续费云手机", functionDesc: "续费云手机" },
        "cloud_phone_reset": { id: 6, categoryI18nKey: "云手机", functionI18nKey: "重置", functionDesc: "重置（云手机）" },
        "cloud_phone_new_device": { id: 7, categoryI18nKey: "云手机", functionI18nKey: "一键新机", functionDesc: "一键新机" },
        "cloud_phone_change": { id: 8, categoryI18nKey: "云手机", functionI18nKey: "换机", functionDesc: "换机" },
        "cloud_phone_batch_change_region": { id: 9, categoryI18nKey: "云手机", functionI18nKey: "批量换区", functionDesc: "批量换区" },
        "cloud_phone_modify_os": { id: 10, categoryI18nKey: "云手机", functionI18nKey: "修改系统版本", functionDesc: "修改系统版本" },
        "cloud_phone_upgrade_config": { id: 11, categoryI18nKey: "云手机", functionI18nKey: "更配", functionDesc: "更配" },
        "proxy_ip_list": { id: 12, categoryI18nKey: "代理 IP", functionI18nKey: "代理列表", functionDesc: "代理列表" },
        "proxy_ip_authorize": { id: 13, categoryI18nKey: "代理 IP", functionI18nKey: "授权代理", functionDesc: "授权代理" },
        "proxy_ip_buy": { id: 14, categoryI18nKey: "代理 IP", functionI18nKey: "购买代理", functionDesc: "购买代理" },
        "proxy_ip_renewal": { id: 15, categoryI18nKey: "代理 IP", functionI18nKey: "续费代理", functionDesc: "续费代理" },
        "proxy_ip_batch_bind": { id: 16, categoryI18nKey: "代理 IP", functionI18nKey: "批量绑定", functionDesc: "批量绑定" },
        "proxy_ip_batch_unbind": { id: 17, categoryI18nKey: "代理 IP", functionI18nKey: "批量解绑", functionDesc: "批量解绑" },
        "proxy_ip_export": { id: 18, categoryI18nKey: "代理 IP", functionI18nKey: "导出", functionDesc: "导出" },
        "proxy_ip_edit": { id: 19, categoryI18nKey: "代理 IP", functionI18nKey: "编辑代理", functionDesc: "编辑代理" },
        "proxy_ip_delete": { id: 20, categoryI18nKey: "代理 IP", functionI18nKey: "删除代理", functionDesc: "删除代理" },
        "proxy_ip_add": { id: 21, categoryI18nKey: "代理 IP", functionI18nKey: "添加代理", functionDesc: "添加代理" },
        "proxy_ip_view_details": { id: 22, categoryI18nKey: "代理 IP", functionI18nKey: "查看详情", functionDesc: "查看详情" },
        "wallet_view": { id: 34, categoryI18nKey: "钱包", functionI18nKey: "钱包", functionDesc: "钱包" },
        "wallet_recharge": { id: 35, categoryI18nKey: "钱包", functionI18nKey: "余额充值", functionDesc: "余额充值" },
        "cloud_disk_manage": { id: 36, categoryI18nKey: "云盘", functionI18nKey: "云盘管理", functionDesc: "云盘管理" },
        "app_market_manage": { id: 37, categoryI18nKey: "APP市场", functionI18nKey: "APP市场", functionDesc: "APP市场" },
        "other_real_device_test": { id: 41, categoryI18nKey: "其他功能", functionI18nKey: "真机测试", functionDesc: "真机测试" },
        "other_verification_code": { id: 42, categoryI18nKey: "其他功能", functionI18nKey: "验证码", functionDesc: "验证码" },
        "other_automated_operation": { id: 43, categoryI18nKey: "其他功能", functionI18nKey: "自动化运营", functionDesc: "自动化运营" },
        "other_rom_market": { id: 44, categoryI18nKey: "其他功能", functionI18nKey: "ROM市场", functionDesc: "ROM 市场" },
        "other_ai_creation": { id: 45, categoryI18nKey: "其他功能", functionI18nKey: "AI创作", functionDesc: "AI 创作" },
        "other_api_management": { id: 46, categoryI18nKey: "其他功能", functionI18nKey: "API", functionDesc: "API 管理" },
        "box_view": { id: 47, categoryI18nKey: "其他功能", functionI18nKey: "ORVO魔盒", functionDesc: "显示ORVO魔盒页面" },
        "referral_reward_view": { id: 48, categoryI18nKey: "其他功能", functionI18nKey: "推荐奖励", functionDesc: "显示推荐奖励页面" },
        "activation_code_view": { id: 49, categoryI18nKey: "其他功能", functionI18nKey: "激活码", functionDesc: "显示激活码页面" },
        "contact_service_view": { id: 50, categoryI18nKey: "其他功能", functionI18nKey: "联系客服", functionDesc: "显示联系客服入口" }
    })

    readonly property var menuPermissionMap: ({
        "changeConfig": "cloud_phone_upgrade_config",
        "systemVersion": "cloud_phone_modify_os",
        "renew": "cloud_phone_renewal",
        "reset": "cloud_phone_reset",
        "automation": "other_automated_operation",
        "deleteDevice": "cloud_phone_reset",
        "stopBilling": "cloud_phone_reset",
        "startBilling": "cloud_phone_reset",
        "oneClickNewDevice": "cloud_phone_new_device",
        "replace": "cloud_phone_change",
        "proxy": "proxy_ip_batch_bind",
        "modifyProxy": "proxy_ip_batch_bind",
        "exportIp": "proxy_ip_export",
        "share": "cloud_phone_share",
        "authorize": "cloud_phone_authorize",
        "deviceAuthorize": "cloud_phone_authorize",
        "cancelAuthorization": "cloud_phone_authorize",
        "deviceTransfer": "cloud_phone_transfer",
        "changeRegion": "cloud_phone_batch_change_region",
        "onekey": "cloud_phone_new_device",
        "change_machine": "cloud_phone_change",
        "relay": "cloud_phone_relay"
    })

    // Any one of an entry's permissions suffices; an empty list needs none.
    readonly property var leftMenuPermissionsMap: ({
        "device": ["cloud_phone_new_device", "cloud_phone_modify_os", "cloud_phone_change", "cloud_phone_renewal", "cloud_phone_reset"],
        "add": ["cloud_phone_buy"],
        "proxy": ["proxy_ip_list", "proxy_ip_view_details", "proxy_ip_buy", "proxy_ip_add", "proxy_ip_edit", "proxy_ip_delete", "proxy_ip_export", "proxy_ip_authorize", "proxy_ip_batch_bind", "proxy_ip_batch_unbind", "proxy_ip_renewal"],
        "sapce": ["cloud_disk_manage"],
        "wallet": ["wallet_view", "wallet_recharge"],
        "appstore": ["app_market_manage"],
        "api": ["other_api_management"],
        "mcp_connection": ["other_api_management"],
        "cloud_test": ["other_real_device_test"],
        "ai": ["other_ai_creation"],
        "aigc": [],
        "code": ["other_verification_code"],
        "code_sms": ["other_verification_code"],
        "code_email": ["other_verification_code"],
        "cloud_number": ["other_cloud_number"],
        "social_account": [],
        "contact_center": ["other_contact_center"],
        "plugin_market": [],
        "automation": ["other_automated_operation"],
        "rom": ["other_rom_market"],
        "store": ["box_view"],
        "activation": ["activation_code_view"],
        "activation_store": [],
        "rom_store": [],
        "invite": ["referral_reward_view"],
        "contact": ["contact_service_view"],
        "tools": [],
        "develop": []
    })

    function getPermissionInfo(key) {
        const info = allPermissions[key]
        return info === undefined ? null : info
    }

    function hasMenuPermission(menuName, permissionList, isTeamSubUser, isSuperAdminGroup) {
        const required = menuPermissionMap[menuName]
        if (required === undefined) return true
        if (isSuperAdminGroup === true) return true
        if (isTeamSubUser === 0) return true
        if (!permissionList || permissionList.length === 0) return false
        return Array.prototype.indexOf.call(permissionList, required) >= 0
    }

    function hasLeftMenuPermission(menuName, permissionList, isTeamSubUser, isSuperAdminGroup) {
        if (menuName === "device") return true
        const required = leftMenuPermissionsMap[menuName]
        if (required === undefined || required.length === 0) return true
        if (isSuperAdminGroup === true) return true
        if (isTeamSubUser === 0) return true
        if (!permissionList || permissionList.length === 0) return false
        return required.some(p => Array.prototype.indexOf.call(permissionList, p) >= 0)
    }

    function isExpired(device) {
        if (!device) return false
        if (String(device.supplierType) === "6") return false
        const t = Number(device.signExpirationTimeTamp)
        if (device.signExpirationTimeTamp === undefined || device.signExpirationTimeTamp === null
                || device.signExpirationTimeTamp === "" || isNaN(t)) return false
        return t <= Date.now()
    }

    function isEffectivelyExpired(device) {
        if (!device) return false
        const status = Number(device.cvmStatus)
        if (status !== 100 && status !== 101) return false
        return isExpired(device)
    }

    function validTime(ms) {
        return ms !== undefined && ms !== null && ms !== "" && !isNaN(Number(ms)) && !isNaN(new Date(Number(ms)).getTime())
    }

    // Days, hours, minutes, seconds; a part counts once it or an earlier one is non-zero.
    function durationParts(diff, maxParts) {
        const total = Math.floor(diff / 1000)
        const values = [Math.floor(total / 86400), Math.floor(total % 86400 / 3600),
                        Math.floor(total % 3600 / 60), total % 60]
        const suffixes = [qsTr("天"), qsTr("时"), qsTr("分"), qsTr("秒")]
        const parts = []
        for (let i = 0; i < 4; ++i) {
            if (values[i] > 0 || parts.length > 0) parts.push(values[i] + suffixes[i])
        }
        return parts.slice(0, maxParts).join("")
    }

    function formatRemainingTime(ms) {
        if (ms === undefined || ms === null || ms === "" || isNaN(Number(ms))) {
            console.error("formatRemainingTime - 时间戳无效:", ms)
            return qsTr("时间无效")
        }
        if (isNaN(new Date(Number(ms)).getTime())) {
            console.error("formatRemainingTime - 目标日期无效:", ms)
            return qsTr("时间无效")
        }
        const diff = Number(ms) - Date.now()
        if (diff <= 0) {
            console.warn("formatRemainingTime - 已过期:", ms)
            return qsTr("云机已过期")
        }
        return durationParts(diff, 2)
    }

    function formatStartupTime(ms) {
        if (!validTime(ms)) {
            console.error("formatStartupTime - 时间戳无效:", ms)
            return qsTr("时间无效")
        }
        const diff = Date.now() - Number(ms)
        if (diff <= 0) return qsTr("已关机")
        return durationParts(diff, 3)
    }

    function formatTime(ms) {
        if (!validTime(ms)) {
            console.error("formatTime - 时间戳无效:", ms)
            return qsTr("时间无效")
        }
        const d = new Date(Number(ms))
        const two = n => (n < 10 ? "0" : "") + n
        return d.getFullYear() + "-" + two(d.getMonth() + 1) + "-" + two(d.getDate()) + " "
             + two(d.getHours()) + ":" + two(d.getMinutes()) + ":" + two(d.getSeconds())
    }

    function isLessThan3Days(ms) {
        return Number(ms) - Date.now() < 259200000
    }

    function isMonthlyDevice(supplierType) {
        const t = String(supplierType)
        if (t === "5" || t === "9") return true
        if (t === "6") return false
        return true
    }

    function getStandbyDurationSeconds() {
        const value = typeof SettingsHelper !== "undefined" ? Number(SettingsHelper.get("standbyDuration", 5)) : 5
        const table = { 0: 300, 1: 600, 2: 1200, 3: 1800, 4: 3600, 5: 7200, 6: 86400 }
        return table[value] === undefined ? 7200 : table[value]
    }

    function isValidIp(text) {
        const parts = String(text).split(".")
        if (parts.length !== 4) return false
        return parts.every(p => /^[0-9]{1,3}$/.test(p) && Number(p) <= 255)
    }

    function isValidDomain(text) {
        let d = String(text)
        if (d.endsWith(".")) d = d.slice(0, -1)
        if (d.length === 0 || d.length > 253) return false
        const labels = d.split(".")
        if (labels.length < 2) return false
        const inner = /^[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?$/
        const last = labels[labels.length - 1]
        return labels.every(l => inner.test(l)) && /^[A-Za-z0-9]{2,63}$/.test(last)
    }
}
