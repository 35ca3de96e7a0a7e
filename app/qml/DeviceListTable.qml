import QtQuick
import QtQuick.Controls
import FluentUI
import "."
import "DeviceView.js" as View

// The wide device table of the list view mode: columns stretch on wide windows and
// scroll horizontally on narrow ones; "操作" stays fixed at the right.
Item {
    id: table
    property var proxy: typeof proxyModel !== "undefined" ? proxyModel : null
    property var loader: null
    property bool withAuth: false
    property bool eventSync: false
    property int timeTick: 0
    signal contextMenuRequested(var device)
    signal openWindowRequested(var device)

    readonly property var columns: View.tableColumns(withAuth)
    readonly property real scale: View.columnScale(width, columns)
    readonly property real contentWidth: columns.reduce((n, c) => n + c.base * scale, 0)
    readonly property real visibleWidth: width - 100
    property real hscroll: 0
    readonly property real maxScroll: Math.max(0, contentWidth - visibleWidth)
    onMaxScrollChanged: hscroll = Math.min(hscroll, maxScroll)

    function scrollBy(dx) { hscroll = Math.max(0, Math.min(maxScroll, hscroll + dx)) }

    function remainText(device) {
        timeTick
        if (Number(device.status) === 2) return qsTr("已关机")
        if (String(device.supplierType) === "6")
            return device.startupTime ? AppUtils.formatStartupTime(device.startupTime) : qsTr("初始化中")
        return device.signExpirationTimeTamp ? AppUtils.formatRemainingTime(device.signExpirationTimeTamp)
                                             : qsTr("初始化中")
    }

    function stateText(device) {
        return View.stateBadgeText(device.status, device.cvmStatus,
                                   code => loader ? loader.getCvmStatusLabel(code) : String(code))
    }

    // Header.
    Rectangle {
        id: header
        width: parent.width
        height: 40
        color: "#F5F5F5"
        border.color: "#E0E0E0"
        clip: true
        Item {
            // The scrolling titles end where the pinned "操作" column starts.
            width: table.visibleWidth
            height: parent.height
            clip: true
            Row {
                x: -table.hscroll
                Repeater {
                    model: table.columns
                    delegate: Text {
                        required property var modelData
                        width: modelData.base * table.scale
                        height: 40
                        verticalAlignment: Text.AlignVCenter
                        elide: Text.ElideRight
                        text: modelData.title
                        font.bold: true
                        font.pixelSize: 13
                        color: "#333333"
                    }
                }
            }
        }
        Rectangle {
            objectName: "pinnedHeader"
            anchors.right: parent.right
            width: 100; height: 40
            color: header.color
            border.color: header.border.color
            Text {
                anchors { fill: parent; leftMargin: 1 }
                verticalAlignment: Text.AlignVCenter
                text: qsTr("操作")
                font.bold: true
                font.pixelSize: 13
                color: "#333333"
            }
        }
    }

    ListView {
        id: rows
        objectName: "listTableRows"
        anchors { top: header.bottom; left: parent.left; right: parent.right; bottom: hbar.top }
        clip: true
        model: table.visible ? table.proxy : null
        ScrollBar.vertical: ScrollBar {}
        delegate: Rectangle {
            id: rowItem
            required property var model
            required property int index
            width: rows.width
            height: 50
            color: model && model.checked ? "#E3F2FD" : hover.hovered ? "#F0F0F0" : (index % 2 === 0 ? "#FFFFFF" : "#FAFAFA")
            HoverHandler { id: hover }
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: "#E0E0E0" }
            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.LeftButton | Qt.RightButton
                onClicked: mouse => {
                    if (mouse.button === Qt.RightButton) table.contextMenuRequested(rowItem.model)
                    else if (mouse.modifiers & (Qt.ControlModifier | Qt.ShiftModifier))
                        table.proxy.set(rowItem.model.padCode, "checked", !rowItem.model.checked)
                }
                onDoubleClicked: mouse => {
                    if (mouse.button === Qt.LeftButton && View.canOpenWindow(rowItem.model.status, rowItem.model.cvmStatus))
                        table.openWindowRequested(rowItem.model)
                }
            }
            Item {
                width: parent.width - 100
                height: parent.height
                clip: true
                Row {
                    x: -table.hscroll
                    height: parent.height
                    Repeater {
                        model: table.columns
                        delegate: Item {
                            required property var modelData
                            width: modelData.base * table.scale
                            height: 50
                            Loader {
                                anchors.verticalCenter: parent.verticalCenter
                                width: parent.width - 4
                                sourceComponent: modelData.key === "check" ? checkCell
                                               : modelData.key === "state" ? stateCell
                                               : modelData.key === "margin" ? null : textCell
                                property var device: rowItem.model || ({})
                                property string key: modelData.key
                            }
                        }
                    }
                }
            }
            Text {
                anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                width: 100
                text: qsTr("打开窗口")
                color: "#2196F3"
                font.pixelSize: 12
                MouseArea {
                    anchors.fill: parent
                    onClicked: if (rowItem.model && View.canOpenWindow(rowItem.model.status, rowItem.model.cvmStatus))
                                   table.openWindowRequested(rowItem.model)
                }
            }
        }
    }

    Component {
        id: checkCell
        FluCheckBox {
            enabled: !table.eventSync
            checkable: false
            checked: !!(device && device.checked)
            onClicked: table.proxy.set(device.padCode, "checked", !checked)
        }
    }
    Component {
        id: stateCell
        Rectangle {
            width: 60; height: 24; radius: 4
            color: "#E3F2FD"
            Text { anchors.centerIn: parent; text: device ? table.stateText(device) : ""; font.pixelSize: 12; color: "#2196F3"
                   width: parent.width; elide: Text.ElideRight; horizontalAlignment: Text.AlignHCenter }
        }
    }
    Component {
        id: textCell
        Text {
            objectName: device ? "tableCell_" + key + "_" + (device.padCode || "") : ""
            font.pixelSize: 12
            wrapMode: key === "configName" || key === "network" ? Text.Wrap : Text.NoWrap
            elide: Text.ElideRight
            maximumLineCount: 2
            color: key === "padName" && device && device.color ? device.color : "#333333"
            // A row being taken away (the view switched) may already have lost its device.
            text: {
                if (!device) return ""
                switch (key) {
                case "padCode": return device.padCode || ""
                case "padName": return device.padName || ""
                case "configName": return device.configName || ""
                case "android": return "Android " + (device.androidVersion || "")
                case "countryCode": return device.countryCode || ""
                case "remain": return table.remainText(device)
                case "authorizedMobilePhone": return device.authorizedMobilePhone || ""
                case "authorizedCreateTime": return AppUtils.formatTime(device.authorizedCreateTime)
                case "authorizedExpirationTime": return AppUtils.formatTime(device.authorizedExpirationTime)
                case "network": return [device.proxyIp, device.ipAddress].filter(s => !!s).join("\n")
                default: return ""
                }
            }
        }
    }

    ScrollBar {
        id: hbar
        anchors { left: parent.left; right: parent.right; rightMargin: 100; bottom: parent.bottom }
        orientation: Qt.Horizontal
        visible: table.maxScroll > 0
        height: visible ? implicitHeight : 0
        size: table.visibleWidth / Math.max(1, table.contentWidth)
        position: table.hscroll / Math.max(1, table.contentWidth)
        onPositionChanged: if (pressed) table.hscroll = position * table.contentWidth
    }

    WheelHandler {
        acceptedModifiers: Qt.ShiftModifier
        onWheel: event => {
            const notches = (event.angleDelta.y || event.angleDelta.x) / 120
            table.scrollBy(-notches * 30)
        }
    }
}
