import QtQuick
import QtTest
import FluentUI

TestCase {
    name: "FluRouter"
    when: windowShown

    function init() {
        FluRouter.routes = {
            "/pad": Qt.resolvedUrl("data/TestWindow.qml"),
            "/single": Qt.resolvedUrl("data/SingleWindow.qml")
        }
    }
    function cleanup() {
        FluRouter.closeAllWindowsSync()
    }

    function test_keyedWindowIsRaisedNotDuplicated() {
        const a = FluRouter.navigate("/pad", { padCode: "AC1" }, null, "AC1")
        const b = FluRouter.navigate("/pad", { padCode: "AC2" }, null, "AC2")
        const again = FluRouter.navigate("/pad", { padCode: "AC1", n: 2 }, null, "AC1")
        compare(again, a)
        compare(FluRouter.getWindowCount("/pad"), 2)
        compare(FluRouter.getWindowIndex(b), 1)
        compare(a.argument.n, 2)
        compare(a.argumentCount, 2)
    }

    function test_singleTaskRouteReusesItsWindow() {
        const first = FluRouter.navigate("/single", { v: 1 })
        const second = FluRouter.navigate("/single", { v: 2 })
        compare(second, first)
        compare(FluRouter.getWindowCount("/single"), 1)
        compare(first.argument.v, 2)
    }

    function test_standardRouteOpensNewWindows() {
        FluRouter.navigate("/pad", {})
        FluRouter.navigate("/pad", {})
        compare(FluRouter.getWindowCount("/pad"), 2)
    }

    function test_unknownRouteOpensNothing() {
        ignoreWarning(/no route/)
        compare(FluRouter.navigate("/nowhere", {}), null)
        compare(FluRouter.getWindowCount(), 0)
    }

    function test_closeListenerCanRefuse() {
        const w = FluRouter.navigate("/pad", {}, null, "K")
        w.allowClose = false
        w.close()
        compare(FluRouter.getWindowCount("/pad"), 1)
        w.allowClose = true
        w.close()
        compare(FluRouter.getWindowCount("/pad"), 0)
    }

    function test_closeAllWindowsOfOneRoute() {
        FluRouter.navigate("/pad", {}, null, "1")
        FluRouter.navigate("/pad", {}, null, "2")
        FluRouter.navigate("/single", {})
        FluRouter.closeAllWindows("/pad")
        compare(FluRouter.getWindowCount("/pad"), 0)
        compare(FluRouter.getWindowCount("/single"), 1)
    }

    function test_noticesAndLoading() {
        const w = FluRouter.navigate("/pad", {}, null, "N")
        w.showError("bad", 0)
        w.showSuccess("good", 0)
        w.showLoading("wait")
        tryVerify(() => findChild(w.contentItem, "notice_error") !== null)
        verify(findChild(w.contentItem, "notice_success") !== null)
        w.hideLoading()
    }
    // An open window asked for on another screen moves there; on its own screen it keeps its place.
    function test_openWindowFollowsTheTargetScreen() {
        const own = Qt.application.screens[0]
        const w = FluRouter.navigate("/pad", { padCode: "S1" }, null, "S1", own)
        w.x = own.virtualX + 11
        w.y = own.virtualY + 13
        tryCompare(w, "x", own.virtualX + 11)
        FluRouter.navigate("/pad", { padCode: "S1" }, null, "S1", own)
        compare(w.x, own.virtualX + 11, "the same screen keeps the window where it was")
        compare(w.y, own.virtualY + 13)
        const other = { name: "right-of-" + own.name, virtualX: own.virtualX + own.width, virtualY: own.virtualY,
                        width: 1000, height: 800 }
        compare(FluRouter.navigate("/pad", { padCode: "S1" }, null, "S1", other), w, "still one window")
        tryCompare(w, "x", other.virtualX + 350, 5000, "centred on the other screen")
        compare(w.y, other.virtualY + 300)
    }
}
