pragma Singleton
import QtQuick
import QtQuick.Window
import FluentUI

// The window router: routes name window documents; navigate opens or raises
// windows, keeps the list of open windows and closes them by route.
QtObject {
    id: router
    property var routes: ({})
    property var windows: []
    // The window a caller is replacing with a new one of its route (an account switch).
    property var replacing: null
    // The code the program is ending with, once exit() was called.
    property int exitCode: 0

    function findWindow(route, windowKey) {
        for (const w of windows) {
            if (w.route === route && (windowKey === undefined || windowKey === "" || w.windowKey === windowKey))
                return w
        }
        return null
    }

    function raise(win) {
        if (win.visibility === Window.Minimized || win.visibility === Window.Hidden)
            win.showNormal()
        win.raise()
        win.requestActivate()
    }

    function placeOnScreen(win, screen) {
        if (!screen) return
        win.x = screen.virtualX + Math.max(0, (screen.width - win.width) / 2)
        win.y = screen.virtualY + Math.max(0, (screen.height - win.height) / 2)
    }

    // Opens the window of a route. A window opened with a key is raised when
    // a window with that key is open; a single-task route re-uses its window.
    function navigate(route, argument, windowRegister, windowKey, screen) {
        const url = routes[route]
        if (url === undefined) {
            console.warn("FluRouter: no route", route)
            return null
        }
        const arg = argument === undefined ? ({}) : argument
        const key = windowKey === undefined ? "" : String(windowKey)
        let existing = key !== "" ? findWindow(route, key) : null
        if (!existing) {
            const single = windows.find(w => w.route === route && w.launchMode === FluWindowType.SingleTask)
            if (single) existing = single
        }
        if (existing) {
            existing.argument = arg
            existing.windowRegister = windowRegister === undefined ? null : windowRegister
            existing.initArgument(arg)
            // Asked for on another screen: it moves there; on its own screen it stays where the user put it.
            if (screen && (!existing.screen || String(existing.screen.name) !== String(screen.name)))
                placeOnScreen(existing, screen)
            raise(existing)
            return existing
        }
        // A second window of a route without keys doubles the first unless it replaces it
        // (`replacing`, set by the caller): the log says who asked.
        if (key === "" && windows.some(w => w.route === route && w !== replacing))
            console.warn("FluRouter: another window of", route, "opened from", new Error().stack)
        const component = Qt.createComponent(url)
        if (component.status !== Component.Ready) {
            console.warn("FluRouter: cannot load", url, component.errorString())
            return null
        }
        const win = component.createObject(null, {
            route: route,
            windowKey: key,
            argument: arg,
            windowRegister: windowRegister === undefined ? null : windowRegister
        })
        if (!win) {
            console.warn("FluRouter: cannot create", url)
            return null
        }
        windows.push(win)
        windowsChanged()
        win.initArgument(arg)
        placeOnScreen(win, screen)
        if (!win.hideOnStart) win.show()
        raise(win)
        return win
    }

    function removeWindow(win) {
        const i = windows.indexOf(win)
        if (i < 0) return
        windows.splice(i, 1)
        windowsChanged()
        win.visible = false
        Qt.callLater(() => win.destroy())
    }

    function getWindows(route) {
        return windows.filter(w => route === undefined || w.route === route)
    }
    function getWindowCount(route) {
        return getWindows(route).length
    }
    function getWindowIndex(win) {
        return getWindows(win.route).indexOf(win)
    }

    // Asks each window of the route to close (its close listener may refuse).
    function closeAllWindows(route) {
        for (const w of getWindows(route)) w.close()
    }
    // Closes and destroys the route's windows now, without asking them.
    function closeAllWindowsSync(route) {
        for (const w of getWindows(route)) {
            const i = windows.indexOf(w)
            windows.splice(i, 1)
            w.forceClose = true
            w.visible = false
            w.destroy()
        }
        windowsChanged()
    }

    // Tiles the route's windows over the available area of one screen.
    function arrangeWindows(route, screen) {
        const list = getWindows(route)
        if (list.length === 0) return
        const area = FluTools.desktopAvailableGeometry(screen ? screen : list[0])
        let x = area.x, y = area.y, rowHeight = 0
        for (const w of list) {
            if (w.visibility === Window.Minimized) w.showNormal()
            if (x + w.width > area.x + area.width && x > area.x) {
                x = area.x
                y += rowHeight
                rowHeight = 0
            }
            if (y + w.height > area.y + area.height) y = area.y
            w.x = x
            w.y = y
            x += w.width
            rowHeight = Math.max(rowHeight, w.height)
            w.raise()
        }
    }

    function exit(code) {
        exitCode = code === undefined ? 0 : code
        closeAllWindowsSync()
        Qt.exit(exitCode)
    }
}
