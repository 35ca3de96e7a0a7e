import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import FluentUI
import Utils 1.0
import "."
import "ClipboardRules.js" as Rules

// Route "/clipboard": pastes texts into the phone window's phone, or line by line into
// the ticked phones of an event sync.
FluWindow {
    id: window
    width: 672
    height: 458
    minimumWidth: 672; maximumWidth: 672
    minimumHeight: 458; maximumHeight: 458
    appBarVisible: false
    infoBarBelow: [titleBar]
    launchMode: FluWindowType.SingleTask
    title: qsTr("剪贴板")

    property var control: null
    property var parentWindow: null
    property string currentText: ""
    property string lineText: qsTr("当前行数：") + "0"
    property bool showTutorial: String(SettingsHelper.get("clipTutorial", true)) !== "false"
    property var queueCodes: []
    property var queueLines: []
    property int queueIndex: 0
    readonly property int pasteBatch: 50
    // Replaced in tests.
    property var eventSync: typeof groupControl !== "undefined" ? groupControl : null
    property var devices: typeof proxyModel !== "undefined" ? proxyModel : null

    // The router re-uses this window for every phone window: each opening hands it over to
    // the phone window it was opened from, so pastes reach that phone and its closing closes it.
    onInitArgument: arg => takeOwner(arg.control || null, arg.parentWindow || null)
    function takeOwner(newControl, newParent) {
        const previous = parentWindow
        control = newControl
        parentWindow = newParent
        if (previous && previous !== newParent && previous.childWindows)
            previous.childWindows = previous.childWindows.filter(w => w !== window)
    }
    onClosing: {
        control = null
        if (parentWindow && parentWindow.childWindows)
            parentWindow.childWindows = parentWindow.childWindows.filter(w => w !== window)
    }

    function syncing() { return !!eventSync && eventSync.isEventSync() }
    function deviceCount() { return syncing() && devices ? devices.checkedCount : 1 }
    function pasteHistory() { if (currentText !== "" && control) control.sendInputText(currentText) }
    function pasteAll() {
        const text = input.text
        if (text === "" || !control) return
        control.sendInputText(Rules.withoutLineBreaks(text))
    }
    function pasteInOrder() {
        const text = input.text
        if (text === "") return
        if (!syncing()) {
            if (control) control.sendInputText(Rules.lines(text)[0])
            return
        }
        const pairs = Rules.pairs(devices ? devices.getCheckedPadCodeList() : [], text)
        if (pairs.length === 0) return
        queueCodes = pairs.map(p => p[0])
        queueLines = pairs.map(p => p[1])
        queueIndex = 0
        showLoading(qsTr("正在粘贴中..."))
        pasteTimer.start()
    }
    function pasteTick() {
        const end = Math.min(queueIndex + pasteBatch, queueCodes.length)
        for (let i = queueIndex; i < end; ++i) if (control) control.sendInputText(queueCodes[i], queueLines[i])
        queueIndex = end
        if (queueIndex >= queueCodes.length) {
            pasteTimer.stop()
            hideLoading()
            queueCodes = []
            queueLines = []
            queueIndex = 0
        }
    }
    Timer { id: pasteTimer; interval: 800; repeat: true; onTriggered: window.pasteTick() }

    Rectangle { anchors.fill: parent; color: FluTheme.surface }
    Rectangle {
        id: titleBar
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 40
        color: "#FF0B2F52"
        DragHandler { target: null; onActiveChanged: if (active) window.startSystemMove() }
        FluText { anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
                  text: qsTr("剪贴板"); color: "white"; font.pixelSize: 14 }
        FluTextButton { anchors { right: parent.right; rightMargin: 8; verticalCenter: parent.verticalCenter }
                        text: "✕"; textColor: "white"; onClicked: window.close() }
    }
    RowLayout {
        anchors { left: parent.left; right: parent.right; top: titleBar.bottom; bottom: parent.bottom; margins: 12 }
        spacing: 12
        ColumnLayout {
            Layout.preferredWidth: 306
            Layout.fillHeight: true
            ListView {
                id: history
                objectName: "clipboardHistory"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                model: typeof clipboardModel !== "undefined" ? clipboardModel : null
                delegate: Rectangle {
                    width: history.width
                    height: 38
                    color: window.currentText !== "" && window.currentText === model.content ? "#e8f2ff" : "transparent"
                    RowLayout {
                        anchors.fill: parent; anchors.leftMargin: 6; anchors.rightMargin: 6
                        FluRadioButton { checked: window.currentText !== "" && window.currentText === model.content
                                         onClicked: window.currentText = model.content }
                        FluText { Layout.fillWidth: true; text: model.content; elide: Text.ElideRight; maximumLineCount: 1 }
                        FluTextButton { visible: !model.isLock; text: "🗑"; onClicked: {
                            if (window.currentText === model.content) window.currentText = ""
                            clipboardModel.removeItem(index)
                        } }
                        FluTextButton { text: model.isLock ? "🔒" : "🔓"; onClicked: model.isLock = !model.isLock }
                    }
                    MouseArea { anchors.fill: parent; z: -1; onClicked: window.currentText = model.content }
                }
            }
            FluFilledButton { objectName: "pasteHistory"; Layout.fillWidth: true; text: qsTr("粘贴到云机中")
                              onClicked: window.pasteHistory() }
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            RowLayout {
                visible: window.showTutorial
                FluText { text: qsTr("粘贴规则 以换行符作为分隔"); Layout.fillWidth: true }
                FluTextButton { text: "✕"; onClicked: {
                    SettingsHelper.save("clipTutorial", "false")
                    window.showTutorial = false
                } }
            }
            ScrollView {
                Layout.fillWidth: true
                Layout.fillHeight: true
                TextArea {
                    id: input
                    objectName: "clipboardInput"
                    wrapMode: TextEdit.Wrap
                    onTextChanged: window.lineText = qsTr("当前行数：") + Rules.lineCount(text)
                }
            }
            RowLayout {
                FluText { objectName: "lineCount"; text: window.lineText; Layout.fillWidth: true }
                FluText { text: qsTr("设备数量：") + window.deviceCount() }
            }
            RowLayout {
                Item { Layout.fillWidth: true }
                FluButton { objectName: "pasteAll"; text: qsTr("直接粘贴"); onClicked: window.pasteAll() }
                FluFilledButton { objectName: "pasteInOrder"; text: qsTr("按顺序依次粘贴"); onClicked: window.pasteInOrder() }
            }
        }
    }
}
