import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Window
import FluentUI
import Utils 1.0
import "."

// The script manager of one phone window: records, lists, runs, configures,
// renames and deletes the operation scripts. Created once and shown again.
Window {
    id: win

    required property var pad
    property var store: OperationScriptStore
    property string highlightedName: ""
    property string message: ""
    property int sortIndex: 0
    property string renameText: ""
    property var now: function () { return new Date() }

    readonly property var script: pad ? pad.operationScript : null
    readonly property int state: script ? script.state : 0
    readonly property var entries: sortIndex === 1 ? store.entries.slice().reverse() : store.entries

    title: qsTr("操作脚本") + " · " + (pad ? pad.title : "")
    width: 620
    height: 540
    minimumWidth: 530
    minimumHeight: 380
    color: "white"
    flags: Qt.Window | Qt.FramelessWindowHint


    function showDialog(title, text, buttons) {
        dialog.title = title
        dialog.message = text
        dialog.buttonFlags = 0
        dialog.onNegativeClickListener = null
        dialog.onPositiveClickListener = null
        dialog.onNeutralClickListener = null
        if (buttons.negative) {
            dialog.negativeText = buttons.negative.text
            dialog.onNegativeClickListener = buttons.negative.run || null
            dialog.buttonFlags |= FluContentDialogType.NegativeButton
        }
        if (buttons.positive) {
            dialog.positiveText = buttons.positive.text
            dialog.onPositiveClickListener = buttons.positive.run || null
            dialog.buttonFlags |= FluContentDialogType.PositiveButton
        }
        if (buttons.neutral) {
            dialog.neutralText = buttons.neutral.text
            dialog.onNeutralClickListener = buttons.neutral.run || null
            dialog.buttonFlags |= FluContentDialogType.NeutralButton
        }
        dialog.open()
    }

    function startRecording() {
        message = ""
        pad.toggleRecording()
    }

    function saveDraft() {
        const document = script.snapshot()
        if (!document.events || document.events.length === 0) {
            script.stop()
            message = qsTr("本次没有录到操作。")
            return false
        }
        const base = qsTr("操作录制 %1").arg(Qt.formatDateTime(now(), "yyyy-MM-dd HH-mm-ss"))
        const taken = store.entries.map(e => String(e.name))
        let name = base
        for (let n = 2; taken.indexOf(name) >= 0; ++n) name = base + " (" + n + ")"
        if (!store.save(name, document)) {
            message = qsTr("录制保存失败，可重试保存。")
            return false
        }
        script.stop()
        highlightedName = name
        message = qsTr("已保存 %1。").arg(name)
        Qt.callLater(() => {
            const at = entries.findIndex(e => String(e.name) === name)
            if (at >= 0) list.positionViewAtIndex(at, ListView.Contain)
        })
        return true
    }

    function discardDraft() {
        showDialog("", qsTr("放弃本次录制？"), {
            negative: { text: qsTr("取消") },
            positive: { text: qsTr("放弃"), run: () => { dialog.close(); script.stop(); win.message = "" } }
        })
    }

    function stopPlayback() {
        pad.stopPlayback()
        message = qsTr("回放已停止。")
    }

    function playedHere(name) { return pad.scriptPlayback && pad.playbackScriptName === name }

    function runText(name) {
        if (!playedHere(name)) return qsTr("执行")
        return state === 4 ? qsTr("暂停") : state === 3 ? qsTr("等待连接") : qsTr("继续")
    }
    function runEnabled(name) { return state === 0 || (playedHere(name) && state !== 3) }

    function loadEvents(name) {
        const document = store.load(name)
        if (!document.events || document.events.length === 0) {
            message = qsTr("无法读取所选脚本。")
            return null
        }
        return document
    }

    function runScript(name) {
        if (playedHere(name)) return pad.togglePlayback()
        const document = loadEvents(name)
        if (!document) return
        if (pad.queueScript(document, undefined, undefined, name)) {
            highlightedName = name
            message = qsTr("已在当前云机开始执行。")
        } else {
            message = qsTr("无法开始，请检查连接或先停止当前录制或回放。")
        }
    }

    function showSettings(name) {
        settingsPopup.width = Math.min(win.width - 24, 520)
        settingsPopup.height = Math.min(win.height - 64, 450)
        settingsPopup.openFor(name)
    }

    function showDetails(name) {
        const document = loadEvents(name)
        if (!document) return
        showDialog(name, qsTr("时长 %1 秒　·　操作事件 %2 个").arg((Number(document.durationMs) / 1000).toFixed(1))
                   .arg(document.events.length), { neutral: { text: qsTr("关闭") } })
    }

    function showRename(name) {
        renameDialog.oldName = name
        renameText = name
        renameDialog.open()
    }

    function rename(name, newName) {
        const trimmed = String(newName).trim()
        if (!store.renameScript(name, trimmed)) {
            message = qsTr("重命名失败，请检查名称是否有效或已被使用。")
            return false
        }
        if (pad.playbackScriptName === name) pad.playbackScriptName = trimmed
        highlightedName = trimmed
        message = ""
        return true
    }

    function askRemove(name) {
        showDialog(qsTr("删除脚本"), qsTr("删除「%1」？").arg(name), {
            negative: { text: qsTr("取消") },
            positive: { text: qsTr("删除"), run: () => {
                dialog.close()
                win.message = win.store.removeScript(name) ? "" : qsTr("删除脚本失败。")
            } }
        })
    }

    // ---- Title bar ----
    Rectangle {
        id: titleBar
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 40
        color: "#0B2F52"
        DragHandler { target: null; onActiveChanged: if (active) win.startSystemMove() }
        FluText {
            anchors { left: parent.left; leftMargin: 12; right: titleButtons.left; verticalCenter: parent.verticalCenter }
            text: win.title
            color: "white"
            elide: Text.ElideRight
        }
        Row {
            id: titleButtons
            anchors { right: parent.right; verticalCenter: parent.verticalCenter }
            FluIconButton { width: 40; height: 40; iconText: "\u2013"; iconColor: "white"; onClicked: win.showMinimized() }
            FluIconButton { objectName: "scriptWindowClose"; width: 40; height: 40; iconText: "\u2715"; iconColor: "white"; onClicked: win.close() }
        }
    }

    ColumnLayout {
        anchors { left: parent.left; right: parent.right; top: titleBar.bottom; bottom: parent.bottom; margins: 12 }
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            FluFilledButton {
                objectName: "scriptStartRecording"
                visible: win.state !== 2
                enabled: win.pad.scriptReady && !win.pad.interruptsGroupInput() && win.state === 0
                text: qsTr("开始录制")
                onClicked: win.startRecording()
            }
            FluFilledButton {
                objectName: "scriptRetrySave"
                visible: win.state === 2
                text: qsTr("重试保存")
                onClicked: win.saveDraft()
            }
            FluButton {
                objectName: "scriptDiscard"
                visible: win.state === 2
                text: qsTr("放弃")
                onClicked: win.discardDraft()
            }
            FluButton {
                objectName: "scriptStopPlayback"
                visible: win.pad.scriptPlayback
                text: qsTr("停止回放")
                onClicked: win.stopPlayback()
            }
            Item { Layout.fillWidth: true }
            FluComboBox {
                objectName: "scriptSort"
                model: [qsTr("按时间近到远"), qsTr("按时间远到近")]
                currentIndex: win.sortIndex
                onActivated: index => win.sortIndex = index
            }
        }

        // Header row.
        RowLayout {
            Layout.fillWidth: true
            FluText { Layout.fillWidth: true; text: qsTr("名称"); font.bold: true }
            FluText { Layout.preferredWidth: 134; text: qsTr("录制时间"); font.bold: true }
            FluText { Layout.preferredWidth: 148; text: qsTr("操作"); font.bold: true }
        }

        ListView {
            id: list
            objectName: "scriptList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: win.entries
            delegate: Rectangle {
                id: row
                required property var modelData
                required property int index
                readonly property string name: String(modelData.name)
                objectName: "scriptRow_" + index
                width: list.width
                height: 44
                color: name === win.highlightedName ? Qt.rgba(FluTheme.primaryColor.r, FluTheme.primaryColor.g,
                                                              FluTheme.primaryColor.b, 0.14) : "transparent"
                RowLayout {
                    anchors.fill: parent
                    spacing: 4
                    FluText {
                        Layout.fillWidth: true
                        text: row.name
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                    }
                    FluText {
                        Layout.preferredWidth: 134
                        text: Qt.formatDateTime(row.modelData.recordedAt, "yyyy-MM-dd HH:mm")
                        color: "#666"
                    }
                    Flow {
                        Layout.preferredWidth: 148
                        spacing: 0
                        FluTextButton {
                            objectName: "scriptRun"
                            text: (win.playedHere(row.name) && win.state === 4 ? "\u23F8 " : "") + win.runText(row.name)
                            enabled: win.runEnabled(row.name)
                            onClicked: win.runScript(row.name)
                        }
                        FluTextButton { objectName: "scriptSettings"; text: qsTr("运行设置"); onClicked: win.showSettings(row.name) }
                        FluTextButton { objectName: "scriptDetails"; text: qsTr("详情"); onClicked: win.showDetails(row.name) }
                        FluTextButton { objectName: "scriptRename"; text: qsTr("重命名"); onClicked: win.showRename(row.name) }
                        FluTextButton {
                            objectName: "scriptRemove"
                            text: qsTr("删除")
                            enabled: !win.playedHere(row.name)
                            onClicked: win.askRemove(row.name)
                        }
                    }
                }
            }
            FluText {
                anchors.centerIn: parent
                visible: list.count === 0
                text: qsTr("暂无脚本")
                color: "#999"
            }
        }

        FluText {
            objectName: "scriptMessage"
            Layout.fillWidth: true
            visible: win.message !== ""
            text: win.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }
    }

    GenericDialog { id: dialog; objectName: "scriptDialog"; parent: win.contentItem }

    GenericDialog {
        id: renameDialog
        objectName: "scriptRenameDialog"
        property string oldName: ""
        parent: win.contentItem
        title: qsTr("重命名")
        negativeText: qsTr("取消")
        positiveText: qsTr("确定")
        onPositiveClickListener: () => { renameDialog.close(); win.rename(renameDialog.oldName, win.renameText) }
        contentDelegate: Component {
            FluTextBox {
                objectName: "scriptRenameField"
                text: win.renameText
                maximumLength: 80
                onTextChanged: win.renameText = text
                Component.onCompleted: { forceActiveFocus(); selectAll() }
            }
        }
    }

    OperationScriptSettings {
        id: settingsPopup
        objectName: "scriptSettingsPopup"
        parent: win.contentItem
        store: win.store
        onSaved: win.message = qsTr("运行设置已保存，下次执行该脚本时生效。")
    }
}
