.pragma library

// Pure rules of the phone window's tool bar and the order picker, shared with their tests.

// The tools a phone window may show: "relay" only in the main edition, guarded
// tools only with their permission (`allowed(name)`).
function filterTools(defaults, projectName, guarded, allowed) {
    return defaults.filter(t => {
        if (t.name === "relay" && projectName !== "orvocloud") return false
        return guarded.indexOf(t.name) < 0 || allowed(t.name)
    })
}

// What the bar draws at a height: {display (entries, the overflow one with `more`
// true), columns, moreNeeded}. `moreEntry(expanded)` builds the overflow entry.
function layout(tools, height, buttonHeight, expanded, moreEntry) {
    const rows = Math.floor(height / buttonHeight)
    if (rows <= 0) return { display: [], columns: 1, moreNeeded: false }
    if (tools.length <= rows) return { display: tools.slice(), columns: 1, moreNeeded: false }
    const head = tools.slice(0, rows - 1)
    const more = Object.assign({ more: true }, moreEntry(expanded))
    if (!expanded) return { display: head.concat([more]), columns: 1, moreNeeded: true }
    return { display: head.concat([more], tools.slice(rows - 1)), columns: 2, moreNeeded: true }
}

// The tile index under a dragged face's centre in a grid of `count` tiles.
function pickerIndex(centreX, centreY, gridWidth, count, tileSize, spacing) {
    if (count <= 0) return -1
    const pitch = tileSize + spacing
    const columns = Math.max(1, Math.floor((gridWidth + spacing) / pitch))
    const lastRow = Math.floor((count - 1) / columns)
    const row = Math.max(0, Math.floor(centreY / pitch))
    if (row > lastRow) return count - 1
    const lastColumn = Math.min(columns, count - row * columns) - 1
    const column = Math.min(lastColumn, Math.max(0, Math.floor(centreX / pitch)))
    return Math.max(0, Math.min(count - 1, row * columns + column))
}
