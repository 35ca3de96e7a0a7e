import program

UNREACHABLE = "无法连接服务，请检查网络后重试。"

# Enters an address and asks the stopped service about it; reads the window's texts.
ASK_STOPPED_SERVICE = r"""
        run([
            function () { return FluRouter.windows.length > 0 && Driver.find(FluRouter.windows[0].contentItem, "emailField") ? true : 100 },
            function () {
                const w = FluRouter.windows[0]
                Driver.find(w.contentItem, "emailField").text = "tester@orvo.test"
                Driver.find(w.contentItem, "checkEmailButton").clicked()
            },
            function () {
                const w = FluRouter.windows[0]
                result.texts = Driver.shownTexts(w)
                if (result.texts.join("\n").indexOf("%(expected)s") < 0) return 200
                w.contentItem.grabToImage(r => r.saveToFile(artifacts + "/service-down-sign-in.png"))
            },
            pause(300),
        ])""" % {"expected": UNREACHABLE}

SIGN_IN_REMEMBERED = r"""
        run([
            function () { return FluRouter.windows.length > 0 && Driver.find(FluRouter.windows[0].contentItem, "emailField") ? true : 100 },
            function () {
                const w = FluRouter.windows[0]
                Driver.find(w.contentItem, "emailField").text = "tester@orvo.test"
                Driver.find(w.contentItem, "checkEmailButton").clicked()
            },
            function () { return FluRouter.windows[0].currentPage === 1 ? true : 100 },
            function () {
                const w = FluRouter.windows[0]
                const box = Driver.find(w.contentItem, "rememberCheckBox")
                box.checked = true
                box.clicked()
                Driver.find(w.contentItem, "passwordField").text = "Passw0rd!"
                Driver.find(w.contentItem, "passwordLoginButton").clicked()
            },
            function () { return FluRouter.getWindowCount("/main") === 1 ? true : 100 },
            function () { return baseModel.rowCount() > 0 ? true : 100 },
        ])"""

# The remembered sign-in opens the main window; its requests meet the stopped service.
MAIN_WINDOW_READS = r"""
        run([
            function () { return FluRouter.getWindowCount("/main") === 1 ? true : 100 },
            function () {
                const main = FluRouter.getWindows("/main")[0]
                result.texts = Driver.shownTexts(main)
                if (result.texts.join("\n").indexOf("%(expected)s") < 0) return 200
                main.contentItem.grabToImage(r => r.saveToFile(artifacts + "/service-down-main.png"))
            },
            pause(300),
        ])""" % {"expected": UNREACHABLE}


def assert_short(texts):
    shown = "\n".join(texts)
    assert UNREACHABLE in shown, texts
    assert "127.0.0.1" not in shown and "refused" not in shown.lower(), texts


def test_with_the_service_stopped_the_windows_show_short_texts(emulator):
    result, output = program.run(emulator, SIGN_IN_REMEMBERED, timeout=60)
    assert "error" not in result, result.get("error", "") + "\n" + output[-4000:]
    home = program.last_home()
    emulator.stop()

    result, output = program.run(emulator, MAIN_WINDOW_READS, home=home, timeout=60)
    assert "error" not in result, result.get("error", "") + "\n" + output[-4000:]
    assert_short(result["texts"])

    result, output = program.run(emulator, ASK_STOPPED_SERVICE, timeout=60)
    assert "error" not in result, result.get("error", "") + "\n" + output[-4000:]
    assert_short(result["texts"])
