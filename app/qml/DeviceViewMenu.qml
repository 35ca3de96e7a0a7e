import QtQuick
import QtQuick.Controls
import FluentUI
import "."
import "DeviceView.js" as View

// "视图模式": card direction, card size with a custom scale, and the side panel switch.
FluMenu {
    id: menu
    width: 170
    // The device page: view settings and their saving.
    property var page: null

    onAboutToShow: page.reloadViewSettings()
    onAboutToHide: commitCustom()

    function report(direction, size) {
        page.report("home_style", { label: "stream", str1: direction, str2: size })
    }

    function setDirection(direction) {
        page.saveView("viewDirection", direction)
        // The direction words follow their meaning: landscape is "horizontal".
        report(direction === 270 ? "horizontal" : "vertical", View.viewSizeReportValue(page.viewSize))
    }

    function setSize(size) {
        page.saveView("viewSize", size)
        report(View.directionWord(page.viewDirection), View.viewSizeReportValue(size))
    }

    // Previewing changes the page only; committing saves and reports.
    function preview(scale) {
        page.previewSize = 4
        page.previewScale = View.normaliseScale(scale)
    }

    function commitCustom() {
        if (page.previewSize !== 4) return
        const scale = page.previewScale
        if (page.viewSize === 4 && page.customViewScale === scale) return
        page.saveView("customViewScale", scale)
        page.saveView("viewSize", 4)
        report(View.directionWord(page.viewDirection), "custom")
    }

    component CheckRow: FluMenuItem {
        property bool marked: false
        contentItem: Row {
            spacing: 6
            Text { width: 14; text: parent.parent.marked ? "✓" : ""; color: FluTheme.primaryColor }
            FluText { text: parent.parent.text }
        }
    }

    CheckRow { text: qsTr("横屏"); marked: menu.page && menu.page.viewDirection === 270; onTriggered: menu.setDirection(270) }
    CheckRow { text: qsTr("竖屏"); marked: menu.page && menu.page.viewDirection === 0; onTriggered: menu.setDirection(0) }
    MenuSeparator {
        contentItem: Rectangle { implicitHeight: 1; color: FluTheme.dark ? "#454545" : "#e5e5e5" }
    }
    CheckRow { text: qsTr("超大视图"); marked: menu.page && menu.page.viewSize === 3; onTriggered: menu.setSize(3) }
    CheckRow { text: qsTr("大视图"); marked: menu.page && menu.page.viewSize === 2; onTriggered: menu.setSize(2) }
    CheckRow { text: qsTr("中视图"); marked: menu.page && menu.page.viewSize === 1; onTriggered: menu.setSize(1) }
    CheckRow { text: qsTr("小视图"); marked: menu.page && menu.page.viewSize === 0; onTriggered: menu.setSize(0) }
    FluMenuItem {
        id: customRow
        height: 64
        // Clicking previews the current scale, commits it and focuses the slider.
        onTriggered: {}
        contentItem: Column {
            spacing: 2
            Row {
                spacing: 6
                Text { width: 14; text: menu.page && menu.page.effectiveSize === 4 ? "✓" : ""
                       color: FluTheme.primaryColor }
                FluText { text: qsTr("自定义") }
                FluText { text: (menu.page ? menu.page.effectiveScale : 100) + "%"; color: FluTheme.textSecondary }
                MouseArea {
                    width: 120; height: 20
                    onClicked: {
                        menu.preview(menu.page.effectiveScale)
                        menu.commitCustom()
                        slider.forceActiveFocus()
                    }
                }
            }
            Slider {
                id: slider
                objectName: "customScaleSlider"
                width: 150
                from: 40; to: 200; stepSize: 1
                value: menu.page ? menu.page.effectiveScale : 100
                onMoved: {
                    menu.preview(value)
                    if (!pressed) menu.commitCustom()
                }
                onPressedChanged: if (!pressed) menu.commitCustom()
            }
        }
    }
    FluMenuItem {
        contentItem: Row {
            spacing: 8
            FluText { text: qsTr("分组栏"); anchors.verticalCenter: parent.verticalCenter }
            FluToggleSwitch {
                id: groupBarSwitch
                checked: menu.page ? menu.page.groupBar : true
                onToggled: menu.setGroupBar(checked)
            }
        }
        onTriggered: menu.setGroupBar(!menu.page.groupBar)
    }

    function setGroupBar(on) {
        page.saveView("groupBar", on)
        close()
    }
}
