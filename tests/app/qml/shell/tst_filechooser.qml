import QtQuick
import QtTest
import "../../../../app/qml"

// A file dialog that cannot be loaded or shown reports it and is never used. This test program has no
// Qt Widgets application, so the desktop-less dialog cannot show here: the real one fails too.
TestCase {
    name: "FileChooser"

    Component {
        id: chooserComponent
        FileChooser {
            property var failures: []
            property int answers: 0
            title: "选择上传文件"
            onFailed: message => failures.push(message)
            onAccepted: answers++
            onRejected: answers++
        }
    }

    function test_aDialogThatCannotLoadOrShowFails_data() {
        return [
            { tag: "its document cannot load", source: Qt.resolvedUrl("BrokenFileDialog.qml"), made: false },
            { tag: "it cannot show", source: "", made: true },
            { tag: "a save dialog that cannot show", source: "", made: true, saving: true },
        ]
    }
    function test_aDialogThatCannotLoadOrShowFails(row) {
        const chooser = createTemporaryObject(chooserComponent, this, row.saving ? { saving: true, fileName: "a.xlsx" } : {})
        if (row.source !== "") chooser.dialogSource = row.source
        ignoreWarning(/^file dialog unavailable:/)
        verify(!chooser.open(), "open() reported a shown dialog")
        compare(chooser.failures, ["无法打开文件选择窗口，请检查程序的安装是否完整"])
        verify(!chooser.opened)
        compare(chooser.dialog !== null, row.made, "a dialog object was " + (row.made ? "not " : "") + "kept")
        // Asked again, it fails again the same way.
        ignoreWarning(/^file dialog unavailable:/)
        verify(!chooser.open())
        compare(chooser.failures.length, 2)
        compare(chooser.answers, 0)
    }
}
