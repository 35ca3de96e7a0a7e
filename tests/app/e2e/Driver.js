.pragma library

// Helpers of the end-to-end driver documents.

function later(owner, fn, ms) {
    const timer = Qt.createQmlObject("import QtQuick; Timer { repeat: false }", owner)
    timer.interval = ms
    timer.triggered.connect(function () { timer.destroy(); fn() })
    timer.start()
}

// The first item named `name` below `item` (children and popup contents).
function find(item, name, seen) {
    if (!item) return null
    seen = seen || []
    if (seen.indexOf(item) >= 0) return null
    seen.push(item)
    if (item.objectName === name) return item
    // data also holds popups and other non-visual children
    const kids = item.data !== undefined ? item.data : item.children
    if (kids) {
        for (let i = 0; i < kids.length; ++i) {
            const hit = find(kids[i], name, seen)
            if (hit) return hit
        }
    }
    return item.contentItem && item.contentItem !== item ? find(item.contentItem, name, seen) : null
}

// The texts shown below `item` (visible items and open popups): texts, and placeholders of empty fields.
function shownTexts(item, out, seen) {
    out = out || []
    seen = seen || []
    if (!item || seen.indexOf(item) >= 0) return out
    seen.push(item)
    if (item.visible === false || item.opacity === 0) return out
    if (typeof item.text === "string" && item.text !== "") out.push(item.text)
    if (typeof item.placeholderText === "string" && item.placeholderText !== "" && !item.text)
        out.push(item.placeholderText)
    if (typeof item.title === "string" && item.title !== "") out.push(item.title)
    const kids = item.data !== undefined ? item.data : item.children
    if (kids) {
        for (let i = 0; i < kids.length; ++i) shownTexts(kids[i], out, seen)
    }
    if (item.contentItem && item.contentItem !== item) shownTexts(item.contentItem, out, seen)
    return out
}

// Answers the service's notice and closes the activities that follow it, if the main window
// shows them: they are modal and, when their replies come in first, would take the clicks
// meant for the window under them. True while one was still open.
function answerServicePopups(main) {
    const dialog = find(main.contentItem, "mainDialog")
    if (dialog && dialog.opened) {
        find(dialog.contentItem, "positiveButton").clicked()
        return true
    }
    const activities = find(main.contentItem, "activityPopup")
    if (activities && activities.opened) {
        activities.close()
        return true
    }
    return false
}
