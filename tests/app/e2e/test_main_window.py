import json

import program

SIGN_IN_AND_WAIT_FOR_DEVICES = r"""
        run([
""" + program.password_sign_in("tester@orvo.test", "Passw0rd!") + r"""
            function () { return FluRouter.getWindowCount("/main") === 1 ? true : 100 },
            function () { return baseModel.rowCount() > 0 ? true : 100 },
            pause(1500),
            function () {
                const main = FluRouter.getWindows("/main")[0]
                result.devices = baseModel.rowCount()
                result.shown = proxyModel.rowCount()
                result.signInWindows = FluRouter.getWindowCount("/")
                main.contentItem.grabToImage(r => r.saveToFile(artifacts + "/main-devices.png"))
            },
            pause(500),
        ])"""


# Then the main window's renders: none while it shows nothing new (the list view, the service's popups
# answered, no notice left), and with one live tile one per picture of the tile (the preview sends a
# peer-to-peer phone at about one a second), not one per display frame.
RENDERS_WHILE_STILL = SIGN_IN_AND_WAIT_FOR_DEVICES.replace("            pause(500),\n        ])", r"""            pause(500),
            function () {
                const main = FluRouter.getWindows("/main")[0]
                main.listTimers.phoneListTimer.stop()
                main.frameSwapped.connect(() => renders.count++)
                Driver.find(main.contentItem, "devicePage").setViewMode("list")
            },
            function () { return settled() ? true : 100 },
            begin,
            pause(3000),
            function () { result.still = end() },
            function () {
                const page = Driver.find(FluRouter.getWindows("/main")[0].contentItem, "devicePage")
                page.setViewMode("window")
                Driver.find(page, "searchField").text = "%(pad)s"
            },
            function () { return settled() && tile() && tile().hasVideo && tile().frameCount() > 1 ? true : 100 },
            begin,
            pause(4000),
            function () { result.live = end() },
        ])""").replace("        run([", r"""        const renders = { count: 0 }
        let mark = null
        const tile = () => Driver.find(FluRouter.getWindows("/main")[0].contentItem, "tileVideo_%(pad)s")
        // Nothing left that changes by itself: the service's notice and activities came and were answered,
        // no notice shown.
        const settled = function () {
            const main = FluRouter.getWindows("/main")[0]
            if (main.activityListModel.length === 0 || Driver.answerServicePopups(main)) return false
            const shown = name => { const item = Driver.find(main.contentItem, name); return item && item.visible }
            return !["mainDialog", "activityPopup", "notice_error", "notice_success", "notice_info", "notice_warning"]
                .some(shown)
        }
        const begin = function () { mark = { at: Date.now(), renders: renders.count, pictures: tile() ? tile().frameCount() : 0 } }
        const end = () => ({ seconds: (Date.now() - mark.at) / 1000, renders: renders.count - mark.renders,
                             pictures: tile() ? tile().frameCount() - mark.pictures : 0 })
        run([""", 1) % {"pad": "EMU0001"}


def test_the_main_window_shows_the_account_devices_and_renders_only_when_they_change(emulator):
    result, output = program.run(emulator, RENDERS_WHILE_STILL, timeout=120,
                                 extra_env={"ORVO_ICE_LOCAL_ADDRESSES": "127.0.0.1"})
    assert "error" not in result, result.get("error", "") + "\n" + output[-4000:]
    assert result["signInWindows"] == 0
    # a virtual display has no GPU: its OpenGL is a software rasterizer, which Qt's own renderer beats
    backend = [line for line in output.splitlines() if "scene graph backend" in line]
    assert backend and "scene graph backend software" in backend[0], \
        "on a display without a GPU the program chose: %s" % (backend or "nothing")
    assert result["devices"] == 19
    assert result["shown"] == 19
    lists = emulator.journal(path="/ravcloud/api/userEquipment/list")
    assert len(lists) >= 1
    assert "qrc:/qml/" not in "\n".join(line for line in output.splitlines() if "Error" in line or "error:" in line)
    still, live = result["still"], result["live"]
    print("main window renders: %(renders)d over %(seconds).1f s showing nothing new" % still)
    print("main window renders: %(renders)d over %(seconds).1f s with one live tile of %(pictures)d pictures" % live)
    assert still["renders"] <= 1, "the main window rendered %(renders)d times in %(seconds).1f s while it showed " \
        "nothing new" % still
    assert live["pictures"] >= 2 and 1 <= live["renders"] <= live["pictures"] + 2, \
        "the main window rendered %(renders)d times in %(seconds).1f s for one live tile that took %(pictures)d " \
        "pictures" % live


def test_a_team_member_lands_in_the_team_and_its_list_is_requested(emulator):
    body = SIGN_IN_AND_WAIT_FOR_DEVICES.replace("tester@orvo.test", "team@orvo.test") \
        .replace("function () { return baseModel.rowCount() > 0 ? true : 100 },", "") \
        .replace("pause(1500)", "pause(4000)")
    result, output = program.run(emulator, body, timeout=120)
    assert "error" not in result, result.get("error", "") + "\n" + output[-4000:]
    lists = emulator.journal(path="/ravcloud/api/userEquipment/list")
    assert lists, "the device list was requested"
    assert lists[-1]["query"].get("teamId") == "77", [e["query"] for e in lists]


