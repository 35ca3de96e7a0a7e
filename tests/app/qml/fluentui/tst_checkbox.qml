import QtQuick
import QtTest
import FluentUI

// The mark of a check box: there while ticked, empty otherwise.
TestCase {
    name: "FluCheckBox"
    when: windowShown

    Component {
        id: boxComponent
        FluCheckBox { text: "Phone 1" }
    }

    function test_markFollowsTheTick_data() {
        return [{ tag: "unticked", checked: false, mark: "" }, { tag: "ticked", checked: true, mark: "\u2713" }]
    }
    function test_markFollowsTheTick(data) {
        const box = createTemporaryObject(boxComponent, this, { checked: data.checked })
        const mark = box.indicator.children[0]
        compare(mark.text, data.mark, "the mark")
        box.checked = !data.checked
        compare(mark.text, data.checked ? "" : "\u2713", "the mark after the tick changed")
    }
}
