import json
import os
import sys
import tempfile

import program
from orvo_emulator import updates
from orvo_emulator.harness import EmulatorProcess

sys.path.insert(0, os.path.join(program.ROOT, "emulator", "tools"))
import generate_fixtures  # noqa: E402

SIGN_IN = program.password_sign_in("tester@orvo.test", "Passw0rd!") + r"""
            function () {
                if (FluRouter.getWindowCount("/main") !== 1) return 100
                FluRouter.getWindows("/main")[0].listTimers.phoneListTimer.stop()
            },
            function () {
                const loader = FluRouter.getWindows("/main")[0].deviceLoader
                return baseModel.rowCount() > 0 && !loader.listRefreshInFlight && loader.groupList.length > 0 ? true : 100
            },
"""

# Shared by the driver bodies: the window, its operations, confirming the common dialog,
# checking devices and running a batch entry through the menu.
HELPERS = r"""
        const main = () => FluRouter.getWindows("/main")[0]
        const ops = () => main().deviceOperations
        const routes = () => main().devicePageRoutes
        function confirmDialog() {
            const dialog = main().commonDialog
            if (dialog.visible && typeof dialog.onPositiveClickListener === "function") dialog.onPositiveClickListener()
        }
        function check(codes) {
            proxyModel.selectAll(false)
            for (const code of codes) proxyModel.set(code, "checked", true)
        }
        function batch(name, codes) {
            check(codes)
            routes().openBatchMenu(Driver.find(main().contentItem, "devicePage"))
            const menu = routes().openMenus["DeviceBatchMenu.qml"]
            result.batchNames = menu.itemNames()
            if (menu.itemNames().indexOf(name) < 0) throw new Error("no batch entry " + name)
            menu.choose(name)
            confirmDialog()
        }
        function context(code, name) {
            routes().openContextMenu(baseModel.getDeviceMap(code))
            const menu = routes().openMenus["DeviceContextMenu.qml"]
            result.contextNames[code] = menu.entryNames()
            if (menu.entryNames().indexOf(name) < 0) throw new Error("no context entry " + name + " for " + code)
            if (name === "moveGroup") {
                menu.trigger(name)
                menu.moveTo(routes().groupList.find(g => g.groupId === 2))
                return
            }
            menu.trigger(name)
            if (name === "replace") menu.replaceDialog.positiveClicked()
            confirmDialog()
        }
        const idle = () => ops().pendingRequests === 0 && !routes().groupMutationBusy
                           && !main().deviceLoader.listRefreshInFlight ? true : 100
"""

# (menu, device codes, entry) -> (path, body) of the one request it sends.
REQUESTS = [
    ("context", ["EMU0001"], "reboot", "/padManage/padReboot", {"padCodes": ["EMU0001"], "changeIpFlag": False}),
    ("context", ["EMU0004"], "reset", "/padManage/padReset", {"padCodes": ["EMU0004"]}),
    ("context", ["EMU0007"], "cancelAuthorization", "/userEquipment/stopEquipmentAuthorize",
     {"equipmentIds": [900007]}),
    ("context", ["EMU0006"], "deleteDevice", "/order/timingPadDel", {"padCodes": ["EMU0006"]}),
    ("context", ["EMU0001"], "replace", "/qzCloudOper/replacement",
     {"equipmentId": 900001, "whetherNormalReplace": True, "keepLangTimezone": True}),
    ("context", ["EMU0001"], "moveGroup", "/userPadGroup/operateUserPadGroup",
     {"equipmentList": [900001], "groupName": "", "newGroupId": 2, "operateType": 3}),
    ("batch", ["EMU0001", "EMU0004"], "rebootDevice", "/padManage/padReboot",
     {"padCodes": ["EMU0001", "EMU0004"], "changeIpFlag": False}),
    ("batch", ["EMU0001", "EMU0004"], "resetDevice", "/padManage/padReset", {"padCodes": ["EMU0001", "EMU0004"]}),
    ("batch", ["EMU0007"], "cancelAuthorization", "/userEquipment/stopEquipmentAuthorize", {"equipmentIds": [900007]}),
    ("batch", ["EMU0006"], "deleteDevice", "/order/timingPadDel", {"padCodes": ["EMU0006"]}),
    ("batch", ["EMU0003"], "open_adb", "/userEquipment/openOnlineAdb", {"padCode": "EMU0003", "enabled": True}),
    ("batch", ["EMU0003"], "close_adb", "/userEquipment/openOnlineAdb", {"padCode": "EMU0003", "enabled": False}),
]

