import QtQuick
import QtQuick.Controls
import FluentUI
import "EmailSuggestions.js" as EmailSuggestions

// The address completions under a field: keys stay with the field.
Popup {
    id: list
    property Item field
    property var domains: EmailSuggestions.domains
    // The rows are the domains; each shows the one typed name before it, so a key
    // changes one string instead of rebuilding every row around the whole text.
    property alias rows: view.model
    property string name: ""
    property int highlighted: -1
    signal taken(string address)

    y: field ? field.height + 2 : 0
    width: field ? field.width : 200
    height: Math.min(5, view.count) * 40 + 2
    padding: 1
    focus: false
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
    background: Rectangle { color: "white"; radius: 4; border.color: "#dddddd" }

    // Recomputes the offer for the field's text.
    function update(text, hasFocus) {
        const offer = EmailSuggestions.offer(text, domains)
        if (offer.domains.length === 0) {
            close()
            return
        }
        name = offer.name
        if (!EmailSuggestions.sameDomains(view.model, offer.domains)) view.model = offer.domains
        highlighted = -1
        if (hasFocus && !opened) open()
    }

    function address(row) { return name + "@" + view.model[row] }

    // Keys while the list is open; true when the key was consumed.
    function handleKey(event) {
        if (!opened || view.count === 0) return false
        if (event.key === Qt.Key_Down) { highlighted = Math.min(highlighted + 1, view.count - 1); return true }
        if (event.key === Qt.Key_Up) { highlighted = Math.max(highlighted - 1, 0); return true }
        if (event.key === Qt.Key_Escape) { close(); return true }
        if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter) && highlighted >= 0) {
            take(address(highlighted))
            return true
        }
        return false
    }

    function take(address) {
        close()
        taken(address)
    }

    contentItem: ListView {
        id: view
        clip: true
        model: []
        delegate: Rectangle {
            required property var modelData
            required property int index
            width: ListView.view.width
            height: 40
            color: index === list.highlighted || hover.hovered ? "#e8f1fe" : "transparent"
            HoverHandler { id: hover; onHoveredChanged: if (hovered) list.highlighted = index }
            Text {
                anchors { left: parent.left; leftMargin: 12; verticalCenter: parent.verticalCenter }
                width: parent.width - 24
                text: list.name + "@" + modelData
                elide: Text.ElideLeft
                color: "black"
            }
            TapHandler { onTapped: list.take(list.address(index)) }
        }
    }
}
