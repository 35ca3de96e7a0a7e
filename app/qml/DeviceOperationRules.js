.pragma library

// Which checked devices a batch action accepts. Flags: 0 count only, 1 running
// devices only, 2 metered and off, 3 metered and on, 4 no box, off or metered device.
const FLAG_ONE = ["batchAutomation", "batchInstall", "batchStart", "batchStop", "batchUninstall",
                  "batchAppKeepalive", "oneClickRoot", "batchAppHide", "disableRoot", "oneClickNewDevice",
                  "rename", "modifyProxy", "languageTimezone", "systemVersion", "changeSimInfo", "adb",
                  "open_adb", "close_adb", "rebootDevice", "resetDevice", "cancelAuthorization", "clone",
                  "backup", "changeRegion", "changeConfig", "modifyResolution", "changeMachine"]
const UNCHECKED = ["copyPadCode", "batchScheduledReboot", "deviceAuthorize", "exportIp"]

function flagOf(name) {
    if (UNCHECKED.indexOf(name) >= 0) return -1
    if (FLAG_ONE.indexOf(name) >= 0) return 1
    if (name === "startBilling" || name === "deleteDevice") return 2
    if (name === "stopBilling") return 3
    if (name === "deviceTransfer") return 4
    if (name === "groupManagement") return 0
    return -1
}

function counts(list) {
    const c = { monthly: 0, metered: 0, box: 0, abnormal: 0, on: 0, off: 0 }
    for (const d of list) {
        const type = String(d.supplierType)
        const running = Number(d.cvmStatus) === 100 || Number(d.cvmStatus) === 101
        if (type === "5" || type === "9") {
            if (type === "5") c.monthly++
            else c.box++
            if (!running) c.abnormal++
        } else if (type === "6") {
            c.metered++
            if (Number(d.status) === 1) c.on++
            else if (Number(d.status) === 2) c.off++
        }
    }
    return c
}

// The message that refuses the selection, or "" when it is accepted.
function check(list, flag, num) {
    const need = num === undefined ? 1 : num
    if (!list || list.length < need)
        return need === 2 ? QT_TRANSLATE_NOOP("DeviceOperations", "至少选择2台云机")
                          : QT_TRANSLATE_NOOP("DeviceOperations", "至少选择1台云机")
    const c = counts(list)
    const rules = {
        1: [[c.off, QT_TRANSLATE_NOOP("DeviceOperations", "不能包含关机设备，请重新选择")], [c.abnormal, QT_TRANSLATE_NOOP("DeviceOperations", "不能包含异常设备，请重新选择")]],
        2: [[c.monthly, QT_TRANSLATE_NOOP("DeviceOperations", "不能包含包月设备，请重新选择")], [c.on, QT_TRANSLATE_NOOP("DeviceOperations", "不能包含已开机设备，请重新选择")]],
        3: [[c.monthly, QT_TRANSLATE_NOOP("DeviceOperations", "不能包含包月设备，请重新选择")], [c.off, QT_TRANSLATE_NOOP("DeviceOperations", "不能包含关机设备，请重新选择")]],
        4: [[c.box, QT_TRANSLATE_NOOP("DeviceOperations", "不能包含魔盒设备，请重新选择")], [c.off, QT_TRANSLATE_NOOP("DeviceOperations", "不能包含关机设备，请重新选择")],
            [c.on, QT_TRANSLATE_NOOP("DeviceOperations", "不能包含计时设备，请重新选择")]],
    }[flag] || []
    for (const rule of rules) if (rule[0] > 0) return rule[1]
    return ""
}

// SIM changes refuse box devices alone or mixed with monthly or metered ones.
function simRefused(list) {
    const types = {}
    for (const d of list) types[String(d.supplierType)] = true
    return !!types["9"] && (Object.keys(types).length === 1 || !!types["5"] || !!types["6"])
}

