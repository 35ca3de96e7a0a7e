pragma Singleton
import QtQuick

// Application-wide frame settings; FluLauncher and FluWindow read them.
QtObject {
    property bool useSystemAppBar: false
    property url windowIcon
    property var launcher: null

    function init(root, icon, systemAppBar) {
        launcher = root
        if (icon !== undefined) windowIcon = icon
        if (systemAppBar !== undefined) useSystemAppBar = systemAppBar
    }
}