def test_state_changing_requests_are_sent_once(emulator):
    # Each request fails with HTTP 500; its error notice appears only after the last attempt.
    for path in ("/ravcloud/api/user/updateUserLocale", "/ravcloud/api/userTeam/createTeam"):
        emulator.add_fault(service="api", path=path, action="status", status=500)
    notice = 'Driver.find(FluRouter.getWindows("/main")[0].contentItem, "notice_error")'
    body = r"""
        run([
""" + program.password_sign_in("tester@orvo.test", "Passw0rd!") + r"""
            function () { return FluRouter.getWindowCount("/main") === 1 ? true : 100 },
            function () { return %(notice)s ? 100 : true },
            function () { FluRouter.getWindows("/main")[0].requests.reqUpdateUserLocale(false) },
            function () { return %(notice)s ? true : 50 },
            function () { return %(notice)s ? 100 : true },
            function () { FluRouter.getWindows("/main")[0].requests.reqCreateTeam("Crew") },
            function () { return %(notice)s ? true : 50 },
        ])""" % {"notice": notice}
    result, output = program.run(emulator, body, timeout=120)
    assert "error" not in result, result.get("error", "") + "\n" + output[-4000:]
    assert len(emulator.journal(path="/ravcloud/api/user/updateUserLocale")) == 1
    assert len(emulator.journal(path="/ravcloud/api/userTeam/createTeam")) == 1


def test_a_refused_team_entry_gives_the_highlight_back(emulator):
    body = SIGN_IN_AND_WAIT_FOR_DEVICES.replace("            pause(500),\n        ])", r"""            pause(500),
            function () {
                const left = FluRouter.getWindows("/main")[0].leftPage
                result.before = left.menuModel[left.currentIndex].name
                left.choose(left.menuModel.findIndex(e => e.name === "team"), false, 0)
                result.after = left.currentIndex >= 0 ? left.menuModel[left.currentIndex].name : ""
                result.texts = Driver.shownTexts(FluRouter.getWindows("/main")[0])
            },
        ])""")
    result, output = program.run(emulator, body, timeout=120)
    assert "error" not in result, result.get("error", "") + "\n" + output[-4000:]
    assert "请先切换团队" in result["texts"]
    assert result["after"] == result["before"] == "device"


def test_two_factor_popup_sends_the_code_trimmed_and_refuses_spaces(emulator):
    main = 'FluRouter.getWindows("/main")[0]'
    body = r"""
        const popup = () => Driver.find(%(main)s.contentItem, "toggle2FAPopup")
        const notice = () => Driver.find(%(main)s.contentItem, "notice_error")
        run([
""" % {"main": main} + program.password_sign_in("tester@orvo.test", "Passw0rd!") + r"""
            function () { return FluRouter.getWindowCount("/main") === 1 && popup() ? true : 100 },
            function () { return notice() ? 100 : true },
            function () {
                popup().isOpenMode = true
                popup().open()
            },
            function () { return popup().opened ? true : 50 },
            function () {
                Driver.find(popup().contentItem, "codeField").text = "   "
                popup().confirm()
            },
            function () { return notice() ? true : 50 },
            function () {
                result.refused = { text: notice().children[0].text, open: popup().visible }
            },
            function () { return notice() ? 100 : true },
            function () {
                Driver.find(popup().contentItem, "codeField").text = "  246810 "
                popup().confirm()
            },
            // the answer: the popup closes on success, a notice tells a refusal
            function () { return !popup().visible || notice() ? true : 50 },
        ])"""
    result, output = program.run(emulator, body, timeout=120)
    assert "error" not in result, result.get("error", "") + "\n" + output[-4000:]
    assert result["refused"] == {"text": "请输入动态验证码", "open": True}
    sent = emulator.journal(path="/ravcloud/api/qzGoogle2fa/verifyGoogle2fa")
    assert len(sent) == 1, "nothing was sent for the code of spaces"
    assert json.loads(sent[0]["body"]) == {"code": "246810"}


def test_shutting_down_ends_the_purchase_success_polling(emulator):
    body = r"""
        run([
""" + program.password_sign_in("tester@orvo.test", "Passw0rd!") + r"""
            function () { return FluRouter.getWindowCount("/main") === 1 ? true : 100 },
            function () {
                const main = FluRouter.getWindows("/main")[0]
                const state = main.shop.purchaseState
                main.beginPurchaseWatch()
                result.before = state.queryingOrder
                main.prepareForShutdown()
                result.after = { querying: state.queryingOrder, active: state.active, pending: state.pendingRequests.length,
                                 orderTimer: state.orderTimer.running, initTimer: state.initTimer.running }
            },
        ])"""
    result, output = program.run(emulator, body, timeout=120)
    assert "error" not in result, result.get("error", "") + "\n" + output[-4000:]
    assert result["before"], "the purchase watch did not start"
    assert result["after"] == {"querying": False, "active": False, "pending": 0, "orderTimer": False, "initTimer": False}, \
        "after shutdown the purchase-success state still polls: %s" % result["after"]
