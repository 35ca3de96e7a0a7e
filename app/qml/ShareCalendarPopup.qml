import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import FluentUI
import "."

// The expiry picker's calendar: a month of days between minimum and maximum, and the time of day.
Popup {
    id: calendar
    objectName: "shareCalendar"
    property real minimum: 0
    property real maximum: 0
    property int shownYear: 2000
    property int shownMonth: 0          // 0 to 11
    property var chosenDay: null        // a Date at midnight
    property int hour: 0
    property int minute: 0
    signal picked(real value)

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    width: Math.min(300, parent ? parent.width : 300)
    padding: 12
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    background: Rectangle { color: "white"; border.color: "#dcdfe6"; radius: 6 }

    function firstOfMonth(year, month) { return new Date(year, month, 1).getTime() }
    readonly property bool canGoBack: firstOfMonth(shownYear, shownMonth) > minimum
    readonly property bool canGoForward: firstOfMonth(shownYear, shownMonth + 1) <= maximum
    // A day is available when it starts no later than maximum and ends after minimum.
    function available(date) {
        const start = new Date(date.getFullYear(), date.getMonth(), date.getDate()).getTime()
        const end = new Date(date.getFullYear(), date.getMonth(), date.getDate() + 1).getTime()
        return start <= maximum && end > minimum
    }
    function sameDay(a, b) {
        return !!a && !!b && a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate()
    }
    // Shows the month of `start` (ms) with its day and time chosen.
    function openAt(start) {
        const at = new Date(start > 0 ? start : Date.now())
        shownYear = at.getFullYear()
        shownMonth = at.getMonth()
        chosenDay = new Date(at.getFullYear(), at.getMonth(), at.getDate())
        hour = at.getHours()
        minute = at.getMinutes()
        open()
    }
    function step(months) {
        const d = new Date(shownYear, shownMonth + months, 1)
        shownYear = d.getFullYear()
        shownMonth = d.getMonth()
    }
    function choose(date) { if (available(date)) chosenDay = new Date(date.getFullYear(), date.getMonth(), date.getDate()) }
    function confirm() {
        if (!chosenDay) return
        const value = new Date(chosenDay.getFullYear(), chosenDay.getMonth(), chosenDay.getDate(), hour, minute).getTime()
        close()
        picked(value)
    }

    contentItem: ColumnLayout {
        spacing: 8
        RowLayout {
            Layout.fillWidth: true
            FluTextButton {
                objectName: "calendarBack"
                text: "‹"
                enabled: calendar.canGoBack
                onClicked: calendar.step(-1)
            }
            FluText {
                objectName: "calendarMonth"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: Qt.formatDate(new Date(calendar.shownYear, calendar.shownMonth, 1), "yyyy-MM")
                font.bold: true
            }
            FluTextButton {
                objectName: "calendarForward"
                text: "›"
                enabled: calendar.canGoForward
                onClicked: calendar.step(1)
            }
        }
        DayOfWeekRow {
            Layout.fillWidth: true
            locale: grid.locale
            delegate: FluText {
                required property string shortName
                text: shortName
                horizontalAlignment: Text.AlignHCenter
                color: "#909399"
                font.pixelSize: 12
            }
        }
        MonthGrid {
            id: grid
            objectName: "calendarGrid"
            Layout.fillWidth: true
            year: calendar.shownYear
            month: calendar.shownMonth
            locale: Qt.locale()
            delegate: Rectangle {
                required property var model
                readonly property bool usable: calendar.available(model.date) && model.month === grid.month
                implicitWidth: 36
                implicitHeight: 30
                radius: 4
                color: calendar.sameDay(calendar.chosenDay, model.date) ? "#e8f2ff" : "transparent"
                opacity: usable ? 1 : 0.3
                FluText { anchors.centerIn: parent; text: model.day }
            }
            onClicked: date => calendar.choose(date)
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            SpinBox {
                objectName: "calendarHour"
                Layout.fillWidth: true
                from: 0
                to: 23
                value: calendar.hour
                editable: true
                onValueModified: calendar.hour = value
            }
            FluText { text: ":" }
            SpinBox {
                objectName: "calendarMinute"
                Layout.fillWidth: true
                from: 0
                to: 59
                value: calendar.minute
                editable: true
                onValueModified: calendar.minute = value
            }
        }
        FluFilledButton {
            objectName: "calendarConfirm"
            Layout.fillWidth: true
            text: qsTr("确定")
            onClicked: calendar.confirm()
        }
    }
}
