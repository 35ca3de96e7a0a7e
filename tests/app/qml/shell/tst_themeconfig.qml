import QtQuick
import QtTest
import "../../../../app/qml"

TestCase {
    name: "ThemeConfig"

    function stamp(offsetMs) {
        const d = new Date(Date.now() + offsetMs)
        const two = n => (n < 10 ? "0" : "") + n
        return d.getFullYear() + "-" + two(d.getMonth() + 1) + "-" + two(d.getDate()) + " "
             + two(d.getHours()) + ":" + two(d.getMinutes()) + ":" + two(d.getSeconds())
    }
    function reply(value) { return { data: { configValue: JSON.stringify(value) } } }

    function test_activeOnlyInsideItsPeriod_data() {
        return [
            { tag: "inside", status: 1, start: -3600000, end: 3600000, active: true },
            { tag: "ended", status: 1, start: -7200000, end: -3600000, active: false },
            { tag: "switched off", status: 0, start: -3600000, end: 3600000, active: false }
        ]
    }
    function test_activeOnlyInsideItsPeriod(row) {
        verify(ThemeConfig.parseThemeConfig(reply({ name: "x", status: row.status, start: stamp(row.start),
                                                    end: stamp(row.end), menuTitle: "Sale" })))
        compare(ThemeConfig.isThemeActive, row.active)
        compare(ThemeConfig.hourly.running, row.active)
        compare(ThemeConfig.menuTitle, "Sale")
    }

    function test_unreadableThemeResets() {
        ThemeConfig.parseThemeConfig(reply({ name: "x", status: 1, start: stamp(-1000), end: stamp(100000) }))
        verify(!ThemeConfig.parseThemeConfig({ data: { configValue: "{broken" } }))
        compare(ThemeConfig.themeName, "")
        verify(!ThemeConfig.isThemeActive)
    }
}
