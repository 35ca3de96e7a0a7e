import QtQuick
import QtTest
import "../../../../app/qml"

Item {
    id: root

    // A phone client wrapper stand-in that records what the tools ask of it.
    Component {
        id: clientComponent
        QtObject {
            property var calls: []
            property int streamType: 2
            property var cameras: []
            property var microphones: []
            function note(c) { const l = calls.slice(); l.push(c); calls = l }
            function getStreamType() { return streamType }
            function getVideoDeviceList() { return cameras }
            function getAudioDeviceList() { return microphones }
            function startVideoCapture(i) { note("camera " + i) }
            function stopVideoCapture() { note("stopCamera") }
            function publishStream(t) { note("publish " + t) }
            function unPublishStream(t) { note("unpublish " + t) }
            function startAudioCapture(i) { note("mic index " + i) }
            function startAudioCaptureByDeviceId(id) { note("mic id " + id) }
            function stopAudioCapture() { note("stopMic") }
            function requestMicrophoneDevices() { note("requestMics") }
            function sendCommand(c) { note("adb " + c) }
            function volumeUp() { note("volUp") }
            function volumeDown() { note("volDown") }
            function screenshot(local) { note("screenshot " + local) }
            function enableBlow(on) { note("blow " + on) }
            function shake() { note("shake") }
            function injectVideoStats() { note("stats") }
            function startInjectVideoStream(f, loop) { note("inject " + f + " " + loop) }
            function stopInjectVideoStream() { note("stopInject") }
        }
    }

    // The window side: records every hand-over.
    QtObject {
        id: fakeHost
        property var calls: []
        property var confirmRun: null
        property var messageClose: null
        function note(c) { const l = calls.slice(); l.push(c); calls = l }
        function showError(t) { note("error " + t) }
        function showSuccess(t) { note("success " + t) }
        function hideLoading() { note("hideLoading") }
        function showScripts() { note("scripts") }
        function openUploadDialog(title, filters, folder) { note("upload " + title + " " + filters.join("|") + " " + folder) }
        function rotateWindow() { note("rotate") }
        function openSidePanel(page) { note("panel " + page) }
        function confirm(text, run) { confirmRun = run; note("confirm " + text) }
        function closeWindowNow() { note("closeNow") }
        function openWebPage(path, pad, w, h, title) { note("web " + path + " " + pad.padCode + " " + w + "x" + h + " " + title) }
        function openReplaceConfirm(id) { note("replace " + id) }
        function openClipboardWindow() { note("clipboard") }
        function openSharePopup(main) { note("share " + main) }
        function openRelayPopup() { note("relay") }
        function screenshotDevices() { return ["AC001"] }
        function openScreenshotFolder() { note("folder") }
        function startWithToken(t) { note("start " + t) }
        function showCloseDialog(t) { note("closeDialog " + t) }
        function showMessage(t, onClose) { messageClose = onClose; note("message " + t) }
    }

    property var settingsStore: ({})
    QtObject {
        id: fakeSettings
        function get(key, fallback) { return root.settingsStore[key] !== undefined ? root.settingsStore[key] : fallback }
        function save(key, value) { const s = Object.assign({}, root.settingsStore); s[key] = value; root.settingsStore = s }
    }

    property var reports: []
    property var requests: []
    property var events: []

    Component {
        id: toolsComponent
        PadTools {
            host: fakeHost
            device: ({ padCode: "AC001", equipmentId: 77, supplierType: 5 })
            settings: fakeSettings
            report: function (id, params) { root.reports.push({ id: id, params: params }) }
            request: function (method, path, body, handlers) {
                root.requests.push({ method: method, path: path, body: body, handlers: handlers })
            }
            postEvent: function (name, data) { root.events.push({ name: name, data: data }) }
        }
    }

    function lastRequest(path) {
        const hits = requests.filter(r => r.path === path)
        return hits.length ? hits[hits.length - 1] : null
    }

    TestCase {
        name: "PadTools"

        property var tools: null
        property var client: null

        function init() {
            root.reports = []
            root.requests = []
            root.events = []
            root.settingsStore = {}
            fakeHost.calls = []
            tools = createTemporaryObject(toolsComponent, root)
            client = clientComponent.createObject(root)
            tools.client = client
        }

        // ---- tool actions ----

        function test_tool_actions_data() {
            return [
                { tag: "upload", tool: "upload", label: "upload", client: [],
                  host: ["upload 选择上传文件 所有文件 (*.*) downloads"] },
                { tag: "app", tool: "app", label: "app", client: [], host: ["upload 选择安装应用 APK (*.apk) downloads"] },
                { tag: "volume up", tool: "volume_up", label: "volUp", client: ["volUp"], host: [] },
                { tag: "volume down", tool: "volume_down", label: "volDown", client: ["volDown"], host: [] },
                { tag: "live", tool: "live", label: "live", client: ["requestMics"], host: ["panel 0"] },
                { tag: "remote screenshot", tool: "screenshot_remote", label: "screenshot_remote",
                  client: ["screenshot false"], host: [] },
                { tag: "keymap", tool: "keymap", label: "keymap", client: [], host: ["panel 2"] },
                { tag: "blow", tool: "blow", label: "blow", client: ["blow true"], host: [] },
                { tag: "shake", tool: "shake", label: "shake", client: ["shake"], host: [] },
                { tag: "clipboard", tool: "clipboard", label: "clipboard", client: [], host: ["clipboard"] },
                { tag: "relay", tool: "relay", label: "relay", client: [], host: ["relay"] },
                { tag: "change machine", tool: "change_machine", label: "changeMachine", client: [], host: ["replace 77"] },
                { tag: "screenshot folder", tool: "screenshot_dir", label: "screenshot_dir", client: [], host: ["folder"] },
                { tag: "more", tool: "more", label: "more",
                  client: ["adb cmd settings2 get global navigationbar_switch"], host: [] },
                { tag: "script", tool: "operation_script", label: undefined, client: [], host: ["scripts"] },
                { tag: "keyboard", tool: "keyboard", label: undefined, client: [], host: [] },
                { tag: "reboot", tool: "reboot", label: undefined, client: [], host: ["confirm 确定要重启云机？"] },
            ]
        }

        function test_tool_actions(data) {
            tools.runTool(data.tool)
            compare(client.calls, data.client)
            compare(fakeHost.calls, data.host)
            const actions = root.reports.filter(r => r.id === "phone_play_action")
            if (data.label === undefined) compare(actions.length, 0)
            else compare(actions.map(r => r.params.label), [data.label])
        }

        function test_tools_without_a_client_only_report() {
            tools.client = null
            for (const name of ["volume_up", "volume_down", "screenshot_remote", "blow", "shake", "more"])
                tools.runTool(name)
            compare(client.calls, [])
            compare(root.reports.length, 6)
            verify(!tools.pendingNavigationBarQuery)
        }

        function test_confirmed_reboot_and_reset_post_to_the_main_window_and_close() {
            tools.runTool("reboot")
            fakeHost.confirmRun()
            compare(root.events, [{ name: "reqBatchReboot", data: { padCode: "AC001", changeIP: false } }])
            tools.runTool("reset")
            compare(root.reports.filter(r => r.params.label === "reset").length, 1, "reported when the dialog opens")
            fakeHost.confirmRun()
            compare(root.events[1], { name: "reqBatchReset", data: { padCode: "AC001" } })
            compare(fakeHost.calls.filter(c => c === "closeNow").length, 2)
        }

        function test_onekey_opens_the_new_phone_page() {
            tools.runTool("onekey")
            compare(fakeHost.calls, ["web /phone/new-phone AC001 476x612 一键新机"])
            compare(root.reports.map(r => r.id + ":" + r.params.label), ["phone_action_click:oneClickNewDevice"])
        }

        function test_local_screenshot_names_the_devices() {
            tools.runTool("screenshot_local")
            compare(root.events, [{ name: "reqBatchScreenshot", data: { podIdList: ["AC001"], from: "AC001" } }])
        }

        // ---- navigation bar ----

        function test_navigation_bar_query_reply_data() {
            return [
                { tag: "upper case with white space", reply: "  ON \n", on: true },
                { tag: "off", reply: "off", on: false },
                { tag: "other text", reply: "null", on: false },
            ]
        }

        function test_navigation_bar_query_reply(data) {
            tools.navigationBarEnabled = !data.on
            tools.runTool("more")
            tools.onAdbCommandResult(data.reply)
            compare(tools.navigationBarEnabled, data.on)
            verify(!tools.pendingNavigationBarQuery)
        }

        function test_an_adb_reply_without_a_query_changes_nothing() {
            tools.onAdbCommandResult("on")
            verify(!tools.navigationBarEnabled)
        }

        function test_the_navigation_bar_switch_sends_the_command_and_the_property() {
            tools.runTool("navigationbar")
            verify(tools.navigationBarEnabled)
            compare(client.calls, ["adb cmd settings2 put global navigationbar_switch on"])
            const r = lastRequest("/tovask/updatePadAndroidProp")
            compare(r.body, { padCode: "AC001", restart: false, props: { "ro.build.cloud.navigationbar_enabled": 1 } })
            compare(root.reports[0].params, { label: "navigationbar", value: "on" })
            tools.runTool("navigationbar")
            compare(lastRequest("/tovask/updatePadAndroidProp").body.props["ro.build.cloud.navigationbar_enabled"], 0)
        }

        function test_the_property_reply_data() {
            return [
                { tag: "new token", run: r => r.handlers.ok({ token: "T2" }, {}), host: ["start T2"] },
                { tag: "no token", run: r => r.handlers.ok(null, {}), host: [] },
                { tag: "refused", run: r => r.handlers.fail({ code: 500, msg: "不支持" }), host: ["closeDialog 不支持"] },
                { tag: "network", run: r => r.handlers.error(0, "timeout"), host: ["hideLoading", "error timeout"] },
            ]
        }

        function test_the_property_reply(data) {
            tools.runTool("navigationbar")
            data.run(lastRequest("/tovask/updatePadAndroidProp"))
            compare(fakeHost.calls, data.host)
        }

        function test_the_property_is_not_sent_from_a_hidden_or_closing_window() {
            tools.windowVisible = false
            tools.runTool("navigationbar")
            compare(lastRequest("/tovask/updatePadAndroidProp"), null)
            tools.windowVisible = true
            tools.runTool("navigationbar")
            const r = lastRequest("/tovask/updatePadAndroidProp")
            tools.closing = true
            r.handlers.ok({ token: "late" }, {})
            compare(fakeHost.calls, [])
        }

        // ---- ADB page ----

        function test_adb_state_data() {
            return [
                { tag: "open", data: { enable: true, command: "adb connect x", key: "k", adb: "1.2.3.4:5", expireTime: "2030" },
                  expect: [true, "adb connect x", "k", "1.2.3.4:5", "2030"] },
                { tag: "not open", data: null, expect: [false, "未开启", "未开启", "未开启", "未开启"] },
            ]
        }

        function test_adb_state(data) {
            tools.runTool("adb")
            const r = lastRequest("/userEquipment/padAdb")
            compare(r.body, { padCode: "AC001", enabled: true })
            r.handlers.ok(data.data, {})
            compare([tools.adbEnabled, tools.adbCommand, tools.adbKey, tools.adbAddress, tools.adbExpireTime], data.expect)
        }

        function test_opening_adb_queries_again_and_failures_keep_the_page() {
            tools.reqOpenADB(true)
            compare(lastRequest("/userEquipment/openOnlineAdb").body, { padCode: "AC001", enabled: true })
            lastRequest("/userEquipment/openOnlineAdb").handlers.ok(true, {})
            verify(lastRequest("/userEquipment/padAdb") !== null)
            lastRequest("/userEquipment/padAdb").handlers.fail({ code: 500, msg: "失败" })
            compare(fakeHost.calls, ["error 失败"])
            compare(tools.adbCommand, "未开启")
        }

        // ---- VIP clean-up and cloud space ----

        function test_vip_clean_up_data() {
            return [
                { tag: "notice", data: { result: true, msg: "已清理" }, host: ["message 已清理"] },
                { tag: "nothing", data: { result: false, msg: "x" }, host: [] },
            ]
        }

        function test_vip_clean_up(data) {
            tools.reqCleanVipState()
            const r = lastRequest("/padManage/cleanVipPadCodeByRoblox")
            compare(r.body, { padCode: "AC001" })
            r.handlers.ok(data.data, {})
            compare(fakeHost.calls, data.host)
        }

        function test_cloud_full_opens_one_dialog_for_this_device() {
            tools.onUploadUpdate({ code: 1026, padCode: "OTHER", msg: "x" })
            compare(fakeHost.calls, [], "another device")
            tools.onUploadUpdate({ code: 1026, padCode: "AC001" })
            tools.onUploadUpdate({ code: 1026, padCode: "AC001", msg: "满了" })
            compare(fakeHost.calls, ["message 云空间不足，请先扩容"])
            fakeHost.messageClose()
            tools.onUploadUpdate({ code: 1026, padCode: "AC001", msg: "满了" })
            compare(fakeHost.calls[1], "message 满了")
            tools.onUploadUpdate({ code: 1025, padCode: "AC001" })
            compare(fakeHost.calls.length, 2)
        }

        // ---- camera ----

        function test_saved_camera_data() {
            const cams = [{ deviceId: "c0", sdkIndex: 5 }, { deviceId: "c1", sdkIndex: 6 }]
            return [
                { tag: "empty list", list: [], settings: {}, index: -1 },
                { tag: "saved id", list: cams, settings: { cameraDeviceId: "c1" }, index: 1 },
                { tag: "unplugged id", list: cams, settings: { cameraDeviceId: "gone", cameraId: 1 }, index: 0 },
                { tag: "older index", list: cams, settings: { cameraId: 1 }, index: 1 },
                { tag: "older index outside", list: cams, settings: { cameraId: 4 }, index: 0 },
                { tag: "nothing saved", list: cams, settings: {}, index: 0 },
            ]
        }

        function test_saved_camera(data) {
            root.settingsStore = data.settings
            compare(tools.savedCameraIndex(data.list), data.index)
        }

        function test_the_phone_opens_the_camera_with_the_older_setting() {
            root.settingsStore = { cameraId: 1 }
            client.cameras = [{ deviceId: "c0", sdkIndex: 5 }, { deviceId: "c1", sdkIndex: 6 }]
            tools.onCameraChanged(true, true)
            verify(tools.cameraOpen)
            compare(client.calls, ["camera 6", "publish 0", "mic id ", "requestMics", "publish 1"])
            client.calls = []
            tools.onCameraChanged(true, false)
            compare(client.calls, ["unpublish 0", "stopCamera", "unpublish 1", "stopMic"])
        }

        function test_choosing_a_camera_saves_it_and_restarts_while_open() {
            client.cameras = [{ deviceId: "c0", sdkIndex: 5 }, { deviceId: "c1", sdkIndex: 6 }]
            tools.videoList = client.cameras
            tools.chooseCamera(1)
            compare(root.settingsStore, { cameraId: 1, cameraDeviceId: "c1" })
            compare(client.calls, [], "closed camera: nothing started")
            tools.cameraOpen = true
            tools.chooseCamera(1)
            compare(client.calls, ["camera 6", "publish 0"])
        }

        // ---- microphone ----

        function test_velk_older_microphone_index_is_migrated_once() {
            client.streamType = 3
            client.microphones = [{ deviceId: "m0", deviceName: "A", sdkIndex: 0 }, { deviceId: "", deviceName: "B", sdkIndex: 1 }]
            root.settingsStore = { microphoneId: 1 }
            tools.onMicrophoneChanged(true)
            compare(root.settingsStore.microphoneDeviceId, "B", "the name stands in for an empty id")
            compare(client.calls, ["mic id B", "requestMics", "publish 1"])
            root.settingsStore = Object.assign({}, root.settingsStore, { microphoneId: 0 })
            client.calls = []
            tools.startSelectedMicrophone()
            compare(root.settingsStore.microphoneDeviceId, "B", "never the index again")
        }

        function test_older_index_on_other_stream_types_starts_by_index() {
            root.settingsStore = { microphoneId: 2 }
            tools.startSelectedMicrophone()
            compare(client.calls, ["mic index 2", "requestMics"])
        }

        function test_the_microphone_list_switches_capture_once_while_the_camera_is_open() {
            root.settingsStore = { microphoneId: 1 }
            client.cameras = [{ deviceId: "c0", sdkIndex: 0 }]
            tools.onCameraChanged(true, true)
            client.calls = []
            const mics = [{ deviceId: "m0", deviceName: "A", sdkIndex: 0, legacyIndex: 0 },
                          { deviceId: "m1", deviceName: "B", sdkIndex: 1, legacyIndex: 1 }]
            tools.onMicrophoneDevicesReady(mics)
            compare(tools.audioList.length, 3)
            compare(tools.audioList[0].deviceName, "使用系统默认麦克风")
            verify(tools.microphoneDevicesLoaded)
            compare(root.settingsStore.microphoneDeviceId, "m1")
            compare(client.calls, ["mic id m1"])
            tools.onMicrophoneDevicesReady(mics)
            compare(client.calls, ["mic id m1"], "same id: no second switch")
        }

        function test_saved_microphone_data() {
            const list = [{ deviceId: "" }, { deviceId: "m0", legacyIndex: 0 }, { deviceId: "m1", legacyIndex: 1 }]
            return [
                { tag: "saved id", settings: { microphoneDeviceId: "m1" }, list: list, index: 2 },
                { tag: "saved system default", settings: { microphoneDeviceId: "", microphoneId: 1 }, list: list, index: 0 },
                { tag: "missing id", settings: { microphoneDeviceId: "gone" }, list: list, index: 0 },
                { tag: "older index", settings: { microphoneId: 0 }, list: list, index: 1 },
                { tag: "nothing", settings: {}, list: list, index: 0 },
            ]
        }

        function test_saved_microphone(data) {
            root.settingsStore = data.settings
            compare(tools.savedMicrophoneIndex(data.list), data.index)
        }

        function test_a_new_client_forgets_the_push_state() {
            tools.cameraOpen = true
            tools.onMicrophoneDevicesReady([{ deviceId: "m0", deviceName: "A" }])
            tools.client = clientComponent.createObject(root)
            verify(!tools.cameraOpen)
            verify(!tools.microphoneDevicesLoaded)
            compare(tools.audioList.length, 1)
        }

        // ---- video injection ----

        function test_file_sizes_data() {
            return [
                { tag: "bytes", n: 1023, text: "1023 B" },
                { tag: "kilobytes", n: 1536, text: "1.50 KB" },
                { tag: "megabytes", n: 1536000, text: "1.46 MB" },
                { tag: "gigabytes", n: 3 * 1024 * 1024 * 1024, text: "3.00 GB" },
            ]
        }

        function test_file_sizes(data) { compare(tools.getFileSize(data.n), data.text) }

        function test_injection_flow() {
            tools.openInjectionTab()
            compare(client.calls, ["stats"])
            const list = lastRequest("/cloudFile/selectFilesByUserId?operType=2&fileType=6")
            list.handlers.ok([{ fileId: 1, fileName: "a.mp4", fileSize: 10, downloadUrl: "http://h/x/a.mp4" }], {})
            compare(tools.videoFileListModel.length, 1)
            tools.startInjection(tools.videoFileListModel[0])
            tools.onInjectVideoStreamResult("start", true, 0, "")
            compare(client.calls.slice(1), ["inject http://h/x/a.mp4 true", "stats"])
            tools.onInjectVideoStats("/sdcard/x/a.mp4")
            compare(tools.currentInjectFile, "a.mp4")
            compare(tools.getVideoFile("a.mp4").fileId, 1)
            tools.onInjectVideoStreamResult("stop", false, 3, "busy")
            compare(fakeHost.calls, ["error busy"])
            compare(tools.currentInjectFile, "a.mp4")
            tools.onInjectVideoStreamResult("stop", true, 0, "")
            compare(tools.currentInjectFile, "")
        }

        function test_a_ready_cloud_video_lists_the_files_again_only_while_the_list_is_shown() {
            const path = "/cloudFile/selectFilesByUserId?operType=2&fileType=6"
            const lists = () => root.requests.filter(r => r.path === path).length
            tools.onCloudVideoReady()
            verify(!tools.videoListRefresh.running, "a refresh was planned though the list is not shown")
            tools.injectionListShown = true
            tools.onCloudVideoReady()
            tryVerify(() => lists() === 1, 5000, "the shown list was asked for " + lists() + " times, not once")
            // The list closes before the refresh is due: nothing is asked.
            tools.onCloudVideoReady()
            tools.injectionListShown = false
            tryVerify(() => !tools.videoListRefresh.running, 5000, "the planned refresh never ran")
            compare(lists(), 1, "the list was asked for again after it closed")
        }

        function test_deleting_a_file_sends_its_id_and_lists_again() {
            tools.reqDeleteVideoFile(42)
            const r = lastRequest("/cloudFile/deleteUploadFiles")
            compare(r.method, "raw")
            compare(r.body, [42])
            r.handlers.ok(true, {})
            verify(lastRequest("/cloudFile/selectFilesByUserId?operType=2&fileType=6") !== null)
        }
    }
}
