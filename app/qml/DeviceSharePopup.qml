import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import FluentUI
import Utils 1.0
import "."

// Shares the live device through a link that ends at a chosen time, at the latest when the device expires.
FluPopup {
    id: popup
    objectName: "deviceSharePopup"
    property var device: null
    property real clock: Date.now()
    property real selectedExpiry: 0
    property int selectedHours: 1
    property string openedKey: ""
    readonly property alias shareState: shareState
    readonly property var fact: shareState.current
    readonly property real serverNow: clock + shareState.serverOffset
    readonly property bool shared: isShared(fact, serverNow)
    readonly property bool canCreate: creatable(fact, serverNow)
    readonly property bool working: shareState.busy || shareState.pending !== null
    readonly property var presets: [
        { hours: 1, label: qsTr("1 hour") }, { hours: 3, label: qsTr("3 hours") }, { hours: 12, label: qsTr("12 hours") },
        { hours: 24, label: qsTr("1 day") }, { hours: 72, label: qsTr("3 days") },
        { hours: 0, label: qsTr("Until cloud phone expires") }, { hours: -1, label: qsTr("Custom") }]
    signal shareClosed(string padCode)
    width: Math.min(560, (parent ? parent.width : 576) - 16)
    closePolicy: Popup.CloseOnEscape

    DeviceShareState { id: shareState; onShareClosed: code => popup.shareClosed(code) }

    function openState() {
        clock = shareState.localNow()
        selectedExpiry = 0
        selectedHours = 1
        shareState.openFor(device)
        openedKey = shareState.contextKey
    }
    onAboutToShow: openState()
    function isShared(f, at) { return !!f && f.shareStatus === "SHARED" && Number(f.shareExpireAt) > at }
    function creatable(f, at) { return !!f && f.canCreate === true && !isShared(f, at) && Number(f.deviceExpireAt) > at }
    // Read from the state itself: the bindings above may not have followed the new fact yet.
    onFactChanged: {
        const f = shareState.current
        if (!creatable(f, clock + shareState.serverOffset) || selectedExpiry !== 0) return
        choosePreset(shareState.now() + 3600000 <= Number(f.deviceExpireAt) ? 1 : 0)
    }
    function presetDisabled(hours) {
        return !fact || (hours > 0 && serverNow + hours * 3600000 > Number(fact.deviceExpireAt))
    }
    function choosePreset(hours) {
        const f = shareState.current
        selectedHours = hours
        if (hours < 0 || !f) return
        selectedExpiry = hours === 0 ? Number(f.deviceExpireAt)
                                     : Math.min(shareState.now() + hours * 3600000, Number(f.deviceExpireAt))
    }
    function pickDate(value) {
        if (!canCreate || working) return
        selectedHours = -1
        const limit = Number(fact.deviceExpireAt)
        if (!isFinite(value) || value <= shareState.now()) {
            selectedExpiry = Math.min(shareState.now() + 3600000, limit)
            shareState.errorMessage = qsTr("Expiry must be later than now")
        } else if (value > limit) {
            selectedExpiry = limit
            shareState.errorMessage = qsTr("Adjusted to the cloud phone's expiration time")
        } else {
            selectedExpiry = value
            shareState.errorMessage = ""
        }
    }
    function switchOn() {
        if (!(selectedExpiry > shareState.now() && fact && selectedExpiry <= Number(fact.deviceExpireAt))) {
            shareState.errorMessage = shareState.expiryRangeMessage()
            return
        }
        shareState.change(true, selectedHours === 0 ? { mode: "device_expiry" } : { mode: "custom", expireTime: selectedExpiry })
    }
    function switchOff() { shareState.change(false) }
    // The link is shown only as an http(s) address or a path below the web host.
    function linkOf(url) {
        const text = url === undefined || url === null ? "" : String(url)
        if (/^https?:\/\//i.test(text)) return text
        if (text === "" || text.startsWith("//") || text.indexOf(":") >= 0) return ""
        return AppConfig.webHost + (text.startsWith("/") ? "" : "/") + text
    }
    readonly property string link: shared && shareState.pending === null ? linkOf(fact.shareUrl) : ""

    Timer {
        interval: 1000; repeat: true; running: popup.visible
        onTriggered: {
            const wasShared = popup.shared
            popup.clock = shareState.localNow()
            if (popup.device && shareState.keyFor(shareState.target || popup.device) !== popup.openedKey) popup.openState()
            else if (wasShared && !popup.shared && !popup.working) shareState.refresh()
        }
    }

    contentItem: ColumnLayout {
        spacing: 12
        RowLayout {
            Layout.fillWidth: true; Layout.margins: 20; Layout.bottomMargin: 0
            FluText { text: qsTr("云机分享"); font.pixelSize: 16; font.bold: true; Layout.fillWidth: true }
            FluTextButton { text: "✕"; onClicked: popup.close() }
        }
        RowLayout {
            Layout.fillWidth: true; Layout.leftMargin: 20; Layout.rightMargin: 20
            FluText { text: qsTr("链接：") }
            Rectangle {
                Layout.fillWidth: true; implicitHeight: 40; radius: 6; color: "#f5f5f5"; border.color: "#dcdfe6"
                FluText {
                    objectName: "shareLinkText"
                    anchors.fill: parent; anchors.margins: 8; verticalAlignment: Text.AlignVCenter; elide: Text.ElideMiddle
                    text: popup.link !== "" ? popup.link : (!popup.fact || shareState.busy ? "…" : qsTr("Not shared"))
                    color: popup.link !== "" ? "#606266" : "#a8abb2"
                }
            }
            FluTextButton { visible: popup.link !== ""; text: "⧉"; onClicked: {
                FluTools.clipText(popup.link)
                const w = popup.parent ? popup.parent.Window.window : null
                if (w && w.showSuccess) w.showSuccess(qsTr("已复制到剪贴板"))
            } }
        }
        FluText { visible: popup.shared; Layout.leftMargin: 20
                  text: qsTr("Expiration time") + "  " + (popup.fact ? shareState.formatTime(Number(popup.fact.shareExpireAt)) : "") }
        FluText { visible: !!popup.fact && !popup.shared && String(popup.fact.supplierType) === "6"; Layout.leftMargin: 20
                  text: qsTr("Pay-as-you-go (metered) devices do not support sharing") }
        GridLayout {
            visible: popup.canCreate
            Layout.leftMargin: 20; Layout.rightMargin: 20
            columns: popup.width >= 420 ? 3 : 1
            FluText { text: qsTr("Validity") }
            FluComboBox {
                objectName: "sharePresetBox"
                Layout.preferredWidth: 140
                enabled: !popup.working
                model: popup.presets.map(p => p.label)
                currentIndex: popup.presets.findIndex(p => p.hours === popup.selectedHours)
                onActivated: if (!popup.presetDisabled(popup.presets[currentIndex].hours)) popup.choosePreset(popup.presets[currentIndex].hours)
            }
            ShareExpiryPicker {
                Layout.preferredWidth: 220
                enabled: !popup.working
                timestamp: popup.selectedExpiry
                minimum: shareState.now()
                maximum: popup.fact ? Number(popup.fact.deviceExpireAt) : 0
                onSelected: value => popup.pickDate(value)
            }
        }
        FluText { visible: popup.canCreate && popup.selectedExpiry > 0; Layout.leftMargin: 20; font.pixelSize: 12; color: "#596380"
                  text: qsTr("Expires at %1").arg(shareState.formatTime(popup.selectedExpiry)) }
        Column {
            Layout.leftMargin: 20; Layout.rightMargin: 20; spacing: 2
            FluText { text: qsTr("规则：") }
            FluText { text: "1. " + qsTr("Sharing ends when the link expires or you close sharing.") }
            FluText { text: "2. " + qsTr("Sharing expires no later than the cloud phone. Metered devices do not support sharing.") }
        }
        RowLayout {
            Layout.leftMargin: 20; Layout.rightMargin: 20
            FluText { text: qsTr("分享状态"); Layout.fillWidth: true }
            Row {
                readonly property bool usable: !popup.working && (popup.shared ? !!popup.fact && popup.fact.canClose : popup.canCreate)
                opacity: usable ? 1 : 0.55
                FluButton { objectName: "shareSwitchOff"; width: 55; height: 32; text: qsTr("关闭"); enabled: parent.usable
                            highlighted: !!popup.fact && shareState.pending === null && !popup.shared
                            onClicked: if (popup.shared) popup.switchOff() }
                FluButton { objectName: "shareSwitchOn"; width: 55; height: 32; text: qsTr("开启"); enabled: parent.usable
                            highlighted: !!popup.fact && shareState.pending === null && popup.shared
                            onClicked: if (!popup.shared) popup.switchOn() }
            }
        }
        FluText {
            objectName: "shareError"
            Layout.leftMargin: 20; Layout.rightMargin: 20; Layout.fillWidth: true; wrapMode: Text.Wrap; color: "#f56c6c"
            visible: text !== ""
            text: shareState.errorMessage !== "" ? shareState.errorMessage
                  : (shareState.pending !== null && !shareState.busy ? qsTr("Unable to confirm the operation") : "")
        }
        FluButton {
            objectName: "shareResume"
            Layout.leftMargin: 20; Layout.bottomMargin: 20
            visible: shareState.errorMessage !== "" || shareState.pending !== null
            enabled: !shareState.busy
            text: shareState.pending !== null ? qsTr("Resume this operation") : qsTr("Retry")
            onClicked: shareState.pending !== null ? shareState.submitPending() : popup.openState()
        }
    }
}
