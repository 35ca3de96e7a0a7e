import QtQuick
import QtQuick.Window
import QtTest
import "../../../../app/qml"

// The expiry picker's calendar: months and days between the bounds, the time of day, the pick.
Item {
    id: root
    width: 600
    height: 600
    Component { id: pickerComponent; ShareExpiryPicker {} }

    TestCase {
        name: "ShareCalendar"
        when: windowShown
        readonly property real minimum: new Date(2027, 2, 15, 10, 30).getTime()
        readonly property real maximum: new Date(2027, 3, 10, 12, 0).getTime()

        function test_months_days_and_the_pick() {
            const picker = createTemporaryObject(pickerComponent, root, { minimum: minimum, maximum: maximum })
            const picks = []
            picker.selected.connect(v => picks.push(v))
            verify(!picker.cleanEnabled)
            picker.openCalendar()
            const cal = picker.calendar
            tryCompare(cal, "opened", true)
            verify(cal.width <= 300)
            // no timestamp: it starts at the minimum
            compare(findChild(cal.contentItem, "calendarMonth").text, "2027-03")
            compare(cal.hour, 10)
            compare(cal.minute, 30)
            verify(!cal.canGoBack)
            verify(cal.canGoForward)
            verify(!cal.available(new Date(2027, 2, 14)))
            verify(cal.available(new Date(2027, 2, 15)))
            cal.step(1)
            compare(findChild(cal.contentItem, "calendarMonth").text, "2027-04")
            verify(cal.canGoBack)
            verify(!cal.canGoForward)
            verify(cal.available(new Date(2027, 3, 10)))
            verify(!cal.available(new Date(2027, 3, 11)))
            cal.choose(new Date(2027, 3, 11))           // past the device's expiry: ignored
            verify(cal.sameDay(cal.chosenDay, new Date(2027, 2, 15)))
            cal.choose(new Date(2027, 3, 5))
            cal.hour = 8
            cal.minute = 45
            root.Window.window.contentItem.grabToImage(r => r.saveToFile(artifactDir + "/share-calendar.png"))
            wait(50)
            findChild(cal.contentItem, "calendarConfirm").clicked()
            compare(picks, [new Date(2027, 3, 5, 8, 45).getTime()])
            tryCompare(cal, "visible", false)
        }

        function test_it_opens_at_the_chosen_expiry() {
            const ts = new Date(2027, 3, 2, 23, 5).getTime()
            const picker = createTemporaryObject(pickerComponent, root, { minimum: minimum, maximum: maximum, timestamp: ts })
            compare(picker.text, "2027-04-02 23:05")
            picker.openCalendar()
            const cal = picker.calendar
            compare(findChild(cal.contentItem, "calendarMonth").text, "2027-04")
            verify(cal.sameDay(cal.chosenDay, new Date(2027, 3, 2)))
            compare(cal.hour, 23)
            compare(cal.minute, 5)
            cal.close()
        }
    }
}
