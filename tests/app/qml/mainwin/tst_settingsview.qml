import QtQuick
import QtTest
import "../../../../app/qml"

// The settings page's rows against an in-memory settings store.
Item {
    width: 1200
    height: 800

    Component {
        id: viewComponent
        SettingsView { width: 1100; height: 760 }
    }

    TestCase {
        name: "SettingsView"
        when: windowShown

        function find(item, name) {
            if (item.objectName === name) return item
            for (let i = 0; i < item.children.length; ++i) {
                const found = find(item.children[i], name)
                if (found) return found
            }
            return null
        }

        // The download row shows only with an address to draw as a QR code.
        function test_androidDownloadRow_data() {
            return [
                { tag: "no address yet", url: "", shown: false },
                { tag: "an address", url: "https://download.example/app.apk", shown: true }
            ]
        }
        function test_androidDownloadRow(row) {
            const view = createTemporaryObject(viewComponent, parent, { androidDownloadUrl: row.url })
            verify(view, "the settings page loads")
            const line = find(view, "androidDownloadRow")
            verify(line, "the page has the download row")
            compare(line.visible, row.shown, "with the address \"" + row.url + "\" the row is "
                    + (line.visible ? "" : "not ") + "shown (" + line.height + " px high)")
        }
    }
}
