"""The shop's pages in the real program: automation templates, the purchase-success popup, the
promotion page, the check-in popup and the support window."""
import json
import os
import tempfile

import program
from orvo_emulator.harness import EmulatorProcess

SIGN_IN = program.sign_in_to_main_window() + r"""
            function () {
                const loader = main.deviceLoader
                return baseModel.rowCount() > 0 && !loader.listRefreshInFlight ? true : 100
            },
"""

# The fixture's system notice may come back over the page: it is closed before the picture.
SHOT = r"""function () { if (main.accountActions.dialog.visible) main.accountActions.dialog.close() },
            pause(200),
            function () { main.contentItem.grabToImage(r => r.saveToFile(artifacts + "/%s")) },"""


def _emulator(replies):
    with open(os.path.join(program.ROOT, "emulator", "fixtures", "default.json"), encoding="utf-8") as f:
        fixture = json.load(f)
    fixture.setdefault("replies", {}).update(replies)
    path = tempfile.mktemp(suffix=".json", prefix="orvo-fixture-")
    with open(path, "w", encoding="utf-8") as f:
        json.dump(fixture, f, ensure_ascii=False)
    return EmulatorProcess(fixture=path)


def test_automation_templates_open_the_task_page_for_the_phones(emulator):
    body = r"""
        let main = null
        const routes = () => main.devicePageRoutes
        const picker = () => routes().openMenus["AutomationTemplatePopup.qml"]
        run([""" + SIGN_IN + r"""
            function () {
                proxyModel.selectAll(false)
                proxyModel.set("EMU0001", "checked", true)
                routes().openBatchMenu(Driver.find(main.contentItem, "devicePage"))
                routes().openMenus["DeviceBatchMenu.qml"].choose("batchAutomation")
            },
            function () { return picker() && picker().opened && !picker().loading ? true : 100 },
            function () {
                result.rows = picker().platformRows.map(r => r.value + ":" + r.count)
                result.cards = picker().cards.map(c => c.scriptId)
                result.error = picker().loadError || undefined
            },
""" + SHOT % "automation-templates.png" + r"""
            pause(300),
            function () { picker().pick(picker().cards[0]) },
            function () {
                result.batchUrl = String(main.webPage.url)
                result.page = main.currentPage
                result.shown = main.shownMenuName
                routes().openContextMenu(baseModel.getDeviceMap("EMU0004"))
                routes().openMenus["DeviceContextMenu.qml"].trigger("automation")
            },
            function () { return picker().opened && !picker().loading ? true : 100 },
            function () {
                picker().activePlatform = "instagram"
                picker().pick(picker().cards[0])
                result.contextUrl = String(main.webPage.url)
            },
        ])"""
    result, output = program.run(emulator, body)
    assert "error" not in result, result.get("error", "") + "\n" + output[-4000:]
    web = emulator.addresses["webHttp"]
    # the user's own template never shows; the platforms by usage
    assert result["rows"] == ["all:3", "tiktok:2", "instagram:1"]
    assert result["cards"] == [101, 103, 102]
    assert result["batchUrl"] == web + "/flow-editor/create-task/101?from=store&padsFrom=client"
    assert result["page"] == 1
    assert result["contextUrl"] == web + "/flow-editor/create-task/102?from=store&padCodes=EMU0004"
    scripts = emulator.journal(path="/orvoauto/api/scripts")
    assert len(scripts) == 2


