"""An APK dropped on a phone window end to end: a real drag from another window, inspection with aapt2,
the signed PUT to the emulator's object storage, the finished transfer and the install task."""
import json
import os
import re
import tempfile

import program
import tiny_apk
from orvo_emulator.harness import EmulatorProcess

PAD = "EMU0001"

SIGN_IN = program.sign_in_to_main_window()

BODY = r"""
        const tc = Qt.createQmlObject("import QtTest; TestCase { when: false }", driver)
        let main = null
        let pad = null
        let source = null
        let list = null
        let clickedAt = 0
        const inPad = name => Driver.find(pad.contentItem, name)
        result.statuses = []
        result.progress = []
        result.padTexts = []
        run([""" + SIGN_IN + r"""
            function () { return Driver.find(main.contentItem, "tileMouse_%(pad)s") ? true : 100 },
            function () {
                if (FluRouter.getWindowCount("/pad") === 1) {
                    pad = FluRouter.getWindows("/pad")[0]
                    return true
                }
                if (Driver.answerServicePopups(main) || Date.now() - clickedAt < 2000) return 50
                clickedAt = Date.now()
                const tile = Driver.find(main.contentItem, "tileMouse_%(pad)s")
                tc.mouseDoubleClickSequence(tile, tile.width / 2, tile.height / 2)
                return 50
            },
            function () { return !inPad("windowLoading").visible && inPad("padVideo").hasVideo ? true : 50 },
            // The upload list, as any view may show the queue: every status and progress it went through.
            function () {
                // The model announces rows only; an item's changes are read from it as they come.
                list = Qt.createQmlObject(`
                    import QtQuick
                    import QtQuick.Controls
                    Window {
                        x: 0; y: 0; width: 420; height: 120; visible: true; color: "white"
                        property var seen: null
                        property var padList: null
                        property string padText: ""
                        property var rows: []
                        readonly property var roles: ["fileName", "fileSize", "status", "statusText", "progress",
                                                      "errorMessage", "packageName", "versionName", "versionCode"]
                        Timer {
                            interval: 20; running: true; repeat: true
                            onTriggered: {
                                const m = uploadManager.model
                                const next = []
                                for (let r = 0; r < m.rowCount(); ++r) {
                                    const row = {}
                                    roles.forEach((name, i) => row[name] = m.data(m.index(r, 0), Qt.UserRole + 1 + i))
                                    const before = rows[r]
                                    if (!before || before.statusText !== row.statusText) seen.statuses.push(row.statusText)
                                    if (!before || before.progress !== row.progress) seen.progress.push(row.progress)
                                    next.push(row)
                                }
                                rows = next
                                const child = (parent, name) => {
                                    for (let i = 0; parent && i < parent.children.length; ++i)
                                        if (parent.children[i].objectName === name) return parent.children[i]
                                    return null
                                }
                                const padRow = child(padList, "padUpload_0")
                                const text = padRow ? child(padRow, "padUploadText").text : ""
                                if (text !== padText) seen.padTexts.push(padText = text)
                            }
                        }
                        Column {
                            anchors { fill: parent; margins: 8 }
                            Repeater {
                                model: rows
                                delegate: Column {
                                    required property var modelData
                                    width: parent.width
                                    spacing: 4
                                    Text {
                                        text: modelData.fileName + "  " + modelData.packageName + " " + modelData.versionName
                                        font.pixelSize: 14
                                    }
                                    ProgressBar { width: parent.width; from: 0; to: 100; value: modelData.progress }
                                    Text {
                                        text: modelData.statusText + " " + modelData.progress + "%%"
                                              + (modelData.errorMessage ? ": " + modelData.errorMessage : "")
                                        font.pixelSize: 12
                                    }
                                }
                            }
                        }
                    }`, main)
                list.seen = result
                list.padList = inPad("padUploadList")
                // A stand-in for a file manager's window holding the package.
                source = Qt.createQmlObject(`
                    import QtQuick
                    Window {
                        x: 0; y: 160; width: 120; height: 80; visible: true
                        property alias file: file
                        Rectangle {
                            id: file
                            anchors.fill: parent
                            color: "#dde"
                            Drag.dragType: Drag.Automatic
                            Drag.supportedActions: Qt.CopyAction
                            Drag.mimeData: { "text/uri-list": "%(url)s\r\n" }
                        }
                    }`, main)
            },
            function () { return list.visible && source.visible ? true : 50 },
            function () {
                pad.raise()
                const target = inPad("padVideo")
                const at = { x: target.width / 2, y: target.height / 2 }
                // The drag runs its own event loop; the pointer moves and lets go from timers.
                let moves = 0
                const step = () => {
                    if (++moves < 6) {
                        tc.mouseMove(target, at.x - 30 + moves * 5, at.y, -1, Qt.LeftButton)
                        Driver.later(driver, step, 60)
                    } else {
                        tc.mouseRelease(target, at.x, at.y, Qt.LeftButton)
                    }
                }
                tc.mousePress(source.file, 10, 10)
                Driver.later(driver, step, 100)
                source.file.Drag.active = true
            },
            function () { return uploadManager.model.rowCount() === 1 ? true : 100 },
            function () { return result.statuses.indexOf("Uploading...") >= 0 ? true : 20 },
            function () { list.contentItem.grabToImage(r => r.saveToFile(artifacts + "/upload-list-uploading.png")) },
            function () {
                const last = result.statuses[result.statuses.length - 1]
                return last === "Success" || last === "Fast Uploaded" || last === "Failed" ? true : 100
            },
            function () {
                list.contentItem.grabToImage(r => { result.listShot = r.saveToFile(artifacts + "/upload-list.png") })
                pad.contentItem.grabToImage(r => { result.padShot = r.saveToFile(artifacts + "/upload-drop-pad-window.png") })
            },
            function () { return result.listShot !== undefined && result.padShot !== undefined ? true : 50 },
            function () {
                pad.close()
                source.destroy()
                list.destroy()
            },
            function () { return FluRouter.getWindowCount("/pad") === 0 ? true : 50 },
        ])
"""