# Entries that lead through an operation popup: (menu, device code(s), entry, popup file, ready condition,
# what the user does in the popup) -> (path, body) of the one request the popup's choice sends.
POPUP_REQUESTS = [
    ("context", "EMU0002", "stopBilling", "PowerOffPopup.qml", "true",
     "p.retainEnvironment = false; p.submit()", "/order/timingPadDel", {"padCodes": ["EMU0002"]}),
    ("batch", ["EMU0002"], "startBilling", "PowerOnConfirmPopup.qml", "true", "p.submit()",
     "/order/timingPadOn", {"padCodes": ["EMU0002"]}),
    ("batch", ["EMU0002"], "stopBilling", "PowerOffPopup.qml", "true", "p.submit()",
     "/order/timingPadOff", {"padCodes": ["EMU0002"], "retainEnvironment": True}),
    ("batch", ["EMU0001"], "modifyResolution", "ResolutionPopup.qml", "p.resolutionLoaded && p.dpiLoaded",
     "p.selectedResolution = '720x1280'; p.selectedDpi = '320'; Driver.find(p.contentItem, 'resolutionConfirm').clicked()",
     "/pcVersion/updateSize", {"padCodeList": ["EMU0001"], "size": "720x1280", "density": "320"}),
    ("batch", ["EMU0001", "EMU0004"], "rename", "DeviceRenamePopup.qml", "true",
     "p.nameChecked = true; p.prefix = 'A'; p.connectorIndex = 5; p.startNumber = 9; p.digits = 2; "
     "p.colorChecked = true; p.colorIndex = 2; result.preview = p.preview; p.submit()",
     "/userEquipment/updateBatchEquipmentNameList",
     {"equipmentRenameList": [{"equipmentId": 900001, "padNewName": "A09"},
                              {"equipmentId": 900004, "padNewName": "A10"}], "markRemark": None, "markColor": "#FF4C4C"}),
    ("context", "EMU0004", "rename", "DeviceRenamePopup.qml", "true",
     "p.deviceName = 'Solo'; p.remark = 'desk'; p.colorIndex = 0; p.submit()",
     "/userEquipment/updateBatchEquipmentName",
     {"equipmentList": [900004], "padNewName": "Solo", "markRemark": "desk", "markColor": ""}),
    ("batch", ["EMU0001"], "changeSimInfo", "ChangeSimInfoPopup.qml", "p.countries.length > 0 && !p.loading",
     "p.chooseCountry(0); p.submit()", "/utils/updateSimInfo",
     {"padCodes": ["EMU0001"], "simSupplier": {"name": "T-Mobile", "spn": "T-Mobile", "numeric": "310260"}}),
]

# (entry, device codes) -> the web page it opens (path and query), with the devices handed over.
PAGES = [
    ("batchStart", ["EMU0001"], "/batch/app?action=batchAppstart"),
    ("batchInstall", ["EMU0001", "EMU0004"], "/cloud"),
    ("modifyProxy", ["EMU0004"], "/proxy/change"),
    ("oneClickNewDevice", ["EMU0001"], "/phone/new-phone"),
    ("batchScheduledReboot", [], "/batch/scheduled-reboot"),
    ("deviceAuthorize", [], "/phone/authorized"),
]

# (entry, device codes) -> the notice that refuses the selection before any request.
REFUSALS = [
    ("batchAppKeepalive", [], "至少选择1台云机"),
    ("rebootDevice", ["EMU0006"], "不能包含关机设备，请重新选择"),
    ("rebootDevice", ["EMU0005"], "不能包含异常设备，请重新选择"),
    ("startBilling", ["EMU0001"], "不能包含包月设备，请重新选择"),
    ("stopBilling", ["EMU0006"], "不能包含关机设备，请重新选择"),
    ("deviceTransfer", ["EMU0003"], "不能包含魔盒设备，请重新选择"),
    ("changeSimInfo", ["EMU0003"], "不能包含魔盒设备，请重新选择"),
]


