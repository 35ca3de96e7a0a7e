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

// Texts below `item` that a reader cannot read whole: elided, painted across a visible sibling
// (a control, a text or a group of them), or leaving `area` (default `item`; `item` itself too
// when another area is given). Each as "text: what".
function layoutFaults(item, area) {
    const visual = x => x && typeof x.mapToItem === "function" ? x : x.contentItem  // a popup's items
    return collectFaults(item, visual(area || item), visual(item), [], [])
}

function collectFaults(item, area, root, out, seen) {
    if (!item || seen.indexOf(item) >= 0) return out
    seen.push(item)
    if (item.visible === false || item.opacity === 0) return out
    if (item === root && root !== area && leftArea(item, area, Qt.rect(0, 0, item.width, item.height)))
        out.push((item.objectName || String(item)) + ": leaves the window's edge")
    if (isShownText(item)) {
        const fault = item.truncated ? "elided" : (crossedSibling(item) || leftArea(item, area, paintedRect(item)))
        if (fault) out.push(item.text + ": " + fault)
    }
    const kids = item.data !== undefined ? item.data : item.children
    if (kids) {
        for (let i = 0; i < kids.length; ++i) collectFaults(kids[i], area, root, out, seen)
    }
    if (item.contentItem && item.contentItem !== item) collectFaults(item.contentItem, area, root, out, seen)
    return out
}

function isShownText(item) {
    return typeof item.text === "string" && item.text.trim() !== "" && typeof item.truncated === "boolean"
        && typeof item.contentWidth === "number"
}

// Where a text's glyphs are, in its own coordinates (its box may be wider or narrower). The
// alignments are Qt's values (Qt.AlignRight 2, AlignHCenter 4, AlignBottom 0x40, AlignVCenter 0x80).
function paintedRect(text) {
    const w = text.contentWidth, h = text.contentHeight
    const x = text.horizontalAlignment === 2 ? text.width - w : (text.horizontalAlignment === 4 ? (text.width - w) / 2 : 0)
    const y = text.verticalAlignment === 0x40 ? text.height - h : (text.verticalAlignment === 0x80 ? (text.height - h) / 2 : 0)
    return Qt.rect(x, y, w, h)
}

function rectIn(item, rect, other) {
    const p = item.mapToItem(other, rect.x, rect.y)
    return Qt.rect(p.x, p.y, rect.width, rect.height)
}

function intersects(a, b) {
    const w = Math.min(a.x + a.width, b.x + b.width) - Math.max(a.x, b.x)
    const h = Math.min(a.y + a.height, b.y + b.height) - Math.max(a.y, b.y)
    return w > 1 && h > 1
}

// A sibling that shows something of its own: a text, a control, or items holding them
// (a background or mouse area filling the parent is not one).
function showsSomething(item) {
    if (item.visible === false || item.opacity === 0 || item.width <= 0 || item.height <= 0) return false
    if (isShownText(item)) return true
    if (item.focusPolicy !== undefined) return true
    return item.children.length > 0 && item.color === undefined && item.acceptedButtons === undefined
}

function crossedSibling(text) {
    const parent = text.parent
    if (!parent) return ""
    const mine = rectIn(text, paintedRect(text), parent)
    for (let i = 0; i < parent.children.length; ++i) {
        const other = parent.children[i]
        if (other === text || !showsSomething(other)) continue
        const theirs = isShownText(other) ? rectIn(other, paintedRect(other), parent)
                                          : Qt.rect(other.x, other.y, other.width, other.height)
        if (intersects(mine, theirs)) return "overlaps \"" + (other.text || other.objectName || String(other)) + "\""
    }
    return ""
}

function leftArea(item, area, rect) {
    const r = rectIn(item, rect, area)
    return r.x < -1 || r.x + r.width > area.width + 1 ? "leaves the window's edge" : ""
}