def test_an_apk_dropped_on_a_phone_window_is_installed_there():
    os.environ.setdefault("ORVO_ARTIFACTS", tempfile.mkdtemp(prefix="orvo-upload-artifacts-"))
    files = tempfile.mkdtemp(prefix="orvo-upload-files-")
    apk = tiny_apk.make(files, "Tiny Orvo.apk")
    with open(apk, "rb") as f:
        size = len(f.read())
    with EmulatorProcess() as emulator:
        url = "file://" + apk.replace(" ", "%20")
        # The storage holds its answer a while, so the list shows the transfer under way.
        emulator.add_fault(service="objectStorage", delayMs=1500, times=1)
        result, output = program.run(emulator, BODY % {"pad": PAD, "url": url}, timeout=180)
        assert "error" not in result, result.get("error", "") + "\n" + output[-6000:]

        # The list showed the file's way and its progress up to the end.
        statuses = result["statuses"]
        # The list is read every 20 ms: the short steps may pass unseen, the held transfer does not.
        # Transferred, not found on the service: an ordinary success, not "Fast Uploaded".
        assert statuses[-1] == "Success", statuses
        assert "Uploading..." in statuses[:-1] and "Failed" not in statuses, statuses
        assert max(result["progress"]) == 100, result["progress"]
        # The phone window itself told the user how far the file got.
        pad_texts = result["padTexts"]
        assert pad_texts[-1] == "Tiny Orvo.apk\n上传成功", pad_texts
        assert any(t.startswith("Tiny Orvo.apk\n上传中... ") for t in pad_texts), pad_texts
        assert result["listShot"] is True and result["padShot"] is True

        http = emulator.journal(kind="http")
        bodies = lambda path: [json.loads(e["body"]) for e in http if e["path"].endswith(path)]
        inits = bodies("/cloudFile/init")
        assert len(inits) == 1, inits
        apk_info = json.loads(inits[0]["apkInfo"]) if isinstance(inits[0]["apkInfo"], str) else inits[0]["apkInfo"]
        assert apk_info["packageName"] == "com.orvo.tiny", apk_info
        assert apk_info["versionCode"] == "7" and apk_info["versionName"] == "1.2.3", apk_info
        assert apk_info["packagePath"] == "Tiny Orvo.apk", apk_info

        puts = emulator.journal(kind="oss")
        assert [p["accepted"] for p in puts] == [True], puts
        key = puts[0]["key"]
        assert re.fullmatch(r"userFile/[0-9a-f]{32}\.apk", key), key
        assert puts[0]["size"] == size

        finished = bodies("/padTask/updateCloudFileFinish")
        assert [f["filePath"] for f in finished] == [key], finished
        tasks = bodies("/padTask/addPadTaskByJiGuang")
        assert len(tasks) == 1, tasks
        task = tasks[0]["taskList"]
        assert [(t["padCode"], t["taskType"]) for t in task] == [(PAD, 10000)], tasks
        content = json.loads(task[0]["taskContent"])
        assert content["fileName"] == "Tiny Orvo.apk" and content["fileType"] == 2, content
