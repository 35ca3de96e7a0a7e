import QtQuick
import QtTest
import Utils 1.0
import "../../../../app/qml"

// The script manager, its run-settings popup and the recording bar, against
// the script store of this run and a phone-window stand-in.
Item {
    id: root
    width: 700
    height: 600

    OperationScript { id: recorder }

    // The phone window as the script windows see it.
    QtObject {
        id: fakePad
        property string title: "P1"
        property var operationScript: recorder
        property bool scriptReady: true
        property string playbackScriptName: ""
        readonly property bool scriptPlayback: recorder.state >= 3
        property bool queueResult: true
        property var calls: []
        property real width: 400
        function note(c) { calls = calls.concat([c]) }
        function interruptsGroupInput() { return false }
        function toggleRecording() { note("toggleRecording"); recorder.record() }
        function togglePlayback() { note("togglePlayback") }
        function finishRecording() { note("finishRecording") }
        function stopPlayback() { note("stopPlayback"); recorder.stop() }
        function queueScript(document, repeats, interval, name) {
            note("queue " + name + " " + repeats)
            if (!queueResult || !recorder.queueConfigured(document)) return false
            playbackScriptName = name
            return true
        }
    }

    Component {
        id: windowComponent
        OperationScriptWindow {
            pad: fakePad
            now: function () { return new Date(2026, 4, 6, 7, 8, 9) }
        }
    }

    Component {
        id: barComponent
        ScriptRecordingBar { pad: fakePad }
    }

    readonly property var tap: ({ version: 1, durationMs: 1500, events: [
        { type: "touch", action: 0, x: 1, y: 2, width: 100, height: 200, ms: 0 },
        { type: "touch", action: 1, x: 1, y: 2, width: 100, height: 200, ms: 40 }] })

    function clearStore() {
        const names = OperationScriptStore.entries.map(e => String(e.name))
        for (const name of names) OperationScriptStore.removeScript(name)
    }

    TestCase {
        name: "OperationScriptWindow"
        when: windowShown

        function init() {
            recorder.stop()
            root.clearStore()
            fakePad.calls = []
            fakePad.playbackScriptName = ""
            fakePad.queueResult = true
            fakePad.scriptReady = true
        }
        function record(touches) {
            recorder.record()
            for (const t of touches) recorder.touch(t[0], t[1], t[2], 100, 200)
        }
        function names() { return OperationScriptStore.entries.map(e => String(e.name)) }

        function test_title_and_size() {
            const win = createTemporaryObject(windowComponent, root)
            compare(win.title, "操作脚本 · P1")
            compare([win.width, win.height, win.minimumWidth, win.minimumHeight], [620, 540, 530, 380])
        }

        function test_drafts_of_one_second_get_numbered() {
            const win = createTemporaryObject(windowComponent, root)
            record([[0, 5, 5], [1, 5, 5]])
            verify(win.saveDraft())
            compare(win.message, "已保存 操作录制 2026-05-06 07-08-09。")
            compare(recorder.state, OperationScript.Idle)
            record([[0, 6, 6], [1, 6, 6]])
            verify(win.saveDraft())
            compare(win.highlightedName, "操作录制 2026-05-06 07-08-09 (2)")
            compare(names().sort(), ["操作录制 2026-05-06 07-08-09", "操作录制 2026-05-06 07-08-09 (2)"])
        }

        function test_an_empty_draft_is_dropped() {
            const win = createTemporaryObject(windowComponent, root)
            recorder.record()
            verify(!win.saveDraft())
            compare(win.message, "本次没有录到操作。")
            compare(recorder.state, OperationScript.Idle)
            compare(names(), [])
        }

        function test_a_draft_that_cannot_be_saved_stays_paused() {
            const win = createTemporaryObject(windowComponent, root)
            // A touch still down when the draft is taken is lifted by the recorder; a
            // script of that name already there makes the save fail.
            verify(OperationScriptStore.save("操作录制 2026-05-06 07-08-09", root.tap))
            verify(OperationScriptStore.save("操作录制 2026-05-06 07-08-09 (2)", root.tap))
            record([[0, 5, 5]])
            win.store = { entries: OperationScriptStore.entries, save: () => false }
            verify(!win.saveDraft())
            compare(win.message, "录制保存失败，可重试保存。")
            compare(recorder.state, OperationScript.Paused)
            win.store = OperationScriptStore
            verify(win.saveDraft())
            compare(win.highlightedName, "操作录制 2026-05-06 07-08-09 (3)")
        }

        function test_run_action_data() {
            return [
                { tag: "idle", state: "idle", text: "执行", enabled: true },
                { tag: "waiting for the phone", state: "waiting", text: "等待连接", enabled: false },
                { tag: "playing", state: "playing", text: "\u23F8 暂停", enabled: true },
                { tag: "paused", state: "paused", text: "继续", enabled: true },
                { tag: "another script while playing", state: "playing", other: true, text: "执行", enabled: false },
                { tag: "recording", state: "recording", text: "执行", enabled: false }
            ]
        }
        function test_run_action(row) {
            verify(OperationScriptStore.save("tap", root.tap))
            verify(OperationScriptStore.save("other", root.tap))
            const win = createTemporaryObject(windowComponent, root)
            if (row.state === "recording") {
                recorder.record()
            } else if (row.state !== "idle") {
                verify(recorder.queue(root.tap, 1, 0))
                fakePad.playbackScriptName = "tap"
                if (row.state !== "waiting") recorder.connected()
                if (row.state === "paused") recorder.pausePlayback()
            }
            const name = row.other ? "other" : "tap"
            compare(win.runText(name), row.text.replace("\u23F8 ", ""))
            compare(win.runEnabled(name), row.enabled)
            win.show()
            const list = findChild(win.contentItem, "scriptList")
            const at = win.entries.findIndex(e => String(e.name) === name)
            tryVerify(() => list.count === 2 && findChild(win.contentItem, "scriptRow_" + at))
            const rowItem = findChild(win.contentItem, "scriptRow_" + at)
            const run = findChild(rowItem, "scriptRun")
            compare(run.text, row.text)
            compare(run.enabled, row.enabled)
            compare(findChild(rowItem, "scriptRemove").enabled, !(fakePad.scriptPlayback && !row.other))
        }

        function test_running_a_script() {
            verify(OperationScriptStore.save("tap", root.tap))
            const win = createTemporaryObject(windowComponent, root)
            win.runScript("tap")
            compare(fakePad.calls, ["queue tap undefined"])
            compare(win.message, "已在当前云机开始执行。")
            compare(win.highlightedName, "tap")
            // Running it again toggles its pause.
            win.runScript("tap")
            compare(fakePad.calls[1], "togglePlayback")
            recorder.stop()
            fakePad.queueResult = false
            win.runScript("tap")
            compare(win.message, "无法开始，请检查连接或先停止当前录制或回放。")
            win.runScript("missing")
            compare(win.message, "无法读取所选脚本。")
        }

        function test_details() {
            verify(OperationScriptStore.save("tap", root.tap))
            const win = createTemporaryObject(windowComponent, root)
            win.showDetails("tap")
            const dialog = findChild(win.contentItem, "scriptDialog")
            compare(dialog.title, "tap")
            compare(dialog.message, "时长 1.5 秒　·　操作事件 2 个")
        }

        function test_rename_data() {
            return [
                { tag: "surrounding spaces are trimmed", to: "  new name  ", names: ["new name", "other"], message: "",
                  highlighted: "new name" },
                { tag: "onto an existing script", to: "other", names: ["other", "tap"],
                  message: "重命名失败，请检查名称是否有效或已被使用。", highlighted: "" }
            ]
        }
        function test_rename(row) {
            verify(OperationScriptStore.save("tap", root.tap))
            verify(OperationScriptStore.save("other", root.tap))
            const win = createTemporaryObject(windowComponent, root)
            fakePad.playbackScriptName = "tap"
            win.rename("tap", row.to)
            compare(names().sort(), row.names)
            compare(win.message, row.message)
            compare(win.highlightedName, row.highlighted)
            compare(fakePad.playbackScriptName, row.highlighted || "tap")
        }

        function test_remove() {
            verify(OperationScriptStore.save("tap", root.tap))
            const win = createTemporaryObject(windowComponent, root)
            win.askRemove("tap")
            const dialog = findChild(win.contentItem, "scriptDialog")
            compare(dialog.message, "删除「tap」？")
            dialog.onPositiveClickListener()
            compare(names(), [])
            compare(win.message, "")
        }

        function test_sorting_reverses_the_list() {
            verify(OperationScriptStore.save("first", root.tap))
            verify(OperationScriptStore.save("second", root.tap))
            const win = createTemporaryObject(windowComponent, root)
            const newest = win.entries.map(e => String(e.name))
            win.sortIndex = 1
            compare(win.entries.map(e => String(e.name)), newest.slice().reverse())
        }

        function test_discarding_a_paused_draft() {
            const win = createTemporaryObject(windowComponent, root)
            record([[0, 5, 5], [1, 5, 5]])
            recorder.pause()
            win.message = "录制保存失败，可重试保存。"
            win.discardDraft()
            const dialog = findChild(win.contentItem, "scriptDialog")
            compare(dialog.message, "放弃本次录制？")
            compare(dialog.positiveText, "放弃")
            dialog.onPositiveClickListener()
            compare(recorder.state, OperationScript.Idle)
            compare(win.message, "")
            compare(names(), [])
        }

        function test_stopping_a_playback() {
            const win = createTemporaryObject(windowComponent, root)
            verify(recorder.queue(root.tap, 1, 0))
            win.stopPlayback()
            compare(fakePad.calls, ["stopPlayback"])
            compare(win.message, "回放已停止。")
            compare(recorder.state, OperationScript.Idle)
        }

        function test_buttons_follow_the_recorder_data() {
            return [
                { tag: "idle", start: () => {}, shown: ["scriptStartRecording"], enabled: true },
                { tag: "draft paused", start: () => { recorder.record(); recorder.pause() },
                  shown: ["scriptRetrySave", "scriptDiscard"] },
                { tag: "recording", start: () => recorder.record(), shown: ["scriptStartRecording"], enabled: false },
                { tag: "playing", start: () => { recorder.queue(root.tap, 1, 0); recorder.connected() },
                  shown: ["scriptStartRecording", "scriptStopPlayback"], enabled: false },
                { tag: "phone not ready", start: () => fakePad.scriptReady = false, shown: ["scriptStartRecording"],
                  enabled: false }
            ]
        }
        function test_buttons_follow_the_recorder(row) {
            const win = createTemporaryObject(windowComponent, root)
            row.start()
            const all = ["scriptStartRecording", "scriptRetrySave", "scriptDiscard", "scriptStopPlayback"]
            compare(all.filter(n => findChild(win.contentItem, n).visible), row.shown)
            if (row.enabled !== undefined) compare(findChild(win.contentItem, "scriptStartRecording").enabled, row.enabled)
        }

        function test_start_recording_clears_the_message() {
            const win = createTemporaryObject(windowComponent, root)
            win.message = "old"
            win.startRecording()
            compare(win.message, "")
            compare(fakePad.calls, ["toggleRecording"])
        }
    }

    TestCase {
        name: "OperationScriptSettings"
        when: windowShown

        function init() {
            root.clearStore()
            verify(OperationScriptStore.save("tap", root.tap))
        }
        function popupOf(win) { return findChild(win.contentItem, "scriptSettingsPopup") }

        function test_open_shows_defaults_overlaid_by_the_stored_settings() {
            verify(OperationScriptStore.saveSettings("tap", { mode: "duration", repeats: 3, durationSeconds: 3725,
                                                              intervalSeconds: 125, speed: 1.5, jitter: true }))
            const win = createTemporaryObject(windowComponent, root)
            const popup = popupOf(win)
            verify(popup.openFor("tap"))
            compare([popup.mode, popup.repeatCount, popup.hours, popup.minutes, popup.seconds, popup.intervalMinutes,
                     popup.intervalSeconds, popup.speed, popup.jitter], ["duration", 3, 1, 2, 5, 2, 5, 1.5, true])
            popup.apply(popup.defaults())
            compare([popup.mode, popup.repeatCount, popup.hours, popup.minutes, popup.seconds, popup.speed],
                    ["count", 1, 0, 1, 0, 1])
            verify(!popup.openFor("missing"))
        }

        function test_save_data() {
            return [
                { tag: "duration mode needs a time", mode: "duration", h: 0, m: 0, s: 0, saved: false,
                  error: "运行总时长必须大于 0。" },
                { tag: "count mode stores a zero duration as 1 s", mode: "count", h: 0, m: 0, s: 0, saved: true,
                  settings: { mode: "count", repeats: 4, durationSeconds: 1, intervalSeconds: 70, speed: 2, jitter: false } },
                { tag: "duration of 1:00:30", mode: "duration", h: 1, m: 0, s: 30, saved: true,
                  settings: { mode: "duration", repeats: 4, durationSeconds: 3630, intervalSeconds: 70, speed: 2, jitter: false } }
            ]
        }
        function test_save(row) {
            const win = createTemporaryObject(windowComponent, root)
            const popup = popupOf(win)
            verify(popup.openFor("tap"))
            popup.apply({ mode: row.mode, repeats: 4, durationSeconds: row.h * 3600 + row.m * 60 + row.s,
                          intervalSeconds: 70, speed: 2, jitter: false })
            let saved = 0
            popup.saved.connect(() => saved++)
            compare(popup.save(), row.saved)
            compare(saved, row.saved ? 1 : 0)
            if (row.saved) {
                compare(OperationScriptStore.load("tap").runSettings, row.settings)
                compare(win.message, "运行设置已保存，下次执行该脚本时生效。")
            } else {
                compare(popup.errorText, row.error)
                compare(OperationScriptStore.load("tap").runSettings, undefined)
            }
        }

        function test_typed_numbers_are_committed() {
            const win = createTemporaryObject(windowComponent, root)
            const popup = popupOf(win)
            verify(popup.openFor("tap"))
            const field = findChild(popup.contentItem, "scriptRepeats")
            // Text typed into the box counts even before the box loses focus.
            let edit = null
            for (let i = 0; i < field.children.length; ++i)
                if (typeof field.children[i].selectAll === "function") edit = field.children[i]
            verify(edit)
            edit.forceActiveFocus()
            edit.text = "12"
            verify(popup.save())
            compare(OperationScriptStore.load("tap").runSettings.repeats, 12)
        }

        function test_a_store_failure_is_shown() {
            const win = createTemporaryObject(windowComponent, root)
            const popup = popupOf(win)
            verify(popup.openFor("tap"))
            popup.store = { saveSettings: () => false, load: n => OperationScriptStore.load(n) }
            verify(!popup.save())
            compare(popup.errorText, "保存设置失败，请检查脚本后重试。")
        }
    }

    TestCase {
        name: "ScriptRecordingBar"
        when: windowShown

        function init() { recorder.stop() }

        function test_states_data() {
            return [
                { tag: "recording", start: () => recorder.record(), dot: "#ff525c", pause: "暂停", finish: "结束录制" },
                { tag: "recording paused", start: () => { recorder.record(); recorder.pause() }, dot: "#ffbc60",
                  pause: "继续", finish: "结束录制", label: "00:00:00" },
                { tag: "waiting", start: () => recorder.queue(root.tap, 3, 0), dot: "#8fa2b6", pause: "暂停",
                  finish: "结束播放", label: "\u2014", pauseEnabled: false },
                { tag: "playing round 1 of 3", start: () => { recorder.queue(root.tap, 3, 0); recorder.connected() },
                  dot: "#33ce97", pause: "暂停", finish: "结束播放", label: "1/3" },
                { tag: "playback paused", start: () => { recorder.queue(root.tap, 3, 0); recorder.connected(); recorder.pausePlayback() },
                  dot: "#ffbc60", pause: "继续", finish: "结束播放", label: "1/3" }
            ]
        }
        function test_states(row) {
            const bar = createTemporaryObject(barComponent, root)
            row.start()
            compare(bar.height, 30)
            compare(String(findChild(bar, "scriptBarDot").color), row.dot)
            compare(findChild(bar, "scriptBarPause").text, row.pause)
            compare(findChild(bar, "scriptBarFinish").text, row.finish)
            compare(findChild(bar, "scriptBarPause").enabled, row.pauseEnabled !== false)
            if (row.label) compare(findChild(bar, "scriptBarLabel").text, row.label)
        }

        function test_recording_time_as_hours_minutes_seconds() {
            const bar = createTemporaryObject(barComponent, root)
            compare(bar.clockText(0), "00:00:00")
            compare(bar.clockText(3725), "01:02:05")
            recorder.record()
            tryCompare(findChild(bar, "scriptBarLabel"), "text", "00:00:01", 3000)
        }

        function test_buttons_act_on_the_window() {
            const bar = createTemporaryObject(barComponent, root)
            fakePad.calls = []
            recorder.record()
            findChild(bar, "scriptBarPause").clicked()
            findChild(bar, "scriptBarFinish").clicked()
            recorder.stop()
            recorder.queue(root.tap, 3, 0)
            recorder.connected()
            findChild(bar, "scriptBarPause").clicked()
            findChild(bar, "scriptBarFinish").clicked()
            compare(fakePad.calls, ["toggleRecording", "finishRecording", "togglePlayback", "stopPlayback"])
        }
    }
}
