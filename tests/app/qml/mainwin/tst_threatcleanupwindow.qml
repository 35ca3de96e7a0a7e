import QtQuick
import QtQuick.Controls
import QtTest
import "../../../../app/qml"

// The cleanup notice window over a controller the test steers: hidden while idle, the texts by
// state, the close button's calls in order, "Done" only when clean, and its height.
Item {
    id: root
    width: 100
    height: 100
    Component { id: windowComponent; ThreatCleanupWindow {} }

    TestCase {
        name: "ThreatCleanupWindow"
        when: windowShown

        function find(item, name) {
            if (!item) return null
            if (item.objectName === name) return item
            const kids = item.data !== undefined ? item.data : item.children
            for (let i = 0; kids && i < kids.length; ++i) {
                const hit = find(kids[i], name)
                if (hit) return hit
            }
            return item.contentItem && item.contentItem !== item ? find(item.contentItem, name) : null
        }
        function set(state, busy) {
            ThreatCleanup.state = state
            ThreatCleanup.busy = busy
            ThreatCleanup.stateChanged()
        }
        function make() {
            set("idle", false)
            ThreatCleanup.calls = []
            return createTemporaryObject(windowComponent, root)
        }

        function test_idle_stays_hidden() {
            const w = make()
            wait(0)
            verify(!w.visible)
            compare(ThreatCleanup.calls, [])
            compare(w.height, 322)
            compare(w.width, 440)
        }

        function test_texts_by_state_data() {
            return [
                { tag: "needs_admin", state: "needs_admin", busy: false, title: "Cleanup recommended", action: "Clean now",
                  message: "Unexpected files may affect normal operation. Cleanup is recommended.\nClick Clean now. If Windows asks for permission, choose Yes." },
                { tag: "verifying", state: "verifying", busy: true, title: "Checking cleanup results…", action: "Please wait…",
                  message: "Cleanup finished. Checking the results…" },
                { tag: "busy", state: "busy", busy: true, title: "Cleaning…", action: "Please wait…",
                  message: "Waiting for administrator approval or cleaning. You can keep using the app." },
                { tag: "clean", state: "clean", busy: false, title: "Cleanup complete", action: "Done",
                  message: "Cleanup and follow-up checks passed." },
                { tag: "error", state: "error", busy: false, title: "Cleanup not completed", action: "Try again",
                  message: "Administrator cleanup could not finish. Please retry." },
                { tag: "residual", state: "residual", busy: false, title: "Cleanup not completed", action: "Try again",
                  message: "Cleanup is not complete. Close other client instances and retry." },
            ]
        }
        function test_texts_by_state(data) {
            const w = make()
            set(data.state, data.busy)
            tryVerify(() => w.visible)
            compare(find(w.contentItem, "cleanupTitle").text, data.title)
            compare(find(w.contentItem, "cleanupMessage").text, data.message)
            const action = find(w.contentItem, "cleanupAction")
            compare(action.text, data.action)
            compare(action.enabled, !data.busy)
            verify(w.height >= 322)
            compare(w.height, 40 + Math.max(280, Math.ceil(w.notice.implicitHeight)) + 2)
            if (data.state === "needs_admin" && typeof artifactDir !== "undefined") {
                tryVerify(() => w.contentItem.width > 0 && w.contentItem.height > 0)
                let saved = false
                w.contentItem.grabToImage(r => { saved = r.saveToFile(artifactDir + "/threat-cleanup-notice.png") })
                tryVerify(() => saved)
            }
        }

        function test_close_button_dismisses_then_closes() {
            const w = make()
            set("needs_admin", false)
            tryVerify(() => w.visible)
            ThreatCleanup.calls = []
            mouseClick(find(w.contentItem, "cleanupClose"))
            // The window reports its hiding a turn later.
            tryVerify(() => ThreatCleanup.calls.length >= 3)
            verify(!w.visible)
            compare(ThreatCleanup.calls.slice(0, 3), ["dismissed close_button", "closed", "visible false"])
            // A later state shows the same window again.
            set("error", false)
            tryVerify(() => w.visible)
            tryVerify(() => ThreatCleanup.calls[ThreatCleanup.calls.length - 1] === "visible true", 3000, JSON.stringify(ThreatCleanup.calls))
        }

        function test_done_only_when_clean() {
            const w = make()
            set("clean", false)
            tryVerify(() => w.visible)
            ThreatCleanup.calls = []
            mouseClick(find(w.contentItem, "cleanupAction"))
            tryVerify(() => ThreatCleanup.calls.length >= 2)
            verify(!w.visible)
            compare(ThreatCleanup.calls.slice(0, 2), ["dismissed done", "visible false"])
            set("needs_admin", false)
            tryVerify(() => w.visible)
            ThreatCleanup.calls = []
            mouseClick(find(w.contentItem, "cleanupAction"))
            compare(ThreatCleanup.calls, ["clean"])
            verify(w.visible)
        }
    }
}
