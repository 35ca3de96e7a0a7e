import QtQuick
import QtQuick.Controls
import "."
import "SettingsRules.js" as SettingsRules
import "ToolBarRules.js" as Rules

// The phone window's side tool bar: the allowed tools in the stored order, as
// many as fit its height; the rest behind an overflow entry that opens a
// second column.
Item {
    id: bar

    property var permissionList: []
    property int isTeamSubUser: 0
    property bool isSuperAdminGroup: false
    property bool expanded: false
    readonly property int buttonHeight: 44
    readonly property int buttonWidth: 40
    property string projectName: AppConfig.projectName
    property var settings: typeof SettingsHelper !== "undefined" ? SettingsHelper : null

    property var toolModel: []
    property var displayModel: []
    property bool moreButtonNeeded: false
    property int columns: 1
    property int rows: 0
    property bool completed: false

    signal toolClicked(var entry)

    width: buttonWidth * columns
    height: parent ? parent.height : 400

    function allowed(name) {
        return AppUtils.hasMenuPermission(name, permissionList, isTeamSubUser, isSuperAdminGroup)
    }

    function rebuildTools() {
        if (!completed) return
        const filtered = Rules.filterTools(ToolBarDefs.defaultToolModel, projectName, ToolBarDefs.guardedTools, allowed)
        const stored = settings ? String(settings.get("toolbarOrder", "[]")) : "[]"
        toolModel = SettingsRules.toolbarOrder(stored, filtered)
        relayout()
    }

    function relayout() {
        if (!completed) return
        const laid = Rules.layout(toolModel, height, buttonHeight, expanded, ToolBarDefs.moreEntry)
        rows = Math.max(0, Math.floor(height / buttonHeight))
        moreButtonNeeded = laid.moreNeeded
        if (!moreButtonNeeded && expanded) expanded = false
        columns = laid.columns
        displayModel = laid.display
    }

    function click(entry) {
        if (entry.more) expanded = !expanded
        else if (expanded) expanded = false
        toolClicked(entry)
    }

    Component.onCompleted: {
        completed = true
        rebuildTools()
    }
    onPermissionListChanged: rebuildTools()
    onIsTeamSubUserChanged: rebuildTools()
    onIsSuperAdminGroupChanged: rebuildTools()
    onHeightChanged: relayout()
    onExpandedChanged: relayout()

    component ToolButton: Item {
        id: cell
        required property var modelData
        objectName: "padTool_" + modelData.name
        width: bar.buttonWidth
        height: bar.buttonHeight
        Accessible.role: Accessible.Button
        Accessible.name: modelData.title ? modelData.title : modelData.name
        function clicked() { bar.click(modelData) }

        Rectangle {
            anchors.fill: parent
            anchors.margins: 2
            radius: 8
            visible: mouse.containsMouse
            color: "#22FFFFFF"
        }
        Image {
            anchors.centerIn: parent
            width: 22
            height: 22
            source: cell.modelData.icon
            sourceSize: Qt.size(44, 44)
        }
        MouseArea {
            id: mouse
            anchors.fill: parent
            hoverEnabled: true
            onClicked: cell.clicked()
        }
        // The title above the button while hovered, shifted left rather than past the bar. A popup:
        // the side column clips its children, and the window's edges keep it whole.
        Popup {
            objectName: "padToolTip_" + cell.modelData.name
            visible: mouse.containsMouse && !!cell.modelData.title
            closePolicy: Popup.NoAutoClose
            margins: 4
            padding: 0
            height: 28
            width: tip.implicitWidth + 16
            y: -height
            x: Math.min(0, bar.width - cell.x - width)
            background: Rectangle { radius: 6; color: "white" }
            contentItem: Item {
                Text { id: tip; anchors.centerIn: parent; text: cell.modelData.title || ""; color: "black"; font.pixelSize: 12 }
            }
        }
    }

    Column {
        objectName: "toolBarFirstColumn"
        width: bar.buttonWidth
        Repeater {
            model: bar.displayModel.slice(0, bar.rows)
            delegate: ToolButton {}
        }
    }

    // Whole buttons only, as many as the first column has; the rest scroll, and the
    // indicator tells that there is more.
    Flickable {
        objectName: "toolBarSecondColumn"
        x: bar.buttonWidth
        width: bar.buttonWidth
        height: Math.min(second.height, bar.rows * bar.buttonHeight)
        visible: bar.columns === 2
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        contentHeight: second.height
        ScrollIndicator.vertical: ScrollIndicator { objectName: "toolBarSecondScroll"; width: 3; active: true }
        Column {
            id: second
            objectName: "toolBarSecondList"
            width: bar.buttonWidth
            Repeater {
                model: bar.columns === 2 ? bar.displayModel.slice(bar.rows) : []
                delegate: ToolButton {}
            }
        }
    }
}
