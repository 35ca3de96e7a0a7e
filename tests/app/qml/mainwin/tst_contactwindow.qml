import QtQuick
import QtTest
import "../../../../app/qml"

// The support window's contact rows.
Item {
    Component {
        id: windowComponent
        ContactWindow {}
    }

    TestCase {
        name: "ContactWindow"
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

        // The online chat's sign is a picture: the fonts here have no speech-bubble glyph.
        function test_onlineChatSignIsDrawn() {
            const win = createTemporaryObject(windowComponent, null)
            win.show()
            const row = find(win.contentItem, "contact_在线客服")
            verify(row, "the window has the online chat row")
            const image = find(row, "contactImage")
            verify(image && image.visible, "the online chat row shows a picture as its sign")
            tryVerify(() => image.status === Image.Ready, 5000, "the sign " + image.source + " loads")
            verify(image.paintedWidth > 0 && image.paintedHeight > 0,
                   "the sign is drawn " + image.paintedWidth + " x " + image.paintedHeight + " px")
        }
    }
}
