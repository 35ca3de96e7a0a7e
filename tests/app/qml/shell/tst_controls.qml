import QtQuick
import QtTest
import "../../../../app/qml"

Item {
    width: 800
    height: 600

    Component { id: dialogComponent; GenericDialog { title: "T"; message: "M" } }
    Component { id: spinComponent; FluentChevronSpinBox {} }
    Component { id: languageComponent; MultiLanguage {} }

    TestCase {
        name: "SharedControls"
        when: windowShown

        SignalSpy { id: positive; signalName: "positiveClicked" }

        function test_dialogListenerKeepsItOpen() {
            const d = createTemporaryObject(dialogComponent, parent)
            let called = 0
            d.onPositiveClickListener = function () { called++ }
            positive.target = d
            d.open()
            tryCompare(d, "opened", true)
            mouseClick(findChild(d.contentItem, "positiveButton"))
            compare(called, 1)
            compare(positive.count, 0)
            verify(d.visible)
        }

        function test_dialogWithoutListenerCloses() {
            const d = createTemporaryObject(dialogComponent, parent)
            positive.target = d
            positive.clear()
            d.open()
            tryCompare(d, "opened", true)
            mouseClick(findChild(d.contentItem, "positiveButton"))
            compare(positive.count, 1)
            tryCompare(d, "visible", false)
        }

        function test_spinBox_data() {
            return [
                { tag: "reversed bounds", from: 10, to: 1, typed: "15", value: 10 },
                { tag: "letters keep old", from: 0, to: 100, typed: "abc", value: 5 },
                { tag: "clamped low", from: 3, to: 9, typed: "-4", value: 3 },
                { tag: "plain", from: 0, to: 100, typed: "42", value: 42 }
            ]
        }
        function test_spinBox(row) {
            const s = createTemporaryObject(spinComponent, parent, { from: row.from, to: row.to, value: 5 })
            const field = findChild(s, "field")
            field.text = row.typed
            s.commitInput()
            compare(s.value, row.value)
            compare(field.text, String(row.value))
        }

        function test_spinBoxChevronsStopAtBounds() {
            const s = createTemporaryObject(spinComponent, parent, { from: 1, to: 10, value: 10 })
            verify(!findChild(s, "up").enabled)
            mouseClick(findChild(s, "down"))
            compare(s.value, 9)
            s.disabled = true
            s.setValue(3)
            compare(s.value, 9)
        }

        SignalSpy { id: chosen; signalName: "menuSelected" }
        function test_languagePicker() {
            const m = createTemporaryObject(languageComponent, parent, { languageId: "en" })
            compare(m.currentIndex, 2)
            compare(m.languages.length, 21)
            chosen.target = m
            m.choose(2)
            compare(chosen.count, 0)
            m.choose(6)
            compare(chosen.count, 1)
            compare(chosen.signalArguments[0][0], "vi")
        }

        // Each language is named the way its speakers name the language itself.
        function test_languageNames_data() {
            return [
                { tag: "ko", name: "한국어" },
                { tag: "th", name: "ไทย" },
                { tag: "ja", name: "日本語" },
                { tag: "vi", name: "Tiếng Việt" }
            ]
        }
        function test_languageNames(row) {
            const m = createTemporaryObject(languageComponent, parent)
            const entry = m.languages[m.indexOf(row.tag)]
            compare(entry.code, row.tag, "the table has an entry for " + row.tag)
            compare(entry.name, row.name, "the menu names " + row.tag + " as \"" + entry.name + "\"")
        }
    }
}
