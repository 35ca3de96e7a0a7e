import QtQuick
import "."

// The batch menu of the device page: its choice runs on the checked devices of the current view.
BatchMenuPopup {
    id: menu
    property var mainWin: null
    property var anchorItem: null
    permissionList: mainWin ? mainWin.permissionList : []
    isTeamSubUser: mainWin ? mainWin.isTeamSubUser : 0
    isSuperAdminGroup: mainWin ? mainWin.isSuperAdminGroup : false

    onAboutToShow: {
        if (!anchorItem || !parent) return
        const p = anchorItem.mapToItem(parent, 0, anchorItem.height + 4)
        x = p.x
        y = p.y
    }
    onMenuItemClicked: function (name) {
        if (!mainWin || !mainWin.deviceOperations) return
        const devices = typeof proxyModel !== "undefined" ? proxyModel.getPadList() : []
        mainWin.deviceOperations.runBatchAction(name, devices)
    }
}
