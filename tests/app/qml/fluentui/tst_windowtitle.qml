import QtQuick
import QtTest
import FluentUI

// The title of a window's own title bar beside the strips a window puts into the bar.
Item {
    id: root

    Component {
        id: windowComponent
        FluWindow {
            id: win
            width: 360
            height: 300
            property alias strip: strip
            Rectangle {
                id: strip
                parent: win.appBar
                anchors { right: parent.right; verticalCenter: parent.verticalCenter; rightMargin: 124 }
                width: 150
                height: 30
            }
        }
    }

    TestCase {
        name: "FluWindowTitle"
        when: windowShown

        function find(item, name) {
            if (!item) return null
            if (item.objectName === name) return item
            for (let i = 0; i < item.children.length; ++i) {
                const found = find(item.children[i], name)
                if (found) return found
            }
            return null
        }

        function test_titleEndsBeforeAStrip_data() {
            return [
                { tag: "strip shown", stripShown: true },
                { tag: "strip hidden", stripShown: false }
            ]
        }
        function test_titleEndsBeforeAStrip(row) {
            const win = createTemporaryObject(windowComponent, root,
                                              { title: "A phone with a rather long name of its own" })
            win.strip.visible = row.stripShown
            win.show()
            const title = find(win.contentItem, "windowTitleText")
            verify(title, "the window has its title")
            tryVerify(() => win.strip.x > 0 && win.appBar.width === 360, 5000, "the title bar is laid out")
            const right = title.x + Math.min(title.width, title.contentWidth)
            // without the strip, the minimise, maximise and close buttons (40 px each) end the room
            const limit = row.stripShown ? win.strip.x : win.appBar.width - 3 * 40
            verify(right <= limit, "the title runs to " + right + " px, over what starts at " + limit + " px")
            verify(title.truncated, "the long title is elided, not cut")
        }
    }
}
