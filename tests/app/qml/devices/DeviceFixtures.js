.pragma library

function pad(code, equipmentId, extra) {
    const p = {
        padCode: code, equipmentId: equipmentId, padName: "Phone " + equipmentId, status: 1,
        cvmStatus: 100, streamType: 4, supplierType: "5", signExpirationTimeTamp: 1893456000000,
        createTime: 1700000000000 + equipmentId, countryCode: "SG", crvCountryMsg: "Singapore",
        configName: "Pixel", authorizeStatus: "unauthorized", shareStatus: "UNSHARED", imageVersion: 3
    }
    for (const key in extra || {}) p[key] = extra[key]
    return p
}

// `counts` devices per group; group ids 11, 12, ...
function groups(counts, extra) {
    const out = []
    let next = 1
    for (let g = 0; g < counts.length; ++g) {
        const pads = []
        for (let i = 0; i < counts[g]; ++i, ++next) pads.push(pad("AC" + String(next).padStart(5, "0"), next, extra))
        out.push({ groupId: 11 + g, groupName: "Group " + (g + 1), groupPadCount: pads.length, userPads: pads })
    }
    return out
}

// Puts the shared models back as main creates them, empty.
function resetModels(ctx) {
    ctx.proxyModel.sourceModel = ctx.baseModel
    ctx.treeProxyModel.sourceModel = ctx.treeModel
    ctx.selectedListModel.setSourceModel(ctx.treeModel)
    ctx.proxyModel.setAdvancedFilter({})
    ctx.proxyModel.setFilterString("")
    ctx.treeProxyModel.setFilterString("")
    ctx.baseModel.clearAllData()
    ctx.treeModel.clearAllData()
    ctx.authTreeModel.clearAllData()
    ctx.selectedListModel.clearAllData()
}
