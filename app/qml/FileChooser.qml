import QtQuick

// A file dialog created when first opened. A dialog whose implementation cannot be
// loaded or shown reports `failed` with a message for the user instead of being used:
// a dialog object without its implementation can take the whole program down.
QtObject {
    id: chooser
    property string title: ""
    property var nameFilters: []
    // Save one file (named `fileName` in the start folder) instead of opening files.
    property bool saving: false
    property string fileName: ""
    property string defaultSuffix: ""
    // "home" or "downloads"; the home folder when the asked one does not exist.
    property string startIn: "downloads"
    // Replaced in tests by a document that cannot load.
    property url dialogSource: Qt.resolvedUrl("FileChooserDialog.qml")
    property var dialog: null
    readonly property bool opened: dialog !== null && dialog.visible
    // The folder the last open started in.
    property url startedIn

    // The chosen files as URLs (one for a save).
    signal accepted(var files)
    signal rejected()
    signal failed(string message)

    function fail(reason) {
        console.warn("file dialog unavailable:", reason)
        failed(qsTr("无法打开文件选择窗口，请检查程序的安装是否完整"))
        return false
    }

    function create() {
        const component = Qt.createComponent(dialogSource)
        if (component.status !== Component.Ready) return fail(component.errorString())
        const made = component.createObject(chooser)
        if (!made) return fail(component.errorString())
        made.accepted.connect(() => chooser.accepted(chooser.saving ? [made.file] : Array.from(made.files)))
        made.rejected.connect(() => chooser.rejected())
        dialog = made
        return true
    }

    // True when the dialog is shown.
    function open() {
        if (!dialog && !create()) return false
        if (dialog.visible) return true
        dialog.title = title
        dialog.nameFilters = nameFilters
        dialog.saving = saving
        dialog.defaultSuffix = defaultSuffix
        dialog.startIn = startIn
        // a URL, percent-encoded; the file names put after it are the program's own
        const folder = dialog.startFolder()
        dialog.folder = folder
        startedIn = folder
        dialog.open()
        if (!dialog.visible) return fail("the dialog did not show")
        // the proposed name reaches a dialog only once it is shown
        if (saving) dialog.currentFile = folder + "/" + fileName
        return true
    }

    function close() {
        if (dialog) dialog.close()
    }
}