def test_each_menu_entry_sends_its_request_once(emulator):
    steps = []
    for menu, codes, entry, _, _ in REQUESTS:
        call = ("context(%s, %s)" % (json.dumps(codes[0]), json.dumps(entry)) if menu == "context"
                else "batch(%s, %s)" % (json.dumps(entry), json.dumps(codes)))
        steps.append("function () { %s }," % call)
        steps.append("idle,")
    for menu, codes, entry, file, ready, action, _, _ in POPUP_REQUESTS:
        call = ("context(%s, %s)" % (json.dumps(codes), json.dumps(entry)) if menu == "context"
                else "batch(%s, %s)" % (json.dumps(entry), json.dumps(codes)))
        steps.append("function () { %s }," % call)
        steps.append("function () { const p = ops().popups[%s]; return p && p.visible && (%s) ? true : 100 },"
                     % (json.dumps(file), ready))
        steps.append("function () { const p = ops().popups[%s]; %s }," % (json.dumps(file), action))
        steps.append("function () { const p = ops().popups[%s]; return p.submitting || p.visible ? 100 : true },"
                     % json.dumps(file))
        steps.append("idle,")
    for entry, codes, _ in PAGES:
        steps.append("function () { batch(%s, %s) }," % (json.dumps(entry), json.dumps(codes)))
    for entry, codes, _ in REFUSALS:
        steps.append("function () { batch(%s, %s) }," % (json.dumps(entry), json.dumps(codes)))
    body = HELPERS + r"""
        run([""" + SIGN_IN + r"""
            function () {
                result.contextNames = {}
                result.pages = []
                result.errors = []
                ops().navigate = function (route, arg) {
                    result.pages.push({ route: route, url: arg.url.substring(AppConfig.webHost.length),
                                        pads: arg.pads.map(p => p.padCode), title: arg.title,
                                        width: arg.width || 0 })
                    return null
                }
                ops().errorShown.connect(m => result.errors.push(m))
            },
""" + "\n".join("            " + s for s in steps) + r"""
            idle,
        ])"""
    expected_requests = [(entry, path, body) for _, _, entry, path, body in REQUESTS] + \
        [(entry, path, body) for _, _, entry, _, _, _, path, body in POPUP_REQUESTS]
    starts = {path: len(emulator.journal(path="/ravcloud/api" + path)) for _, path, _ in expected_requests}
    result, output = program.run(emulator, body, timeout=120)
    assert "error" not in result, result.get("error", "") + "\n" + output[-4000:]
    seen = {}
    for entry, path, expected in expected_requests:
        entries = emulator.journal(path="/ravcloud/api" + path)[starts[path]:]
        bodies = [json.loads(e["body"]) for e in entries]
        index = seen.get(path, 0)
        assert index < len(bodies), (entry, path, bodies)
        assert bodies[index] == expected, (entry, bodies)
        seen[path] = index + 1
    # each request once, nothing beside them
    for path, count in seen.items():
        assert len(emulator.journal(path="/ravcloud/api" + path)) - starts[path] == count, path
    pages = [(p["url"], p["pads"]) for p in result["pages"]]
    assert pages == [(url, codes) for _, codes, url in PAGES]
    assert result["pages"][3]["width"] == 476
    assert result["errors"] == [message for _, _, message in REFUSALS]
    # the context menu follows the device: a running monthly device, an authorised one, a metered one that is off
    assert "replace" in result["contextNames"]["EMU0001"] and "cancelAuthorization" not in result["contextNames"]["EMU0001"]
    assert "cancelAuthorization" in result["contextNames"]["EMU0007"]
    assert "deleteDevice" in result["contextNames"]["EMU0006"] and "reboot" not in result["contextNames"]["EMU0006"]
    assert result["preview"] == "A09, A10"
    assert result["batchNames"][:2] == ["batchAutomation", "batchInstall"] and "exportIp" in result["batchNames"]


def _emulator_with_tasks(devices, fail_pads, duration_ms):
    with open(os.path.join(program.ROOT, "emulator", "fixtures", "default.json"), encoding="utf-8") as f:
        base = json.load(f)
    fixture = generate_fixtures.generate(base, devices, 2, 10001)
    for device in fixture["devices"]:
        device.update(status=1, cvmStatus=100, supplierType="5")
    fixture["taskFailPads"] = [fixture["devices"][i]["padCode"] for i in fail_pads]
    fixture["taskDurationMs"] = duration_ms
    fixture["tasks"] = []
    path = tempfile.mktemp(suffix=".json", prefix="orvo-fixture-")
    with open(path, "w", encoding="utf-8") as f:
        json.dump(fixture, f, ensure_ascii=False)
    return EmulatorProcess(fixture=path), [d["padCode"] for d in fixture["devices"]]


