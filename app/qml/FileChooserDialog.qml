import QtQuick
import Qt.labs.platform as Platform

// The desktop's file dialog, a window of its own; where the desktop offers none it is
// Qt Widgets' dialog, in Qt's own catalogue of the program's language.
Platform.FileDialog {
    property bool saving: false
    // "home" or "downloads"
    property string startIn: "downloads"

    fileMode: saving ? Platform.FileDialog.SaveFile : Platform.FileDialog.OpenFiles

    // The asked folder when it exists, else the home folder: a missing folder would
    // start the dialog in the program's working directory.
    function startFolder() {
        const asked = startIn === "home" ? Platform.StandardPaths.HomeLocation : Platform.StandardPaths.DownloadLocation
        // with no name, locate finds the folder itself, and only when it exists
        const found = String(Platform.StandardPaths.locate(asked, "", Platform.StandardPaths.LocateDirectory))
        if (found !== "") return found.replace(/\/+$/, "")
        return String(Platform.StandardPaths.writableLocation(Platform.StandardPaths.HomeLocation))
    }
}