// Batch pages of the web host: [path, title, analytics label].
const WEB_PAGES = {
    batchInstall: ["/cloud", QT_TRANSLATE_NOOP("DeviceOperations", "批量安装"), "installApp"],
    batchStart: ["/batch/app?action=batchAppstart", QT_TRANSLATE_NOOP("DeviceOperations", "云机启动"), "start"],
    batchStop: ["/batch/app?action=batchAppstop", QT_TRANSLATE_NOOP("DeviceOperations", "云机停止"), "stop"],
    batchUninstall: ["/batch/app?action=batchAppuninstall", QT_TRANSLATE_NOOP("DeviceOperations", "云机卸载"), "uninstall"],
    batchAppHide: ["/batch/app?action=batchAppProcessHide", QT_TRANSLATE_NOOP("DeviceOperations", "进程隐藏"), "processHide"],
    batchScheduledReboot: ["/batch/scheduled-reboot", QT_TRANSLATE_NOOP("DeviceOperations", "批量定时重启"), "scheduledReboot"],
    batchAppKeepalive: ["/batch/app?action=batchAppProcessProtect", QT_TRANSLATE_NOOP("DeviceOperations", "进程保活"), "keepalive"],
    oneClickRoot: ["/batch/app?action=batchApproot", QT_TRANSLATE_NOOP("DeviceOperations", "一键ROOT"), "root"],
    disableRoot: ["/batch/app?action=batchAppunroot", QT_TRANSLATE_NOOP("DeviceOperations", "取消ROOT"), "unroot"],
    modifyProxy: ["/proxy/change", QT_TRANSLATE_NOOP("DeviceOperations", "修改代理"), "changeProxy"],
    languageTimezone: ["/phone/lang-timezone", QT_TRANSLATE_NOOP("DeviceOperations", "语言时区"), "changeLangTimeZone"],
    systemVersion: ["/phone/upgrade-rom", QT_TRANSLATE_NOOP("DeviceOperations", "更新系统"), "upgradeRomImage"],
    adb: ["/phone/batch-adb", "ADB", "adb"],
    deviceTransfer: ["/phone/transfer", QT_TRANSLATE_NOOP("DeviceOperations", "设备转移"), "PhoneTransfer"],
    clone: ["/phone/clone", QT_TRANSLATE_NOOP("DeviceOperations", "克隆"), ""],
    backup: ["/phone/backup", QT_TRANSLATE_NOOP("DeviceOperations", "备份"), ""],
    changeMachine: ["/model-collect/use-list", QT_TRANSLATE_NOOP("DeviceOperations", "变更机型"), ""],
}

// The `format` query parameter of a URL, or "".
function formatFromUrl(url) {
    const m = /[?&]format=([^&]*)/.exec(String(url))
    return m ? m[1] : ""
}

// Connectors of the batch rename: [label, pattern]; "#" stands for the number.
const CONNECTORS = [[QT_TRANSLATE_NOOP("DeviceRenamePopup", "括号 ()"), "(#)"],
                    [QT_TRANSLATE_NOOP("DeviceRenamePopup", "斜杠 /"), "/#"],
                    [QT_TRANSLATE_NOOP("DeviceRenamePopup", "短横线 -"), "-#"],
                    [QT_TRANSLATE_NOOP("DeviceRenamePopup", "下划线 _"), "_#"],
                    [QT_TRANSLATE_NOOP("DeviceRenamePopup", "空格"), " #"],
                    [QT_TRANSLATE_NOOP("DeviceRenamePopup", "无 (直接拼接)"), ""]]

function numberedName(prefix, connectorIndex, n, digits) {
    const pattern = connectorIndex >= 0 && connectorIndex < CONNECTORS.length ? CONNECTORS[connectorIndex][1] : "(#)"
    let number = String(n)
    while (number.length < Math.max(1, digits)) number = "0" + number
    return prefix + (pattern.indexOf("#") >= 0 ? pattern.split("#").join(number) : pattern + number)
}

function numberedNames(prefix, connectorIndex, start, digits, count) {
    const names = []
    for (let i = 0; i < count; ++i) names.push(numberedName(prefix, connectorIndex, start + i, digits))
    return names
}

function renamePreview(count, nameChecked, prefix, connectorIndex, start, digits) {
    if (count === 0 || !nameChecked) return ""
    const names = numberedNames(prefix, connectorIndex, start, digits, Math.min(count, 2))
    if (count === 1) return names[0]
    return names.join(", ") + (count > 2 ? ", …" : "")
}