def test_batch_reboot_of_twenty_devices_shows_progress_until_the_services_results():
    emulator_process, codes = _emulator_with_tasks(20, [3, 11], 9000)
    with emulator_process as emulator:
        body = HELPERS + r"""
        run([""" + SIGN_IN + r"""
            function () { return baseModel.rowCount() === 20 ? true : 100 },
            function () {
                result.seen = []
                proxyModel.selectAll(true)
                routes().openBatchMenu(Driver.find(main().contentItem, "devicePage"))
                routes().openMenus["DeviceBatchMenu.qml"].choose("rebootDevice")
                confirmDialog()
            },
            idle,
            function () { TaskProgress.ping() },
            function () {
                if (TaskProgress.cards.count !== 1) return 100
                const card = TaskProgress.cards.get(0)
                result.seen.push({ state: card.state, done: card.done, total: card.total, percent: card.percent })
                if (card.state === "running" && !result.shot) {
                    result.shot = true
                    main().contentItem.grabToImage(r => r.saveToFile(artifacts + "/task-progress-running.png"))
                }
                return card.state === "running" ? 200 : true
            },
            function () {
                const card = TaskProgress.cards.get(0)
                result.final = { state: card.state, done: card.done, total: card.total, percent: card.percent,
                                 title: card.title }
                main().contentItem.grabToImage(r => r.saveToFile(artifacts + "/task-progress-finished.png"))
            },
            pause(300),
        ])"""
        result, output = program.run(emulator, body, timeout=150)
        assert "error" not in result, result.get("error", "") + "\n" + output[-4000:]
        reboots = emulator.journal(path="/ravcloud/api/padManage/padReboot")
        assert len(reboots) == 1
        assert sorted(json.loads(reboots[0]["body"])["padCodes"]) == sorted(codes)
        running = [s for s in result["seen"] if s["state"] == "running"]
        assert running and all(s["total"] == 20 for s in running)
        assert running[0]["done"] < 20
        assert result["final"] == {"state": "partial", "done": 20, "total": 20, "percent": 100, "title": "定时重启"}


def test_device_ip_export_of_two_hundred_devices_opens_in_a_reader():
    import re
    import zipfile
    import xml.etree.ElementTree as ET
    emulator_process, codes = _emulator_with_tasks(200, [], 1000)
    out = os.path.join(tempfile.mkdtemp(prefix="orvo-export-"), "ips.xlsx")
    with emulator_process as emulator:
        body = HELPERS + r"""
        run([""" + SIGN_IN + r"""
            function () { return baseModel.rowCount() === 200 ? true : 100 },
            function () {
                const exporter = ops().ipExport
                exporter.askFile = function (suggested) {
                    result.suggested = suggested
                    exporter.accept("file://" + %s)
                }
                exporter.completed.connect(m => result.completed = m)
                exporter.failed.connect(m => result.failed = m)
                proxyModel.selectAll(true)
                routes().openBatchMenu(Driver.find(main().contentItem, "devicePage"))
                routes().openMenus["DeviceBatchMenu.qml"].choose("exportIp")
            },
            function () { return result.completed || result.failed ? true : 100 },
            // The window says where the workbook went (beside other notices, such as the version check's).
            function () {
                const texts = Driver.shownTexts(main().contentItem)
                result.notice = texts.filter(t => t.indexOf(%s) >= 0)
                return result.notice.length > 0 ? true : 50
            },
        ])""" % (json.dumps(out), json.dumps(out))
        # a name from the service that a spreadsheet could take for a formula
        emulator.control("PATCH", "/state/devices/" + codes[0], {"padName": "=HYPERLINK(1)"})
        result, output = program.run(emulator, body, timeout=120)
        assert "error" not in result, result.get("error", "") + "\n" + output[-4000:]
        assert result.get("completed") == "导出成功", result
        assert result["notice"], "no notice named the workbook %s" % out
        assert re.search(r"/device-ip-\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d-\d{3}Z\.xlsx$", result["suggested"])
        exports = emulator.journal(path="/ravcloud/api/padManage/exportProxyInfo")
        assert len(exports) == 1 and sorted(json.loads(exports[0]["body"])["padCodes"]) == sorted(codes)
        devices = {d["padCode"]: d for d in emulator.control("GET", "/state/devices")}
    ns = {"m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main"}
    with zipfile.ZipFile(out) as z:
        assert z.testzip() is None
        parts = {name: ET.fromstring(z.read(name)) for name in z.namelist()}
    rows = parts["xl/worksheets/sheet1.xml"].find("m:sheetData", ns).findall("m:row", ns)
    assert len(rows) == 201
    cells = {}
    for row in rows[1:]:
        texts = [c.find("m:is/m:t", ns).text or "" for c in row.findall("m:c", ns)]
        cells[texts[0]] = (texts, [c.get("s") for c in row.findall("m:c", ns)])
    assert sorted(cells) == sorted(codes)
    for code, (texts, styles) in cells.items():
        device = devices[code]
        assert texts[5] == device["publicIp"]
        assert texts[6] == (device.get("ipAddress") or "")
        assert texts[7] == "user-" + code
    first_texts, first_styles = cells[codes[0]]
    assert first_texts[1] == "=HYPERLINK(1)" and first_styles[1] == "2"


