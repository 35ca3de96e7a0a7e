import QtQuick
import QtTest
import Utils 1.0
import "../../../../app/qml"

// The phone window's script functions around a real recorder: when recording
// and playback may run, and where replayed input goes.
Item {
    id: root
    property var sent: []
    property var hostCalls: []

    QtObject {
        id: fakeClient
        function sendTouchEvent(a, x, y, w, h) { root.sent.push("touch " + [a, x, y, w, h].join(" ")) }
        function sendKeyCode(code) { root.sent.push("key " + code) }
        function sendSwipe(a, x, y, w, h, d) { root.sent.push("swipe " + [x, y, w, h, d].join(" ")) }
    }
    QtObject {
        id: fakeHost
        function note(c) { root.hostCalls.push(c) }
        function openScriptManager() { note("open") }
        function hideScriptManager() { note("hide") }
        function saveScriptDraft() { note("save") }
        function raise() { note("raise") }
        function requestActivate() { note("activate") }
        function showError(t) { note("error " + t) }
    }
    QtObject {
        id: fakeGroup
        property bool eventSync: false
        property string master: ""
        function isEventSyncMaster(code) { return code === master }
    }

    OperationScript { id: recorder }

    PadScripts {
        id: scripts
        host: fakeHost
        recorder: recorder
        client: fakeClient
        padCode: "AC001"
        group: fakeGroup
    }

    TestCase {
        name: "PadScripts"
        when: windowShown

        // Down at 0, a move at 10, up at 20 ms; a back key at 25; 30 ms long.
        readonly property var tap: ({ version: 1, durationMs: 30, events: [
            { type: "touch", action: 0, x: 10, y: 20, width: 100, height: 200, ms: 0 },
            { type: "touch", action: 2, x: 11, y: 21, width: 100, height: 200, ms: 10 },
            { type: "touch", action: 1, x: 11, y: 21, width: 100, height: 200, ms: 20 },
            { type: "key", code: 4, ms: 25 }] })
        readonly property var hold: ({ version: 1, durationMs: 60000, events: [
            { type: "touch", action: 0, x: 5, y: 6, width: 100, height: 200, ms: 0 },
            { type: "touch", action: 1, x: 5, y: 6, width: 100, height: 200, ms: 60000 }] })

        function ready(on) {
            scripts.isConnect = on
            scripts.firstFrameReported = on
        }

        function init() {
            recorder.stop()
            root.sent = []
            root.hostCalls = []
            scripts.client = fakeClient
            scripts.isIdle = false
            scripts.isDestroying = false
            fakeGroup.eventSync = false
            fakeGroup.master = ""
            ready(true)
        }

        function test_ready_needs_connection_first_frame_client_and_no_standby_data() {
            return [
                { tag: "all there", connect: true, frame: true, idle: false, client: true, ready: true },
                { tag: "no first frame", connect: true, frame: false, idle: false, client: true, ready: false },
                { tag: "not connected", connect: false, frame: true, idle: false, client: true, ready: false },
                { tag: "standby", connect: true, frame: true, idle: true, client: true, ready: false },
                { tag: "no client", connect: true, frame: true, idle: false, client: false, ready: false }
            ]
        }
        function test_ready_needs_connection_first_frame_client_and_no_standby(row) {
            scripts.isConnect = row.connect
            scripts.firstFrameReported = row.frame
            scripts.isIdle = row.idle
            scripts.client = row.client ? fakeClient : null
            compare(scripts.scriptReady, row.ready)
        }

        function test_recording_starts_pauses_and_finishes() {
            scripts.toggleRecording()
            compare(recorder.state, OperationScript.Recording)
            compare(root.hostCalls, ["hide", "raise", "activate"])
            verify(scripts.scriptBusy && scripts.recordingDraft && !scripts.scriptPlayback)
            scripts.toggleRecording()
            compare(recorder.state, OperationScript.Paused)
            // With a draft the tool opens nothing: the bar's finish button does.
            scripts.showScripts()
            compare(root.hostCalls.length, 3)
            scripts.finishRecording()
            compare(root.hostCalls.slice(3), ["open", "save"])
        }

        function test_recording_is_refused_data() {
            return [
                { tag: "phone not ready", setup: () => ready(false) },
                { tag: "event-sync master", setup: () => { fakeGroup.eventSync = true; fakeGroup.master = "AC001" } },
                { tag: "playing", setup: () => recorder.queue(tap, 1, 0) }
            ]
        }
        function test_recording_is_refused(row) {
            row.setup()
            const before = recorder.state
            scripts.toggleRecording()
            compare(recorder.state, before)
            compare(root.hostCalls.indexOf("hide"), -1)
        }

        function test_a_queued_script_waits_for_the_phone_and_replays_in_order() {
            ready(false)
            verify(scripts.queueScript(tap, 1, 0, "tap"))
            compare(recorder.state, OperationScript.Waiting)
            compare(scripts.playbackScriptName, "tap")
            ready(true)
            compare(recorder.state, OperationScript.Playing)
            tryCompare(recorder, "state", OperationScript.Idle)
            compare(root.sent, ["touch 0 10 20 100 200", "touch 2 11 21 100 200", "touch 1 11 21 100 200", "key 4"])
            compare(scripts.playbackScriptName, "")
        }

        function test_queueing_is_refused_data() {
            return [
                { tag: "standby", setup: () => scripts.isIdle = true },
                { tag: "closing", setup: () => scripts.isDestroying = true },
                { tag: "event-sync master", setup: () => { fakeGroup.eventSync = true; fakeGroup.master = "AC001" } },
                { tag: "recording", setup: () => recorder.record() },
                { tag: "invalid script", setup: () => {}, script: { version: 1, durationMs: 10, events: [] } }
            ]
        }
        function test_queueing_is_refused(row) {
            row.setup()
            verify(!scripts.queueScript(row.script || tap, 1, 0, "tap"))
            compare(scripts.playbackScriptName, "")
            compare(root.sent, [])
        }

        function test_stored_run_settings_apply_without_repeats() {
            const configured = Object.assign({}, tap, { runSettings: { mode: "count", repeats: 2, durationSeconds: 60,
                                                                       intervalSeconds: 0, speed: 5, jitter: false } })
            verify(scripts.queueScript(configured, undefined, undefined, "twice"))
            compare(recorder.totalRounds, 2)
            tryCompare(recorder, "state", OperationScript.Idle)
            compare(root.sent.filter(s => s.startsWith("touch 0")).length, 2)
        }

        function test_losing_the_phone_stops_playback_and_lifts_the_finger() {
            verify(scripts.queueScript(hold, 1, 0, "hold"))
            tryCompare(root, "sent", ["touch 0 5 6 100 200"])
            ready(false)
            compare(recorder.state, OperationScript.Idle)
            compare(root.sent, ["touch 0 5 6 100 200", "touch 1 5 6 100 200"])
        }

        function test_losing_the_phone_pauses_a_recording() {
            scripts.toggleRecording()
            recorder.touch(0, 1, 2, 100, 200)
            ready(false)
            compare(recorder.state, OperationScript.Paused)
            compare(recorder.snapshot().events.length, 2)
        }

        function test_replay_without_a_client_stops() {
            verify(scripts.queueScript(hold, 1, 0, "hold"))
            tryCompare(root, "sent", ["touch 0 5 6 100 200"])
            // The client goes: the playback stops and its finger's up finds nobody to send to.
            scripts.client = null
            compare(recorder.state, OperationScript.Idle)
            compare(root.sent, ["touch 0 5 6 100 200"])
        }

        function test_replay_as_event_sync_master_stops() {
            verify(scripts.queueScript(tap, 1, 0, "tap"))
            fakeGroup.eventSync = true
            fakeGroup.master = "AC001"
            tryCompare(recorder, "state", OperationScript.Idle)
            compare(root.sent, [])
        }

        function test_pause_and_resume() {
            verify(scripts.queueScript(hold, 1, 0, "hold"))
            tryCompare(root, "sent", ["touch 0 5 6 100 200"])
            scripts.togglePlayback()
            compare(recorder.state, OperationScript.PlaybackPaused)
            // Not while the window is the event-sync master.
            fakeGroup.eventSync = true
            fakeGroup.master = "AC001"
            scripts.togglePlayback()
            compare(recorder.state, OperationScript.PlaybackPaused)
            fakeGroup.eventSync = false
            scripts.togglePlayback()
            compare(recorder.state, OperationScript.Playing)
            compare(root.sent, ["touch 0 5 6 100 200", "touch 1 5 6 100 200", "touch 0 5 6 100 200"])
            scripts.stopPlayback()
            compare(recorder.state, OperationScript.Idle)
            compare(root.sent.length, 4)
        }

        function test_interrupt_data() {
            return [
                { tag: "recording pauses", start: () => recorder.record(), state: OperationScript.Paused },
                { tag: "waiting stops", start: () => { ready(false); scripts.queueScript(tap, 1, 0, "t") }, state: OperationScript.Idle },
                { tag: "playing stops", start: () => scripts.queueScript(hold, 1, 0, "h"), state: OperationScript.Idle }
            ]
        }
        function test_interrupt(row) {
            row.start()
            scripts.interruptScript()
            compare(recorder.state, row.state)
        }

        function test_becoming_the_event_sync_master_interrupts(row) {
            row.start()
            fakeGroup.master = "AC001"
            fakeGroup.eventSync = true
            compare(recorder.state, row.state)
        }
        function test_becoming_the_event_sync_master_interrupts_data() { return test_interrupt_data() }
    }
}
