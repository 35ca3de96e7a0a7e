.pragma library

// Helpers of the end-to-end driver documents.

function later(owner, fn, ms) {
    const timer = Qt.createQmlObject("import QtQuick; Timer { repeat: false }", owner)
    timer.interval = ms
    timer.triggered.connect(function () { timer.destroy(); fn() })
    timer.start()
}

function find(item, name) {
    if (!item) return null
    if (item.objectName === name) return item
    const kids = item.children || []
    for (let i = 0; i < kids.length; ++i) {
        const hit = find(kids[i], name)
        if (hit) return hit
    }
    const content = item.contentItem
    if (content && content !== item && kids.indexOf(content) < 0) return find(content, name)
    return null
}

function writeFile(path, text) {
    const xhr = new XMLHttpRequest()
    xhr.open("PUT", "file://" + path, false)
    xhr.send(text)
}
