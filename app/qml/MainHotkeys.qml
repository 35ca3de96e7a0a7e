import QtQuick
import FluentUI
import "MainWindowRules.js" as Rules

// The main window's global shortcuts, each read from its setting with a default.
Item {
    id: keys
    visible: false
    property var win
    readonly property var hotkeys: []

    Component { id: hotkeyComponent; FluHotkey {} }

    function createHotkey(key, sequence, callback) {
        const hotkey = hotkeyComponent.createObject(keys, { name: key, sequence: String(SettingsHelper.get(key, sequence)) })
        hotkey.activated.connect(callback)
        hotkeys.push({ hotkey: hotkey, key: key, sequence: sequence })
        return hotkey
    }
    // Re-reads the six shortcut settings.
    function reloadShortcuts() {
        for (const h of hotkeys) h.hotkey.sequence = String(SettingsHelper.get(h.key, h.sequence))
    }
    function shortcutAction(action) {
        if (win.isShuttingDown) return
        switch (action) {
        case "projection": return win.oneKeyProjection()
        case "sort": return FluRouter.arrangeWindows("/pad", win.screen)
        case "close": return FluRouter.closeAllWindows("/pad")
        case "prev": return win.handlePrevNextHotkey(-1)
        case "next": return win.handlePrevNextHotkey(1)
        case "screenshot": return win.screenshotAllWindows()
        }
    }
    function createAll() {
        for (const s of Rules.shortcuts) {
            const action = s.action
            createHotkey(s.key, s.sequence, () => shortcutAction(action))
        }
    }
}
