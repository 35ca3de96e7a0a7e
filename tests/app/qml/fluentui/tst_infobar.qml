import QtQuick
import QtTest
import FluentUI

// Where a window's notices appear and how long they stay.
TestCase {
    name: "FluInfoBar"
    when: windowShown

    // A window like the main one (its own title bar with a banner in it) or like a phone's (the
    // framework's title bar, a tool column on the right and a strip over the top of the picture).
    Component {
        id: windowComponent
        FluWindow {
            id: w
            width: 360
            height: 420
            property bool ownTitleBar: false
            property bool stripShown: false
            readonly property alias titleBar: bar
            readonly property alias banner: banner
            readonly property alias picture: picture
            readonly property alias strip: strip
            readonly property alias tools: tools
            appBarVisible: !ownTitleBar
            infoBarBelow: [bar, strip]
            infoBarArea: ownTitleBar ? null : picture
            Rectangle {
                id: bar
                visible: w.ownTitleBar
                width: parent.width
                height: 56
                Rectangle { id: banner; x: 20; y: 12; width: parent.width - 40; height: 32; color: "black" }
            }
            Item {
                id: picture
                anchors { left: parent.left; right: tools.left; top: bar.visible ? bar.bottom : parent.top
                          bottom: parent.bottom }
                Rectangle { id: strip; visible: w.stripShown; width: parent.width; height: 25 }
            }
            Rectangle { id: tools; width: 40; anchors { right: parent.right; top: parent.top; bottom: parent.bottom } }
        }
    }

    function rect(item) { return item.mapToItem(null, 0, 0, item.width, item.height) }
    function describe(r) { return "(" + [r.x, r.y, r.width, r.height].map(v => Math.round(v)).join(", ") + ")" }
    function overlap(a, b) { return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height }

    function test_a_notice_covers_no_title_bar_banner_strip_or_tools_data() {
        return [
            { tag: "own title bar with a banner", ownTitleBar: true, stripShown: false },
            { tag: "phone window", ownTitleBar: false, stripShown: false },
            { tag: "phone window with its waiting strip", ownTitleBar: false, stripShown: true },
        ]
    }
    function test_a_notice_covers_no_title_bar_banner_strip_or_tools(data) {
        const w = createTemporaryObject(windowComponent, null, { ownTitleBar: data.ownTitleBar, stripShown: data.stripShown })
        w.show()
        tryVerify(() => w.visible)
        w.showError("魔盒设备不能和云机设备一起同步操作，请分开进行同步操作")
        let notice = null
        tryVerify(() => (notice = findChild(w.contentItem, "notice_error")) !== null && notice.height > 0, 5000,
                  "the notice is shown")
        waitForItemPolished(notice.parent)
        const shown = rect(notice)
        const covered = { "title bar": data.ownTitleBar ? w.titleBar : w.appBar, "banner": w.banner, "strip": w.strip }
        if (!data.ownTitleBar) covered.tools = w.tools
        for (const name in covered) {
            const item = covered[name]
            if (!item.visible) continue
            verify(!overlap(shown, rect(item)), "the notice " + describe(shown) + " and the " + name + " "
                   + describe(rect(item)) + " overlap")
        }
        verify(shown.width >= Math.min(notice.children[0].implicitWidth, rect(w.picture).width - 40),
               "the text keeps the width of the picture, " + describe(shown))
    }

    // A notice appears below a strip that shows while it is shown too.
    function test_notices_move_below_a_strip_that_appears() {
        const w = createTemporaryObject(windowComponent, null, { ownTitleBar: false, stripShown: false })
        w.show()
        w.showError("no more phones")
        let notice = null
        tryVerify(() => (notice = findChild(w.contentItem, "notice_error")) !== null, 5000, "the notice is shown")
        w.stripShown = true
        tryVerify(() => !overlap(rect(notice), rect(w.strip)), 5000, "the notice " + describe(rect(notice))
                  + " leaves the strip " + describe(rect(w.strip)))
    }

    // A refusal is still there to be read when the confirmation shown with it has gone, and goes by itself.
    function test_an_error_outlasts_a_confirmation() {
        const w = createTemporaryObject(windowComponent, null, { ownTitleBar: true })
        w.show()
        w.showError("至少选择2台云机")
        w.showSuccess("复制成功")
        tryVerify(() => findChild(w.contentItem, "notice_success") !== null, 5000, "the confirmation is shown")
        tryVerify(() => findChild(w.contentItem, "notice_success") === null, 5000, "the confirmation goes")
        verify(findChild(w.contentItem, "notice_error") !== null, "the error is still shown")
        tryVerify(() => findChild(w.contentItem, "notice_error") === null, 15000, "the error goes by itself")
    }
}
