import QtQuick
import FluentUI
import Utils 1.0

// The phone window's tools: the tool actions, the live-push camera and
// microphone choice (with the older settings), the phone's own push requests,
// video injection, the ADB page, the navigation-bar switch and the window's
// other service calls. Window-level work goes through `host`.
QtObject {
    id: tools

    // From the window.
    property var host: null
    property var client: null
    property var device: ({})
    property bool closing: false
    property bool windowVisible: true
    property var settings: typeof SettingsHelper !== "undefined" ? SettingsHelper : null
    property var report: function (eventId, params) {
        if (typeof ReportHelper !== "undefined") ReportHelper.reportLog(eventId, params)
    }
    // request(method, path, body, handlers): method "json" (JSON body, query in `path`) or "raw";
    // handlers ok(data, reply), fail(reply), error(status, text). Replaced in tests.
    property var request: function (method, path, body, handlers) {
        const url = AppConfig.apiHost + path
        let builder
        if (method === "raw") {
            builder = Network.postBody(url).setBody(JSON.stringify(body))
        } else {
            builder = Network.postJson(url)
            for (const key in body) builder.add(key, body[key])
        }
        serviceRequests.send(builder.bind(host), handlers)
    }
    property var postEvent: function (name, data) { FluEventBus.post(name, data) }

    // Live push.
    property var videoList: []
    readonly property var defaultMicrophone: ({ deviceId: "", deviceName: qsTr("使用系统默认麦克风"), sdkIndex: -1 })
    property var audioList: [defaultMicrophone]
    property bool microphoneDevicesLoaded: false
    property bool cameraOpen: false
    property bool microphoneOpen: false

    // Video injection.
    property var videoFileListModel: []
    property string currentInjectFile: ""
    // Set by the window while its side panel shows the cloud video list.
    property bool injectionListShown: false

    // ADB page.
    readonly property string adbOff: qsTr("未开启")
    property bool adbEnabled: false
    property string adbCommand: adbOff
    property string adbKey: adbOff
    property string adbAddress: adbOff
    property string adbExpireTime: adbOff

    property bool navigationBarEnabled: false
    property bool pendingNavigationBarQuery: false
    property bool cloudFullShown: false

    readonly property string padCode: device && device.padCode ? String(device.padCode) : ""

    property var serviceRequests: ServiceRequests { host: tools.host; logTag: "PadTools" }

    function log() { if (typeof Logger !== "undefined") Logger.log.apply(Logger, arguments) }
    function setting(key, fallback) { return settings ? settings.get(key, fallback) : fallback }
    function save(key, value) { if (settings) settings.save(key, value) }
    function streamType() { return client ? client.getStreamType() : 0 }
    function action(label, extra) { report("phone_play_action", Object.assign({ label: label }, extra || {})) }
    function failText(reply) { return reply && reply.msg ? String(reply.msg) : "" }
    function toastError(text) { if (host && text) host.showError(text) }

    onClientChanged: {
        microphoneDevicesLoaded = false
        cameraOpen = false
        microphoneOpen = false
        audioList = [defaultMicrophone]
    }

    // ---- Tool actions ----

    function runTool(name) {
        switch (name) {
        case "operation_script": return host.showScripts()
        case "upload":
            action("upload")
            return host.openUploadDialog(qsTr("选择上传文件"), [qsTr("所有文件 (*.*)")], "downloads")
        case "app":
            action("app")
            return host.openUploadDialog(qsTr("选择安装应用"), ["APK (*.apk)"], "downloads")
        case "volume_up":
            if (client) client.volumeUp()
            return action("volUp")
        case "volume_down":
            if (client) client.volumeDown()
            return action("volDown")
        case "rotation": return host.rotateWindow()
        case "live":
            host.openSidePanel(0)
            videoList = client ? client.getVideoDeviceList() : []
            if (client) client.requestMicrophoneDevices()
            return action("live")
        case "reboot":
            return host.confirm(qsTr("确定要重启云机？"), function () {
                postEvent("reqBatchReboot", { padCode: padCode, changeIP: false })
                host.closeWindowNow()
            })
        case "onekey":
            host.openWebPage("/phone/new-phone", { padCode: padCode, equipmentId: device.equipmentId },
                             476, 612, qsTr("一键新机"))
            return report("phone_action_click", { label: "oneClickNewDevice" })
        case "change_machine":
            host.openReplaceConfirm(device.equipmentId)
            return action("changeMachine")
        case "reset":
            host.confirm(qsTr("确定要重置云机？云机数据将被清空，请谨慎选择！"), function () {
                postEvent("reqBatchReset", { padCode: padCode })
                host.closeWindowNow()
            })
            return action("reset")
        case "clipboard":
            host.openClipboardWindow()
            return action("clipboard")
        case "share":
            host.openSharePopup(AppConfig.projectName === "orvocloud")
            return action("share")
        case "relay":
            host.openRelayPopup()
            return action("relay")
        case "screenshot_remote":
            if (client) client.screenshot(false)
            return action("screenshot_remote")
        case "screenshot_local":
            postEvent("reqBatchScreenshot", { podIdList: host.screenshotDevices(), from: padCode })
            return action("screenshot_local")
        case "screenshot_dir":
            host.openScreenshotFolder()
            return action("screenshot_dir")
        case "keymap":
            host.openSidePanel(2)
            return action("keymap")
        case "keyboard": return
        case "adb":
            host.openSidePanel(1)
            reqCheckADB()
            return action("adb")
        case "blow":
            if (client) client.enableBlow(true)
            return action("blow")
        case "shake":
            if (client) client.shake()
            return action("shake")
        case "more":
            if (client) {
                pendingNavigationBarQuery = true
                client.sendCommand("cmd settings2 get global navigationbar_switch")
            }
            return action("more")
        case "navigationbar": return toggleNavigationBar()
        }
        log("unknown tool", name)
    }

    // ---- Navigation bar ----

    function toggleNavigationBar() {
        let value = navigationBarEnabled ? 1 : 0
        if (client) {
            navigationBarEnabled = !navigationBarEnabled
            value = navigationBarEnabled ? 1 : 0
            client.sendCommand("cmd settings2 put global navigationbar_switch " + (value ? "on" : "off"))
        }
        reqUpdateAndroidProp(value)
        action("navigationbar", { value: value ? "on" : "off" })
    }

    function onAdbCommandResult(result) {
        if (!pendingNavigationBarQuery) return log("adb reply length", String(result).length)
        pendingNavigationBarQuery = false
        navigationBarEnabled = String(result).trim().toLowerCase() === "on"
    }

    function reqUpdateAndroidProp(value) {
        if (!host || !windowVisible || closing) return
        const body = { padCode: padCode, restart: false,
                       props: { "ro.build.cloud.navigationbar_enabled": value ? 1 : 0 } }
        request("json", "/tovask/updatePadAndroidProp", body, {
            ok: (data, reply) => {
                if (!windowVisible || closing) return
                if (data && typeof data.token === "string") host.startWithToken(data.token)
            },
            fail: reply => {
                if (!windowVisible || closing) return
                if (reply && reply.msg) host.showCloseDialog(String(reply.msg))
            },
            error: (status, text) => {
                if (!windowVisible || closing) return
                host.hideLoading()
                toastError(text)
            }
        })
    }

    // ---- ADB page ----

    function fillAdb(data) {
        if (!data) {
            adbEnabled = false
            adbCommand = adbKey = adbAddress = adbExpireTime = adbOff
            return
        }
        adbEnabled = data.enable === true
        adbCommand = data.command !== undefined && data.command !== null ? String(data.command) : adbOff
        adbKey = data.key !== undefined && data.key !== null ? String(data.key) : adbOff
        adbAddress = data.adb !== undefined && data.adb !== null ? String(data.adb) : adbOff
        adbExpireTime = data.expireTime !== undefined && data.expireTime !== null ? String(data.expireTime) : adbOff
    }

    function reqCheckADB() {
        request("json", "/userEquipment/padAdb", { padCode: padCode, enabled: true }, {
            ok: data => fillAdb(data),
            fail: reply => toastError(failText(reply)),
            error: (status, text) => toastError(text)
        })
    }

    function reqOpenADB(enabled) {
        request("json", "/userEquipment/openOnlineAdb", { padCode: padCode, enabled: enabled }, {
            ok: () => reqCheckADB(),
            fail: reply => toastError(failText(reply)),
            error: (status, text) => toastError(text)
        })
    }

    // ---- Service calls of the window ----

    function reqCleanVipState() {
        request("json", "/padManage/cleanVipPadCodeByRoblox", { padCode: padCode }, {
            ok: data => { if (data && data.result) host.showMessage(data.msg ? String(data.msg) : "") },
            fail: reply => toastError(failText(reply)),
            error: (status, text) => toastError(text)
        })
    }

    function onUploadUpdate(event) {
        if (closing || !event || Number(event.code) !== 1026 || String(event.padCode) !== padCode) return
        if (cloudFullShown) return
        cloudFullShown = true
        host.showMessage(event.msg ? String(event.msg) : qsTr("云空间不足，请先扩容"), function () { cloudFullShown = false })
    }

    // ---- Camera ----

    function savedCameraIndex(list) {
        if (!list || list.length === 0) return -1
        const id = String(setting("cameraDeviceId", ""))
        if (id !== "") {
            const at = list.findIndex(d => String(d.deviceId) === id)
            return at >= 0 ? at : 0
        }
        const old = Number(setting("cameraId", 0))
        return Number.isInteger(old) && old >= 0 && old < list.length ? old : 0
    }

    function startSelectedCamera() {
        if (closing || !client) return
        const list = client.getVideoDeviceList()
        const at = savedCameraIndex(list)
        if (at < 0) return
        client.startVideoCapture(list[at].sdkIndex)
        client.publishStream(0)
    }

    function chooseCamera(index) {
        const entry = videoList[index]
        if (!entry) return
        save("cameraId", index)
        save("cameraDeviceId", String(entry.deviceId))
        if (cameraOpen && client) startSelectedCamera()
    }

    // ---- Microphone ----

    // undefined: never chosen; "" is the system default.
    function savedMicrophoneDeviceId() {
        const value = setting("microphoneDeviceId", undefined)
        return value === undefined || value === null ? undefined : String(value)
    }

    function migrateLegacyVelkMicrophoneSelection() {
        if (!client || streamType() !== 3 || savedMicrophoneDeviceId() !== undefined) return
        const old = Number(setting("microphoneId", -1))
        if (!Number.isInteger(old) || old < 0) return
        const entry = client.getAudioDeviceList().find(d => Number(d.sdkIndex) === old)
        if (!entry) return
        const id = entry.deviceId ? String(entry.deviceId) : String(entry.deviceName || "")
        if (id !== "") save("microphoneDeviceId", id)
    }

    function savedMicrophoneIndex(list) {
        const id = savedMicrophoneDeviceId()
        if (id !== undefined) {
            const at = list.findIndex(d => String(d.deviceId) === id)
            return at >= 0 ? at : 0
        }
        if (client && streamType() !== 3) {
            const old = Number(setting("microphoneId", -1))
            const at = list.findIndex(d => d.legacyIndex !== undefined && Number(d.legacyIndex) === old)
            return at >= 0 ? at : 0
        }
        return 0
    }

    function startSelectedMicrophone() {
        if (closing || !client) return
        migrateLegacyVelkMicrophoneSelection()
        if (microphoneDevicesLoaded) {
            const entry = audioList[savedMicrophoneIndex(audioList)] || defaultMicrophone
            return client.startAudioCaptureByDeviceId(String(entry.deviceId))
        }
        const id = savedMicrophoneDeviceId()
        const old = Number(setting("microphoneId", -1))
        if (id === undefined && streamType() !== 3 && Number.isInteger(old) && old >= 0) client.startAudioCapture(old)
        else client.startAudioCaptureByDeviceId(id === undefined ? "" : id)
        client.requestMicrophoneDevices()
    }

    function onMicrophoneDevicesReady(devices) {
        if (closing) return
        const before = microphoneDevicesLoaded
            ? String((audioList[savedMicrophoneIndex(audioList)] || defaultMicrophone).deviceId)
            : savedMicrophoneDeviceId()
        migrateLegacyVelkMicrophoneSelection()
        audioList = [defaultMicrophone].concat(devices || [])
        microphoneDevicesLoaded = true
        const at = savedMicrophoneIndex(audioList)
        const id = String(audioList[at].deviceId)
        if (at > 0 && savedMicrophoneDeviceId() === undefined) save("microphoneDeviceId", id)
        if (id !== (before === undefined ? "" : before) && (cameraOpen || microphoneOpen) && client)
            client.startAudioCaptureByDeviceId(id)
    }

    function chooseMicrophone(index) {
        const entry = audioList[index]
        if (!entry) return
        save("microphoneDeviceId", String(entry.deviceId))
        if ((cameraOpen || microphoneOpen) && client) client.startAudioCaptureByDeviceId(String(entry.deviceId))
    }

    // ---- The phone asks for the computer's camera and microphone ----

    function onCameraChanged(isFront, isOpen) {
        if (closing || !client) return
        cameraOpen = isOpen
        if (isOpen) {
            startSelectedCamera()
            startSelectedMicrophone()
            client.publishStream(1)
        } else {
            client.unPublishStream(0)
            client.stopVideoCapture()
            client.unPublishStream(1)
            client.stopAudioCapture()
        }
    }

    function onMicrophoneChanged(isOpen) {
        if (closing || !client) return
        microphoneOpen = isOpen
        if (isOpen) {
            startSelectedMicrophone()
            client.publishStream(1)
        } else {
            client.unPublishStream(1)
            client.stopAudioCapture()
        }
    }

    // ---- Video injection ----

    function reqVideoFileList() {
        request("json", "/cloudFile/selectFilesByUserId?operType=2&fileType=6", {}, {
            ok: data => videoFileListModel = Array.isArray(data) ? data : [],
            fail: reply => toastError(failText(reply)),
            error: (status, text) => toastError(text)
        })
    }

    function reqDeleteVideoFile(fileId) {
        request("raw", "/cloudFile/deleteUploadFiles", [fileId], {
            ok: () => reqVideoFileList(),
            fail: reply => toastError(failText(reply)),
            error: (status, text) => toastError(text)
        })
    }

    // An uploaded video joins the list shortly after; the list may have closed meanwhile.
    property var videoListRefresh: Timer {
        interval: 150
        onTriggered: if (tools.windowVisible && !tools.closing && tools.injectionListShown) tools.reqVideoFileList()
    }

    function onCloudVideoReady() {
        if (windowVisible && !closing && injectionListShown) videoListRefresh.restart()
    }

    function openInjectionTab() {
        reqVideoFileList()
        if (client) client.injectVideoStats()
    }

    function getVideoFile(name) {
        if (!name) return null
        return videoFileListModel.find(f => String(f.downloadUrl || "").indexOf(name) >= 0) || null
    }

    function getFileSize(bytes) {
        const n = Number(bytes) || 0
        if (n < 1024) return n + " B"
        if (n < 1024 * 1024) return (n / 1024).toFixed(2) + " KB"
        if (n < 1024 * 1024 * 1024) return (n / 1024 / 1024).toFixed(2) + " MB"
        return (n / 1024 / 1024 / 1024).toFixed(2) + " GB"
    }

    function startInjection(file) { if (client && file) client.startInjectVideoStream(String(file.downloadUrl), true) }
    function stopInjection() { if (client) client.stopInjectVideoStream() }

    function onInjectVideoStreamResult(actionName, result, code, msg) {
        if (!result) return toastError(msg)
        if (actionName === "start" && client) client.injectVideoStats()
        else if (actionName === "stop") currentInjectFile = ""
    }

    function onInjectVideoStats(path) {
        const text = String(path || "")
        currentInjectFile = text.substring(text.lastIndexOf("/") + 1)
    }
}
