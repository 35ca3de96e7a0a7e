import QtQuick
import QtQuick.Controls
import Utils 1.0
import "."

// A group tree of the side panel over the tree proxy: group rows and checked device cards.
TreeView {
    id: view
    property string treeKind: "group"
    property var panel: null
    clip: true
    columnWidthProvider: () => view.width
    ScrollBar.vertical: ScrollBar {}

    function sourceTree() { return panel ? panel.currentTree() : null }

    delegate: Item {
        id: cell
        required property TreeView treeView
        required property bool expanded
        required property int depth
        required property int row
        required property var model
        readonly property bool isGroup: model.itemType === TreeModel.TypeGroup
        implicitWidth: view.width
        implicitHeight: isGroup ? 30 : 64

        // A row is a group or a device, never both: only the form it shows is made, which
        // halves what a first list builds for the rows coming into sight.
        // Sized by the form it loads, which places itself in the row.
        Loader {
            sourceComponent: cell.isGroup ? groupForm : deviceForm
        }
        Component {
            id: groupForm
            GroupRow {
                width: cell.width
                groupId: cell.model.groupId
                groupName: cell.model.groupName || ""
                padCount: cell.model.groupPadCount || 0
                selected: !!cell.model.selected
                checked: !!cell.model.checked
                expanded: cell.expanded
                teamDefault: {
                    const g = view.panel ? view.panel.groupOf(cell.model.groupId) : null
                    return !!g && g.groupScope === "TEAM_INHERITED"
                }
                onToggleSelected: { const t = view.sourceTree(); if (t) t.selectGroup(groupId, !selected) }
                onCheckToggled: on => { const t = view.sourceTree(); if (t) t.checkGroup(groupId, on) }
                onToggleExpanded: {
                    const open = !view.isExpanded(cell.row)
                    view.toggleExpanded(cell.row)
                    view.panel.markGroupExpanded(view.treeKind === "auth" ? "auth" : "group", groupId, open)
                }
                onMenuRequested: {
                    view.panel.openGroupMenu(view.panel.groupOf(groupId) || { groupId: groupId, groupName: groupName })
                }
            }
        }
        Component {
            id: deviceForm
            DeviceCard {
                x: 20
                y: 3
                width: cell.width - 24
                treeForm: true
                device: cell.model
                eventSync: view.panel ? view.panel.eventSync : false
                timeTick: view.panel ? view.panel.timeTick : 0
                onToggleSelected: { const t = view.sourceTree(); if (t) t.selectDevice(cell.model.equipmentId, !cell.model.selected) }
                onCheckToggled: on => { const t = view.sourceTree(); if (t) t.checkDevice(cell.model.equipmentId, on) }
                onContextMenuRequested: view.panel.deviceContextMenuRequested(cell.model)
                onRenewRequested: (path, query) => view.panel.renewRequested(path, query)
            }
        }
    }
}
