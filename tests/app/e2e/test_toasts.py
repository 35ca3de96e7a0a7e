"""Notices end to end: a refusal of the main window and of a phone window appears clear of the window's title
bar, its security banner, its tool column and the strips laid over a phone's picture, and stays long enough
to be read."""
import program

PAD = "EMU0001"  # a peer-to-peer phone of the default fixture
BOX_AND_MONTH = "魔盒设备不能和云机设备一起同步操作，请分开进行同步操作"
NO_MORE_PHONES = "没有更多云机了"

BODY = r"""
        const tc = Qt.createQmlObject("import QtTest; TestCase { when: false }", driver)
        let main = null
        let pad = null
        let openedAt = 0
        const inPad = name => Driver.find(pad.contentItem, name)
        const box = item => {
            const r = item.mapToItem(null, 0, 0, item.width, item.height)
            return { x: r.x, y: r.y, width: r.width, height: r.height, visible: item.visible }
        }
        // A step that waits for the error notice of a window (given by a function: the windows come later),
        // keeps where it was, where the items it must not cover were and how long it stays, and waits until
        // it has gone by itself.
        let watched = null
        const watchNotice = (window, name, covered) => function () {
            const notice = Driver.find(window().contentItem, "notice_error")
            if (!watched) {
                if (!notice || !notice.visible || notice.height <= 0) return 50
                watched = true
                const shown = { notice: box(notice), text: Driver.shownTexts(notice), staysMs: notice.duration }
                for (const key in covered) shown[key] = box(covered[key]())
                result[name] = shown
                window().contentItem.grabToImage(r => r.saveToFile(artifacts + "/toast-" + name + ".png"))
                return 50
            }
            if (notice) return 50
            watched = null
        }
        run([""" + program.sign_in_to_main_window() + r"""
            // A box phone and a month phone, checked together: the start of event sync refuses them.
            function () {
                const runnable = d => Number(d.status) === 1 && (Number(d.cvmStatus) === 100 || Number(d.cvmStatus) === 101)
                const pads = proxyModel.getAllPadCodeList().filter(runnable)
                const boxPad = pads.find(d => String(d.supplierType) === "5" || String(d.supplierType) === "6")
                const monthPad = pads.find(d => String(d.supplierType) === "9")
                if (!boxPad || !monthPad) return 100
                result.refused = [String(boxPad.padCode), String(monthPad.padCode)]
                for (const code of result.refused) proxyModel.set(code, "checked", true)
                // The batch preview routes the phones; here they are taken as one group.
                Driver.find(main.contentItem, "eventSyncStart").resolveRoutes = codes => ({ p2pPods: codes, unresolvedPods: [] })
                if (Driver.answerServicePopups(main)) return 100
                Driver.find(main.contentItem, "eventSyncButton").clicked()
            },
            watchNotice(() => main, "main", { banner: () => Driver.find(main.contentItem, "securityBanner"),
                                        titleBar: () => main.titleBar }),
            function () { for (const code of result.refused) proxyModel.set(code, "checked", false) },
""" + program.OPEN_PAD_WINDOW + r"""
            function () { return inPad("windowLoading").visible ? 50 : true },
            function () { pad.switchPad(1000) },
            watchNotice(() => pad, "pad", { titleBar: () => pad.appBar, tools: () => inPad("padToolColumn"),
                                      picture: () => inPad("padVideoArea") }),
            // The strips a waiting group and an open camera lay over the top of the picture.
            function () {
                inPad("groupWaitingStrip").visible = true
                inPad("captureIndicator").visible = true
                pad.switchPad(1000)
            },
            watchNotice(() => pad, "padStrips", { titleBar: () => pad.appBar, tools: () => inPad("padToolColumn"),
                                            picture: () => inPad("padVideoArea"),
                                            strip: () => inPad("groupWaitingStrip"),
                                            indicator: () => inPad("captureIndicator") }),
        ])"""


def overlap(a, b):
    return a["x"] < b["x"] + b["width"] and b["x"] < a["x"] + a["width"] and \
        a["y"] < b["y"] + b["height"] and b["y"] < a["y"] + a["height"]


def within_width(inner, outer):
    return inner["x"] >= outer["x"] and inner["x"] + inner["width"] <= outer["x"] + outer["width"]


def check_notice(shown, text, clear_of, window):
    assert text in shown["text"], "%s shows %r, not %r" % (window, shown["text"], text)
    for name in clear_of:
        item = shown[name]
        assert item["visible"], "the %s of the %s is shown" % (name, window)
        assert not overlap(shown["notice"], item), "on the %s the notice %s overlaps the %s %s" % (
            window, shown["notice"], name, item)
    # It stayed 1.5 s, as a note of success does.
    assert shown["staysMs"] >= 4000, "the %s's refusal stays %d ms only" % (window, shown["staysMs"])


def test_refusals_are_readable_clear_of_banners_bars_and_strips(emulator):
    body = BODY % {"pad": PAD}
    result, output = program.run(emulator, body, timeout=180)
    assert "error" not in result, result.get("error", "") + "\n" + output[-6000:]
    check_notice(result["main"], BOX_AND_MONTH, ["banner", "titleBar"], "main window")
    check_notice(result["pad"], NO_MORE_PHONES, ["titleBar", "tools"], "phone window")
    check_notice(result["padStrips"], NO_MORE_PHONES, ["titleBar", "tools", "strip", "indicator"],
                 "phone window with its strips")
    for shown in (result["pad"], result["padStrips"]):
        assert within_width(shown["notice"], shown["picture"]), "the phone window's notice %s lies over its picture %s" % (
            shown["notice"], shown["picture"])
