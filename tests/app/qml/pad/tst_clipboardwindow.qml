import QtQuick
import QtTest
import "../../../../app/qml"
import "../../../../app/qml/ClipboardRules.js" as Rules

// The clipboard window's pasting: at once to its own phone, or line by line to the ticked phones.
Item {
    id: root
    Component { id: windowComponent; ClipboardWindow {} }

    TestCase {
        name: "ClipboardWindow"
        when: windowShown

        property var sent: []
        function make(syncing, codes) {
            sent = []
            const w = createTemporaryObject(windowComponent, root)
            w.control = { sendInputText: function () { sent.push(Array.prototype.slice.call(arguments)) } }
            w.eventSync = { isEventSync: () => syncing }
            w.devices = { checkedCount: codes.length, getCheckedPadCodeList: () => codes }
            return w
        }
        function input(w) { return findChild(w.contentItem, "clipboardInput") }

        function test_line_count() {
            const w = make(false, [])
            compare(w.lineText, "当前行数：0")
            input(w).text = "a\r\nb\rc\nd"
            compare(w.lineText, "当前行数：4")
            input(w).text = ""
            compare(w.lineText, "当前行数：1")
        }

        // The rules on the raw text, as a paste hands it over: the text area would turn every break into "\n".
        function test_line_rules_data() {
            return [
                { tag: "all three breaks", text: "a\r\nb\rc\nd", lines: ["a", "b", "c", "d"], joined: "abcd" },
                { tag: "CR LF is one break", text: "a\r\nb", lines: ["a", "b"], joined: "ab" },
                { tag: "a lone CR", text: "a\rb", lines: ["a", "b"], joined: "ab" },
                { tag: "LF CR is two", text: "a\n\rb", lines: ["a", "", "b"], joined: "ab" },
                { tag: "empty", text: "", lines: [""], joined: "" },
            ]
        }
        function test_line_rules(data) {
            compare(Rules.lines(data.text), data.lines, "the lines")
            compare(Rules.lineCount(data.text), data.lines.length, "the line count")
            compare(Rules.withoutLineBreaks(data.text), data.joined, "the text without breaks")
            compare(Rules.pairs(["P1", "P2", "P3", "P4"], data.text),
                    data.lines.slice(0, 4).map((l, i) => ["P" + (i + 1), l]), "the phone and line pairs")
        }

        // The router hands the one window to each phone window it is opened from.
        function test_reopened_from_another_phone_window_pastes_there() {
            const w = make(false, [])
            const toA = [], toB = []
            const a = { childWindows: [] }, b = { childWindows: [] }
            w.initArgument({ control: { sendInputText: t => toA.push(t) }, parentWindow: a })
            a.childWindows = [w]
            w.initArgument({ control: { sendInputText: t => toB.push(t) }, parentWindow: b })
            b.childWindows = [w]
            compare(a.childWindows.length, 0, "the first phone window lets the window go")
            input(w).text = "text"
            w.pasteAll()
            w.currentText = "saved"
            w.pasteHistory()
            compare(toA, [], "sent to the first phone")
            compare(toB, ["text", "saved"], "sent to the second phone")
        }

        function test_direct_paste_removes_line_breaks_also_during_sync() {
            const w = make(true, ["P1", "P2"])
            w.pasteAll()
            compare(sent.length, 0)
            input(w).text = "ab\ncd\r\nef"
            w.pasteAll()
            compare(sent, [["abcdef"]])
        }

        function test_in_order_without_sync_sends_the_first_line() {
            const w = make(false, [])
            input(w).text = "one\ntwo"
            w.pasteInOrder()
            compare(sent, [["one"]])
        }

        function test_five_lines_three_phones() {
            const w = make(true, ["P1", "P2", "P3"])
            compare(w.deviceCount(), 3)
            input(w).text = "l1\nl2\nl3\nl4\nl5"
            w.pasteInOrder()
            tryVerify(() => sent.length > 0 && w.queueCodes.length === 0, 5000)
            compare(sent, [["P1", "l1"], ["P2", "l2"], ["P3", "l3"]])
        }

        function test_hundred_twenty_pairs_go_out_in_ticks_of_fifty() {
            const codes = [], lines = []
            for (let i = 0; i < 120; ++i) {
                codes.push("P" + i)
                lines.push("line " + i)
            }
            const w = make(true, codes)
            const steps = []
            w.queueIndexChanged.connect(() => steps.push(w.queueIndex))
            input(w).text = lines.join("\n")
            w.pasteInOrder()
            tryVerify(() => sent.length === 120 && w.queueCodes.length === 0, 10000)
            compare(steps, [50, 100, 120, 0])
            compare(sent[119], ["P119", "line 119"])
        }

        function test_window_shows() {
            const w = make(false, [])
            w.show()
            input(w).text = "first line\nsecond line"
            tryVerify(() => w.visible && w.contentItem.width === 672)
            let saved = false
            w.contentItem.grabToImage(r => saved = r.saveToFile(artifactDir + "/clipboard-window.png"))
            tryVerify(() => saved)
            w.close()
        }

        function test_history_paste_needs_a_choice() {
            const w = make(false, [])
            w.pasteHistory()
            compare(sent.length, 0)
            w.currentText = "saved"
            w.pasteHistory()
            compare(sent, [["saved"]])
        }
    }
}
