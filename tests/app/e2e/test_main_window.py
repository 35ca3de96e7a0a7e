import program

SIGN_IN_AND_WAIT_FOR_DEVICES = r"""
        run([
            function () { return FluRouter.windows.length > 0 ? true : 100 },
            function () {
                const w = FluRouter.windows[0]
                Driver.find(w.contentItem, "emailField").text = "tester@orvo.test"
                Driver.find(w.contentItem, "checkEmailButton").clicked()
            },
            function () { return FluRouter.windows[0].currentPage === 1 ? true : 100 },
            function () {
                const w = FluRouter.windows[0]
                Driver.find(w.contentItem, "passwordField").text = "Passw0rd!"
                Driver.find(w.contentItem, "passwordLoginButton").clicked()
            },
            function () { return FluRouter.getWindowCount("/main") === 1 ? true : 100 },
            function () { return baseModel.rowCount() > 0 ? true : 100 },
            function () {
                if (!result.waitStart) result.waitStart = Date.now()
                return Date.now() - result.waitStart > 1500 ? true : 100
            },
            function () {
                const main = FluRouter.getWindows("/main")[0]
                result.devices = baseModel.rowCount()
                result.shown = proxyModel.rowCount()
                result.signInWindows = FluRouter.getWindowCount("/")
                main.contentItem.grabToImage(r => r.saveToFile(artifacts + "/main-devices.png"))
            },
            function () {
                if (!result.shotStart) result.shotStart = Date.now()
                return Date.now() - result.shotStart > 500 ? true : 100
            }
        ])"""


def test_the_main_window_shows_the_account_devices(emulator):
    result, output = program.run(emulator, SIGN_IN_AND_WAIT_FOR_DEVICES)
    assert "error" not in result, result.get("error", "") + "\n" + output[-4000:]
    assert result["signInWindows"] == 0
    assert result["devices"] == 7
    assert result["shown"] == 7
    lists = emulator.journal(path="/ravcloud/api/userEquipment/list")
    assert len(lists) >= 1
    assert "qrc:/qml/" not in "\n".join(line for line in output.splitlines() if "Error" in line or "error:" in line)


def test_a_team_member_lands_in_the_team_and_its_list_is_requested(emulator):
    body = SIGN_IN_AND_WAIT_FOR_DEVICES.replace("tester@orvo.test", "team@orvo.test") \
        .replace("function () { return baseModel.rowCount() > 0 ? true : 100 },", "") \
        .replace("> 1500 ? true : 100", "> 4000 ? true : 100")
    result, output = program.run(emulator, body)
    assert "error" not in result, result.get("error", "") + "\n" + output[-4000:]
    lists = emulator.journal(path="/ravcloud/api/userEquipment/list")
    assert lists, "the device list was requested"
    assert lists[-1]["query"].get("teamId") == "77", [e["query"] for e in lists]