UPDATE_PACKAGE = "/updates/Orvocloud-99.0.0.run"
REFUSED_UPDATE = ("更新包验证失败", "更新包未通过安全验证，已阻止安装，请重新下载")


def test_an_update_installs_only_with_the_publishers_signature():
    """The emulator offers a newer version signed with its test key, which this build trusts. A tampered
    package, a missing and a tampered signature are refused in turn; then the real package verifies, is opened
    as the installer and the program quits."""
    path = program.fixture_offering_an_update()
    faults = [("a tampered package", {"path": UPDATE_PACKAGE, "action": "body", "body": "#!/bin/sh\necho tampered\n"}),
              ("a missing signature", {"path": UPDATE_PACKAGE + ".sig", "action": "status", "status": 404}),
              ("a tampered signature", {"path": UPDATE_PACKAGE + ".sig", "action": "body", "body": "0" * 72})]
    with EmulatorProcess(fixture=path) as emulator:
        steps = []
        for label, fault in faults:
            steps += ["postFault(%s)," % json.dumps(dict(fault, service="api", times=1)),
                      "function () { Driver.find(popup().contentItem, 'upgradeStart').clicked() },",
                      "refused(%s)," % json.dumps(label)]
        body = HELPERS + r"""
        const popup = () => Driver.find(main().contentItem, "upgradePopup")
        const control = """ + json.dumps(emulator.addresses["control"]) + r"""
        result.refused = []
        function postFault(spec) {
            let status = 0
            return function () {
                if (status === 200) return true
                if (status > 0) throw new Error("the emulator refused the fault " + JSON.stringify(spec) + ": " + status)
                if (status < 0) return 50
                status = -1
                const xhr = new XMLHttpRequest()
                xhr.onreadystatechange = () => { if (xhr.readyState === XMLHttpRequest.DONE) status = xhr.status || 1 }
                xhr.open("POST", control + "/faults")
                xhr.setRequestHeader("Content-Type", "application/json")
                xhr.send(JSON.stringify(spec))
                return 50
            }
        }
        function refused(label) {
            return function () {
                const p = popup()
                if (p.state < 3 || p.state === 6) return 100
                result.refused.push({ label: label, state: p.state,
                                      title: Driver.find(p.contentItem, "upgradeStateTitle").text, detail: p.detail() })
                if (label === "a tampered signature") main().contentItem.grabToImage(r => r.saveToFile(artifacts + "/update-refused.png"))
            }
        }
        run([""" + SIGN_IN + r"""
            function () { return popup() && popup().opened ? true : 100 },
            function () {
                const p = popup()
                result.version = p.upgradeInfo.versionName
                result.title = Driver.find(p.contentItem, "upgradeStateTitle").text
                // The program quits right after opening the installer: the result is written on the way.
                p.stateChanged.connect(function () {
                    if (p.state !== 5) return
                    result.launching = { title: p.titles[p.state], path: p.downloadPath }
                    console.log("E2E-RESULT " + JSON.stringify(result))
                })
            },
            """ + "\n".join(steps) + r"""
            function () { Driver.find(popup().contentItem, 'upgradeStart').clicked() },
            function () { return 100 },
        ])"""
        result, output = program.run(emulator, body, timeout=180)
        assert "error" not in result, result.get("error", "") + "\n" + output[-4000:]
        assert output.count(program.RESULT_MARK) == 1, "the program did not quit after opening the installer:\n" \
            + output[-4000:]
        assert (result["version"], result["title"]) == ("99.0.0", "更新已准备就绪"), result
        refused = [(r["label"], r["state"], r["title"], r["detail"]) for r in result["refused"]]
        assert refused == [(label, 4) + REFUSED_UPDATE for label, _ in faults], refused
        assert "launching" in result, "the package signed with the emulator's test key was not accepted (is the " \
            "build configured with -DORVO_TESTS_TRUST_EMULATOR_UPDATE_KEY=ON?): %s" \
            % result
        installer = result["launching"]["path"]
        assert result["launching"]["title"] == "下载完成，正在启动安装程序", result
        assert program.opened_urls() == [installer], "only the verified package is opened: %s" % program.opened_urls()
        with open(installer, "rb") as f:
            assert f.read() == updates.signed_package("99.0.0")[0], "the opened file is not the emulator's package"
        folder = os.path.dirname(installer)
        assert sorted(os.listdir(folder)) == [os.path.basename(installer)], \
            "a refused package or a signature stayed in %s: %s" % (folder, os.listdir(folder))
        fetched = [e["path"] for e in emulator.journal(kind="http", service="api")
                   if e["path"].startswith("/updates/")]
        assert fetched == [UPDATE_PACKAGE, UPDATE_PACKAGE + ".sig"] * 4, fetched


