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
        .replace("pause(1500)", "pause(4000)")
    result, output = program.run(emulator, body)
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
            function () { FluRouter.getWindows("/main")[0].reqUpdateUserLocale(false) },
            function () { return %(notice)s ? true : 50 },
            function () { return %(notice)s ? 100 : true },
            function () { FluRouter.getWindows("/main")[0].reqCreateTeam("Crew") },
            function () { return %(notice)s ? true : 50 },
        ])""" % {"notice": notice}
    result, output = program.run(emulator, body)
    assert "error" not in result, result.get("error", "") + "\n" + output[-4000:]
    assert len(emulator.journal(path="/ravcloud/api/user/updateUserLocale")) == 1
    assert len(emulator.journal(path="/ravcloud/api/userTeam/createTeam")) == 1
