import QtQuick
import QtTest
import "../../../../app/qml"

// The navigation column of the main edition, driven through its own functions.
Item {
    width: 400
    height: 900

    Component { id: pageComponent; LeftPage { height: 900 } }
    SignalSpy { id: spy; signalName: "menuSelected" }

    TestCase {
        name: "LeftPage"
        when: windowShown

        property var page: null

        function init() {
            SettingsHelper.clear()
            page = createTemporaryObject(pageComponent, parent)
            spy.clear()
            spy.target = page
        }
        function at(name) { return page.menuModel.findIndex(e => e.name === name) }
        function emitted() { return spy.signalArguments.map(a => a[0]) }

        function test_selectsDeviceOnTheNextTurn() {
            tryCompare(page, "currentIndex", at("device"))
            compare(spy.count, 0)
        }

        function test_plainEntryEmitsOnce() {
            page.choose(at("wallet"), false, 0)
            page.choose(at("wallet"), false, 0)
            compare(emitted(), ["wallet"])
            compare(page.currentIndex, at("wallet"))
        }

        // Opening a group selects its first child; closing the selected group clears the selection.
        function test_groupExpandsAndCollapses() {
            const group = at("develop")
            page.choose(group, false, 0)
            compare(emitted(), ["model_collection"])
            compare(page.currentSubIndex, 0)
            page.chooseChild(group, 2)
            page.chooseChild(group, 2)
            compare(emitted(), ["model_collection", "api"])
            page.choose(group, false, 0)
            compare(page.currentIndex, -1)
            compare(page.currentSubIndex, -1)
        }

        // The plugin market is a page itself: its chevron only toggles the children.
        function test_parentPage() {
            const market = at("plugin_market")
            page.choose(market, true, 0)
            verify(page.expanded[market] === true)
            compare(spy.count, 0)
            page.choose(market, false, 0)
            compare(emitted(), ["plugin_market"])
            page.choose(market, false, 0)
            compare(spy.count, 1)
        }

        function test_iconOnlyOpensTheSidePopup() {
            page.toggleDisplayMode()
            verify(page.iconOnlyMode)
            compare(SettingsHelper.get("leftPageIconOnly"), true)
            page.choose(at("develop"), false, 100)
            verify(page.childPopup.opened)
            compare(spy.count, 0)
            page.childPopup.close()
        }

        function test_storedIconOnlyText() {
            SettingsHelper.save("leftPageIconOnly", "1")
            const other = createTemporaryObject(pageComponent, parent)
            verify(other.iconOnlyMode)
            compare(other.implicitWidth >= 80 && other.implicitWidth <= 192, true)
        }

        // Longer texts than the Chinese ones (other languages) widen the column instead of being cut.
        function test_longEntriesAreShownWhole() {
            const entries = page.menuModel.map(e => Object.assign({}, e))
            const shown = entries.map((e, i) => i).filter(i => page.entryShown(entries[i]) && !entries[i].children)
            entries[shown[0]] = Object.assign(entries[shown[0]], { text: "Buy/Renew", badge: "25% off" })
            entries[shown[1]] = Object.assign(entries[shown[1]], { text: "ORVO Box", badge: "Lifetime" })
            entries[shown[2]] = Object.assign(entries[shown[2]], { text: "Automation + AI" })
            page.menuModel = entries
            const list = findChild(page, "navigationList")
            let seen = 0
            const walk = item => {
                for (let i = 0; i < item.children.length; ++i) {
                    const c = item.children[i]
                    if (c.visible && typeof c.text === "string" && c.elide === Text.ElideRight
                            && ["Buy/Renew", "ORVO Box", "Automation + AI"].indexOf(c.text) >= 0) {
                        seen++
                        verify(!c.truncated, "\"" + c.text + "\" is cut in a column " + page.width + " px wide")
                    }
                    walk(c)
                }
            }
            // the width animates to its new value
            tryVerify(() => page.entriesWidth > 192 && page.width === page.entriesWidth, 5000,
                      "the column widens for the longer texts to " + page.entriesWidth + " px")
            walk(list.contentItem)
            compare(seen, 3, "the three long entries are shown")
        }

        function test_selectByName() {
            verify(page.selectByName("api"))
            compare(page.currentIndex, at("develop"))
            compare(page.currentSubIndex, 2)
            const before = page.currentIndex
            verify(!page.selectByName("no_such_entry"))
            verify(!page.selectByName("new_user_benefits"))
            compare(page.currentIndex, before)
            page.newUserBenefitsVisible = true
            verify(page.selectByName("new_user_benefits"))
            compare(spy.count, 0)
        }

        // A permission change rebuilds the menu and keeps the selected entry.
        function test_permissionsRebuild() {
            page.choose(at("rom_store"), false, 0)
            page.isTeamSubUser = 1
            page.permissionList = []
            verify(at("wallet") < 0)
            verify(at("develop") >= 0)
            compare(page.menuModel[page.currentIndex].name, "rom_store")
            page.permissionList = ["wallet_view"]
            verify(at("wallet") >= 0)
            compare(page.menuModel[page.currentIndex].name, "rom_store")
        }
    }
}