def _warp_pointer(x, y):
    """Moves the display's pointer, as the user's mouse would, to (x, y) of the screen. Returns a function
    that lets the display go: the server resets the pointer when its last client leaves."""
    import ctypes
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XWarpPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                 ctypes.c_uint, ctypes.c_uint, ctypes.c_int, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    assert display, "no display"
    x11.XWarpPointer(display, 0, x11.XDefaultRootWindow(display), 0, 0, 0, 0, x, y)
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XFlush(display)
    return lambda: x11.XCloseDisplay(display)


def test_the_device_context_menu_opens_at_the_pointer(emulator):
    body = HELPERS + r"""
        run([""" + SIGN_IN + r"""
            function () {
                routes().openContextMenu(baseModel.getDeviceMap("EMU0001"))
                const menu = routes().openMenus["DeviceContextMenu.qml"]
                const corner = menu.parent.mapToGlobal(menu.x, menu.y)
                result.pointer = { x: FluTools.cursorPos().x, y: FluTools.cursorPos().y }
                result.corner = { x: corner.x, y: corner.y }
                result.inside = menu.x >= 0 && menu.y >= 0 && menu.x + menu.width <= menu.parent.width
                                && menu.y + menu.implicitHeight <= menu.parent.height
                menu.close()
            },
        ])"""
    release = _warp_pointer(640, 300)
    try:
        result, output = program.run(emulator, body, timeout=120)
    finally:
        release()
    assert "error" not in result, result.get("error", "") + "\n" + output[-4000:]
    assert result["pointer"] == {"x": 640, "y": 300}
    assert result["corner"] == {"x": 640, "y": 300}
    assert result["inside"] is True


def test_a_batch_screenshot_of_a_phone_window_asks_the_service_once(emulator):
    # EMU0002's addresses fail: that batch is asked once too, not retried.
    emulator.add_fault(service="api", path="/ravcloud/api/padManage/padScreenshotsNew", padCode="EMU0002",
                       action="status", status=500)
    body = HELPERS + r"""
        const shots = () => main().batchScreenshots
        run([""" + SIGN_IN + r"""
            function () { FluEventBus.post("reqBatchScreenshot", { podIdList: ["EMU0001"] }) },
            // the addresses arrived and no other request is still on its way
            function () { return shots().screenshotArr.length > 0 && !shots().asking && idle() ? true : 100 },
            function () { FluEventBus.post("reqBatchScreenshot", { podIdList: ["EMU0002"] }) },
            function () { return !shots().asking && idle() ? true : 100 },
        ])"""
    start = len(emulator.journal(path="/ravcloud/api/padManage/padScreenshotsNew"))
    result, output = program.run(emulator, body, timeout=120)
    assert "error" not in result, result.get("error", "") + "\n" + output[-4000:]
    asked = [json.loads(e["body"]) for e in emulator.journal(path="/ravcloud/api/padManage/padScreenshotsNew")[start:]]
    assert asked == [{"padCodes": ["EMU0001"]}, {"padCodes": ["EMU0002"]}], \
        "two screenshots, the second refused, asked the service for addresses %d times: %s" % (len(asked), asked)