def test_a_purchase_return_shows_the_success_popup_with_prices():
    replies = {
        "/order/selectOrderShow": {"show": True, "size": 2, "countryName": "United States"},
        "/newUserBenefits/info": {"aiCreditPoints": 0, "visible": True, "aiCreditAvailable": False,
                                  "expiresAt": 4102444800000, "serverTime": 4102444000000},
    }
    with _emulator(replies) as emulator:
        body = r"""
        let main = null
        const popup = () => main.shop.purchasePopup
        run([""" + SIGN_IN + r"""
            function () { main.webPage.bridge.jumpToMainItemCb() },
            function () { return popup().opened && popup().prices.proxy !== undefined
                                 && popup().prices.socialAccount !== undefined ? true : 100 },
            function () {
                result.phones = Driver.find(popup().contentItem, "purchasePhones").text
                result.proxy = Driver.find(popup().contentItem, "proxyPrice").text
                result.services = popup().services.map(s => s.key)
                result.benefits = main.shop.benefits.entryVisible
                result.page = main.currentPage
            },
""" + SHOT % "purchase-success.png" + r"""
            pause(300),
            function () { Driver.find(popup().contentItem, "proxyBind").clicked() },
            function () {
                result.bindUrl = String(main.webPage.url)
                result.active = main.shop.purchaseState.active
            },
        ])"""
        result, output = program.run(emulator, body)
        assert "error" not in result, result.get("error", "") + "\n" + output[-4000:]
        notices = emulator.journal(path="/ravcloud/api/order/selectOrderShow")
        headers = {k.lower(): v for k, v in notices[0]["headers"].items()}
    assert result["phones"] == "云机: 2台 (United States)"
    # 2.99 for 30 days
    assert result["proxy"] == "低至 $0.1/天"
    assert result["services"][-1] == "socialAccount"
    assert result["benefits"] is True
    assert result["page"] == 0
    assert result["bindUrl"] == emulator.addresses["webHttp"] + "/proxy?from=pay_success_dialog"
    assert result["active"] is False
    assert len(notices) == 1 and headers["clienttype"] == "web"


def test_promotion_page_check_in_and_support_window(emulator):
    body = r"""
        let main = null
        run([""" + SIGN_IN + r"""
            function () { main.currentPage = 4 },
            pause(300),
""" + SHOT % "promotion-page.png" + r"""
            pause(300),
            function () {
                result.heading = Driver.find(main.contentItem, "promoHeading").text
                main.openCheckin(25)
            },
            function () { return main.shop.checkInPopup.opened ? true : 100 },
            function () { result.reward = Driver.find(main.shop.checkInPopup.contentItem, "checkInReward").text },
""" + SHOT % "check-in-popup.png" + r"""
            pause(300),
            function () {
                Driver.find(main.shop.checkInPopup.contentItem, "checkInNow").clicked()
                result.checkInUrl = String(main.webPage.url)
                FluRouter.navigate("/contact")
            },
            function () { return FluRouter.getWindowCount("/contact") === 1 && FluRouter.getWindows("/contact")[0].visible ? true : 100 },
            pause(300),
            function () {
                const w = FluRouter.getWindows("/contact")[0]
                result.contacts = w.entries.map(e => e.title)
                w.contentItem.grabToImage(r => r.saveToFile(artifacts + "/contact-window.png"))
            },
            pause(300),
            // online chat: the service's chat page in a small web window
            function () {
                const w = FluRouter.getWindows("/contact")[0]
                w.choose(w.entries.find(e => e.type === 1))
            },
            function () { return FluRouter.getWindowCount("/contact") === 0 && FluRouter.getWindowCount("/webview") === 1 ? true : 100 },
            function () {
                const chat = FluRouter.getWindows("/webview")[0]
                result.chat = { url: chat.argument.url, width: chat.width, height: chat.height }
                FluRouter.closeAllWindows("/webview")
                FluRouter.navigate("/contact")
            },
            function () { return FluRouter.getWindowCount("/contact") === 1 ? true : 100 },
            function () {
                const w = FluRouter.getWindows("/contact")[0]
                w.choose(w.entries.find(e => e.title === "Discord"))
            },
            function () { return FluRouter.getWindowCount("/contact") === 0 ? true : 100 },
        ])"""
    result, output = program.run(emulator, body)
    assert "error" not in result, result.get("error", "") + "\n" + output[-4000:]
    assert result["heading"] == "超高游戏挂机体验"
    assert result["reward"] == "25"
    assert result["checkInUrl"] == emulator.addresses["webHttp"] + "/check-in"
    assert result["contacts"] == ["在线客服", "邮箱", "Discord", "Facebook", "Telegram", "WhatsApp", "QQ群"]
    assert result["chat"] == {"url": emulator.addresses["webHttp"] + "/chat", "width": 405, "height": 700}
    assert program.opened_urls() == ["https://discord.gg/orvocloud"]
