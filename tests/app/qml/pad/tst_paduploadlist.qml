import QtQuick
import QtTest
import "../../../../app/qml"

// The phone window's upload rows over a fake queue whose items change as the pipeline would change them.
Item {
    id: root
    width: 400
    height: 400

    Component { id: listComponent; PadUploadList {} }
    Component {
        id: itemComponent
        QtObject {
            property string fileName: ""
            property int status: 0
            property int progress: 0
            property string errorMessage: ""
        }
    }
    Component {
        id: modelComponent
        QtObject {
            property var rows: []
            function rowCount() { return rows.length }
            function getItem(row) { return rows[row] || null }
        }
    }

    TestCase {
        name: "PadUploadList"
        when: windowShown

        function rowText(list, index) {
            const row = findChild(list, "padUpload_" + index)
            verify(row, "upload row " + index + " is shown")
            return findChild(row, "padUploadText").text
        }

        function makeQueue(names) {
            const model = createTemporaryObject(modelComponent, root)
            model.rows = names.map(n => createTemporaryObject(itemComponent, root, { fileName: n }))
            return model
        }

        function test_rows_follow_each_stage_of_their_items() {
            const model = makeQueue(["other.bin", "big.bin"])
            const list = createTemporaryObject(listComponent, root)
            verify(!list.visible, "the list is hidden while this window has no upload")
            list.takeRows(model, 1, 2)
            verify(list.visible, "the list shows once the window added a file")
            const item = model.rows[1]
            compare(rowText(list, 0), "big.bin\nWaiting")
            verify(!findChild(list, "padUpload_1"), "a row another window added is not listed")
            item.status = 1
            compare(rowText(list, 0), "big.bin\nCalculating MD5...")
            item.status = 3
            item.progress = 40
            compare(rowText(list, 0), "big.bin\nUploading... 40%")
            item.progress = 100
            compare(rowText(list, 0), "big.bin\nUploading... 100%")
            verify(!findChild(findChild(list, "padUpload_0"), "padUploadDismiss").visible,
                   "a running upload cannot be dismissed")
            item.status = 6
            compare(rowText(list, 0), "big.bin\nFast Uploaded")
        }

        function test_a_failure_says_which_step_and_can_be_dismissed() {
            const model = makeQueue(["a.apk"])
            const list = createTemporaryObject(listComponent, root)
            list.takeRows(model, 0, 1)
            model.rows[0].errorMessage = "init Error: no space"
            model.rows[0].status = 7
            compare(rowText(list, 0), "a.apk\nFailed\ninit Error: no space")
            const dismiss = findChild(findChild(list, "padUpload_0"), "padUploadDismiss")
            verify(dismiss.visible, "a failed upload offers its dismiss button")
            mouseClick(dismiss)
            compare(list.items.length, 0)
            verify(!list.visible, "the list hides once its last row was dismissed")
        }

        function test_a_model_without_items_adds_nothing() {
            const list = createTemporaryObject(listComponent, root)
            list.takeRows(null, 0, 3)
            list.takeRows(makeQueue([]), 0, 2)
            compare(list.items.length, 0)
        }
    }
}
