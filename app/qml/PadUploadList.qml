import QtQuick
import QtQuick.Controls

// The files this phone window handed to the upload manager, each with its stage, progress and failure;
// the queue's items announce their own changes, so the rows bind to the items and not to the model.
Column {
    id: list
    property var items: []
    spacing: 4
    width: 260
    visible: items.length > 0

    readonly property int uploading: 3
    readonly property int success: 5
    readonly property int fastUploaded: 6
    readonly property int failed: 7

    // Rows [first, last) of the queue model were just added by this window.
    function takeRows(model, first, last) {
        if (!model || typeof model.getItem !== "function") return
        const added = []
        for (let row = first; row < last; ++row) {
            const item = model.getItem(row)
            if (item) added.push(item)
        }
        if (added.length > 0) items = items.concat(added)
    }

    function finished(status) { return status === success || status === fastUploaded || status === failed }

    function dismiss(item) { items = items.filter(i => i !== item) }

    function statusLabel(status) {
        switch (status) {
        case 0: return qsTr("Waiting")
        case 1: return qsTr("Calculating MD5...")
        case 2: return qsTr("Checking file...")
        case 3: return qsTr("Uploading...")
        case 4: return qsTr("Finalizing...")
        case 5: return qsTr("Success")
        case 6: return qsTr("Fast Uploaded")
        case 7: return qsTr("Failed")
        case 8: return qsTr("Canceled")
        default: return qsTr("Unknown")
        }
    }

    Repeater {
        model: list.items
        delegate: Rectangle {
            id: row
            required property var modelData
            required property int index
            readonly property int status: modelData ? modelData.status : -1
            objectName: "padUpload_" + index
            width: list.width
            height: rowText.implicitHeight + (bar.visible ? bar.height + 4 : 0) + 12
            radius: 6
            color: Qt.rgba(0, 0, 0, 0.7)

            Text {
                id: rowText
                objectName: "padUploadText"
                anchors { left: parent.left; right: closeButton.left; top: parent.top; margins: 6 }
                color: row.status === list.failed ? "#ff8a80" : "white"
                font.pixelSize: 12
                wrapMode: Text.Wrap
                text: !row.modelData ? ""
                    : row.modelData.fileName + "\n" + list.statusLabel(row.status)
                      + (row.status === list.uploading ? " " + row.modelData.progress + "%" : "")
                      + (row.status === list.failed && row.modelData.errorMessage ? "\n" + row.modelData.errorMessage : "")
            }
            ProgressBar {
                id: bar
                anchors { left: parent.left; right: parent.right; bottom: parent.bottom; margins: 6 }
                visible: row.status === list.uploading
                from: 0; to: 100
                value: row.modelData ? row.modelData.progress : 0
            }
            Text {
                id: closeButton
                objectName: "padUploadDismiss"
                anchors { right: parent.right; top: parent.top; margins: 6 }
                visible: list.finished(row.status)
                text: "×"
                color: "white"
                font.pixelSize: 14
                MouseArea { anchors.fill: parent; anchors.margins: -4; onClicked: list.dismiss(row.modelData) }
            }
        }
    }
}
