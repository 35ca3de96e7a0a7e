import json
import os
import re

import pytest

import program
from orvo_emulator.harness import EmulatorProcess

# Chinese characters and the full-width punctuation that goes with them.
CHINESE = re.compile("[\u3000-\u303f\u4e00-\u9fff\uff00-\uffef]")

# The account data the service would send an English client.
SERVICE_TEXTS = {"个人": "Personal", "默认分组": "Default group", "系统公告": "Notice", "活动": "Event",
                 "批量重启": "Batch restart", "运行中": "Running", "初始化中": "Initializing"}


@pytest.fixture()
def english_service(tmp_path):
    with open(os.path.join(program.ROOT, "emulator", "fixtures", "default.json"), encoding="utf-8") as f:
        text = f.read()
    for chinese, english in SERVICE_TEXTS.items():
        text = text.replace(chinese, english)
    assert not CHINESE.search(text)
    fixture = tmp_path / "english.json"
    fixture.write_text(text, encoding="utf-8")
    with EmulatorProcess(fixture=str(fixture)) as emu:
        labels = [{"cvmStatus": 100, "name": "Running"}, {"cvmStatus": 119, "name": "Initializing"}]
        emu.add_fault(service="api", path="/ravcloud/api/cvmStatusConfig/list", action="body",
                      body=json.dumps({"code": 200, "msg": "success", "data": labels}))
        yield emu


# The first program picks English in the sign-in window and restarts; the restarted one
# (the same driver, now in English) reads the sign-in window and, after signing in, the main window.
SWITCH_AND_READ = r"""
        const english = TranslateHelper.current === "en"
        result.phase = english ? "english" : "switch"
        run(english ? [
            function () { return FluRouter.windows.length > 0 && Driver.find(FluRouter.windows[0].contentItem, "emailField") ? true : 100 },
            pause(500),
            function () {
                const w = FluRouter.windows[0]
                result.signIn = Driver.shownTexts(w.contentItem)
                w.contentItem.grabToImage(r => r.saveToFile(artifacts + "/english-sign-in.png"))
            },
""" + program.password_sign_in("tester@orvo.test", "Passw0rd!") + r"""
            function () { return FluRouter.getWindowCount("/main") === 1 ? true : 100 },
            function () { return baseModel.rowCount() > 0 ? true : 100 },
            pause(1500),
            function () {
                const main = FluRouter.getWindows("/main")[0]
                result.main = Driver.shownTexts(main.contentItem)
                main.contentItem.grabToImage(r => r.saveToFile(artifacts + "/english-main.png"))
                // Texts cut with an ellipsis, and the batch search button against its panel's edge.
                const cut = (item, out) => {
                    out = out || []
                    if (!item || item.visible === false) return out
                    if (item.truncated === true) out.push(item.text)
                    for (let i = 0; i < item.children.length; ++i) cut(item.children[i], out)
                    return out
                }
                const side = Driver.find(main.contentItem, "sidePanel")
                const button = Driver.find(side, "batchSearchButton")
                result.cut = { navigation: cut(Driver.find(main.contentItem, "navigationList")),
                               banner: cut(Driver.find(main.contentItem, "securityBanner")),
                               batchSearch: cut(button) }
                result.batchSearch = { right: button.mapToItem(side, button.width, 0).x, panel: side.width }
            },
            pause(500),
        ] : [
            function () { return FluRouter.windows.length > 0 && Driver.find(FluRouter.windows[0].contentItem, "languagePicker") ? true : 100 },
            function () { Driver.find(FluRouter.windows[0].contentItem, "languagePicker").menuSelected("en") },
            function () {
                const ok = Driver.find(FluRouter.windows[0].contentItem, "positiveButton")
                if (!ok || !ok.visible) return 100
                ok.clicked()
            },
            function () { return 100 },
        ])"""


def test_english_shows_no_chinese_in_the_sign_in_and_main_windows(english_service):
    result, output = program.run(english_service, SWITCH_AND_READ, exit_codes=(0, 931 % 256), timeout=150)  # the restart's exit code
    assert "error" not in result, result.get("error", "") + "\n" + output[-4000:]
    assert result["phase"] == "english", output[-4000:]
    assert "Sign in / Sign up" in result["signIn"] or "Log in / Sign up" in result["signIn"], result["signIn"]
    assert [t for t in result["signIn"] if CHINESE.search(t)] == []
    assert "My Phones" in result["main"], result["main"]
    assert [t for t in result["main"] if CHINESE.search(t)] == []
    assert result["cut"] == {"navigation": [], "banner": [], "batchSearch": []}, \
        "English texts of the main window are cut: %s" % result["cut"]
    assert result["batchSearch"]["right"] <= result["batchSearch"]["panel"], \
        "the batch search button ends at %s px, past its %s px panel" % (
            result["batchSearch"]["right"], result["batchSearch"]["panel"])
