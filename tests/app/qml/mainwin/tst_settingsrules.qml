import QtQuick
import QtTest
import "../../../../app/qml"
import "../../../../app/qml/SettingsRules.js" as Rules

TestCase {
    name: "SettingsRules"

    function test_sections() {
        compare(Rules.sections("mac").map(s => s.key), ["account", "version", "global", "perm", "ui", "sync", "shortcuts"])
        compare(Rules.sections("a001").map(s => s.key), ["account", "global", "perm", "ui", "sync", "shortcuts"])
    }

    function test_sectionAt_data() {
        const tops = [{ key: "account", y: 0 }, { key: "global", y: 300 }, { key: "perm", y: 700 }]
        return [
            { tag: "top", tops: tops, y: 0, key: "account" },
            { tag: "within 40 px below the edge", tops: tops, y: 261, key: "global" },
            { tag: "not yet", tops: tops, y: 259, key: "account" },
            { tag: "deep", tops: tops, y: 900, key: "perm" },
            { tag: "nothing above: first visible", tops: [{ key: "b", y: 100 }, { key: "c", y: 200 }], y: 50, key: "b" }
        ]
    }
    function test_sectionAt(row) {
        compare(Rules.sectionAt(row.tops, row.y, 500), row.key)
    }

    function test_toolbarOrder_data() {
        const defaults = [{ name: "a" }, { name: "b" }, { name: "c" }, { name: "d" }]
        return [
            { tag: "empty", stored: "[]", defaults: defaults, names: ["a", "b", "c", "d"] },
            { tag: "stored order first", stored: "[\"c\",\"a\"]", defaults: defaults, names: ["c", "a", "b", "d"] },
            { tag: "gone entry dropped, new appended", stored: "[\"d\",\"gone\",\"b\"]", defaults: defaults,
              names: ["d", "b", "a", "c"] },
            { tag: "duplicates once", stored: "[\"b\",\"b\"]", defaults: defaults, names: ["b", "a", "c", "d"] },
            { tag: "non-strings ignored", stored: "[1,null,\"c\"]", defaults: defaults, names: ["c", "a", "b", "d"] },
            { tag: "not json", stored: "c,a", defaults: defaults, names: ["a", "b", "c", "d"] },
            { tag: "not a list", stored: "{\"a\":1}", defaults: defaults, names: ["a", "b", "c", "d"] }
        ]
    }
    function test_toolbarOrder(row) {
        compare(Rules.toolbarOrder(row.stored, row.defaults).map(e => e.name), row.names)
    }

    function test_toolbarDefaultsAreUnique() {
        const names = ToolBarDefs.defaultToolModel.map(e => e.name)
        compare(new Set(names).size, names.length)
    }

    function test_customSize() {
        compare(Rules.heightForWidth(180), 320)
        compare(Rules.widthForHeight(400), 225)
        compare(Rules.heightForWidth(161), 286)
    }

    function test_twoFactorSwitch_data() {
        return [
            { tag: "on: switch off", on: true, bound: true, action: "toggleOff" },
            { tag: "off, bound: code popup", on: false, bound: true, action: "toggleOn" },
            { tag: "off, not bound: binding page", on: false, bound: false, action: "bindPopup" }
        ]
    }
    function test_twoFactorSwitch(row) {
        compare(Rules.twoFactorSwitchAction(row.on, row.bound), row.action)
    }
}