def test_the_grid_tiles_restore_and_delete_buttons_reach_the_service(emulator):
    # EMU0001 and EMU0004 expired; the search shows only EMU0001.
    past = 1700000000000
    for code in ("EMU0001", "EMU0004"):
        emulator.control("PATCH", "/state/devices/" + code, {"signExpirationTimeTamp": past})
    body = HELPERS + r"""
        const dialog = () => Driver.find(main().contentItem, "deleteExpiredDialog")
        const inDialog = name => Driver.find(dialog().contentItem, name)
        const deleteButton = () => Driver.find(main().contentItem, "tileDelete_EMU0001")
        const deleteRequests = () => result.deleteRequests
        // The emulator's journal of delete requests, as the driver sees it.
        const askDeletes = () => {
            const xhr = new XMLHttpRequest()
            xhr.onreadystatechange = () => {
                if (xhr.readyState === XMLHttpRequest.DONE) result.deleteRequests = JSON.parse(xhr.responseText).length
            }
            xhr.open("GET", "CONTROL_ADDRESS/journal?path=/ravcloud/api/userEquipment/deleteExpiredEquipment")
            xhr.send()
        }
        const untilDeletesKnown = () => {
            let asked = false
            return function () {
                if (!asked) { result.deleteRequests = undefined; askDeletes(); asked = true }
                return result.deleteRequests !== undefined ? true : 50
            }
        }
        const openDialog = () => {
            deleteButton().clicked()
            result.opened.push({ visible: dialog().visible, title: dialog().title, message: dialog().message,
                                 negative: dialog().negativeText, positive: dialog().positiveText,
                                 all: inDialog("deleteAllExpired").checked,
                                 allText: inDialog("deleteAllExpiredText").text })
        }
        result.opened = []
        run([""" + SIGN_IN + r"""
            function () {
                const grid = Driver.find(main().contentItem, "gridTiles")
                grid.restoreDeviceRequested(900001)
                proxyModel.setFilterString("EMU0001")
            },
            function () { return deleteButton() && deleteButton().visible ? true : 100 },
            idle,
            // Opened, nothing is sent; "取消" sends nothing either.
            openDialog,
            untilDeletesKnown(),
            function () {
                result.deletesWhileOpen = deleteRequests()
                Driver.find(dialog().contentItem, "negativeButton").clicked()
            },
            idle,
            untilDeletesKnown(),
            function () { result.deletesAfterCancel = deleteRequests() },
            // Cleared: only the clicked device.
            openDialog,
            function () {
                inDialog("deleteAllExpired").clicked()
                result.clearedAll = inDialog("deleteAllExpired").checked
                Driver.find(dialog().contentItem, "positiveButton").clicked()
            },
            idle,
            // Ticked again on the next opening: every expired device, the hidden one too.
            openDialog,
            function () { Driver.find(dialog().contentItem, "positiveButton").clicked() },
            idle,
            function () { result.closed = !dialog().visible },
        ])"""
    result, output = program.run(emulator, body.replace("CONTROL_ADDRESS", emulator.addresses["control"]), timeout=120)
    assert "error" not in result, result.get("error", "") + "\n" + output[-4000:]
    restored = [json.loads(e["body"]) for e in emulator.journal(path="/ravcloud/api/qzCloudOper/restoreDevice")]
    deleted = [json.loads(e["body"]) for e in emulator.journal(path="/ravcloud/api/userEquipment/deleteExpiredEquipment")]
    assert restored == [{"equipmentId": 900001}], "the restore button asked the service: %s" % restored
    shown = {"visible": True, "title": "确认删除设备",
             "message": "当前设备存在历史数据，删除后历史数据将全部清空无法恢复，确认删除吗？",
             "negative": "取消", "positive": "确认删除", "all": True, "allText": "一键删除所有已过期设备 (2台)"}
    assert result["opened"] == [shown] * 3, "the delete button's dialog: %s" % result["opened"]
    assert result["deletesWhileOpen"] == 0, "the delete button deleted before the dialog was confirmed"
    assert result["deletesAfterCancel"] == 0, "cancelling the dialog deleted devices"
    assert result["clearedAll"] is False
    assert deleted == [{"equipmentIds": [900001]}, {"equipmentIds": [900001, 900004]}], \
        "the dialog, cleared then ticked, asked the service to delete: %s" % deleted
    assert result["closed"] is True
