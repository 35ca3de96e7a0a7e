.pragma library

// Pure helpers of the device page: card sizes, the custom scale, state and time texts,
// batch search and the list table's column widths.

const sizes = [[78, 139], [137, 244], [195, 349], [286, 512]]

function normaliseScale(value) {
    const n = Number(value)
    if (value === null || value === undefined || value === "" || !isFinite(n)) return 100
    return Math.max(40, Math.min(200, Math.round(n)))
}

// Portrait width and height; landscape swaps them.
function getViewSize(viewSize, customScale) {
    const size = Number(viewSize)
    if (size === 4) {
        const s = normaliseScale(customScale)
        return { width: Math.round(195 * s / 100), height: Math.round(349 * s / 100) }
    }
    const pair = sizes[size] || sizes[2]
    return { width: pair[0], height: pair[1] }
}

function viewSizeReportValue(viewSize) {
    return ["small", "middle", "big", "super", "custom"][Number(viewSize)] || "big"
}

// The direction word of the size reports: portrait pairs with "vertical".
function directionWord(direction) {
    return Number(direction) === 0 ? "vertical" : "horizontal"
}

// The start-up "home_style" report from the stored view settings (`get(key, default)`).
function homeStyleReport(get) {
    return { label: "stream", str1: directionWord(get("viewDirection", 0)),
             str2: viewSizeReportValue(get("viewSize", 2)) }
}

// Card size handed to the grid; the custom size never exceeds the grid's width.
function cardSize(viewSize, customScale, direction, gridWidth, gridSpacing) {
    const base = getViewSize(viewSize, customScale)
    const landscape = Number(direction) === 270
    let w = landscape ? base.height : base.width
    let h = landscape ? base.width : base.height
    if (Number(viewSize) === 4 && gridWidth > 0) {
        const available = Math.max(1, gridWidth - gridSpacing - 16)
        const fit = Math.min(1, available / w)
        w = Math.round(w * fit)
        h = Math.round(h * fit)
    }
    return { width: w, height: h }
}

function unknownState(status, cvmStatus) {
    return qsTr("未知状态") + "(" + status + "/" + cvmStatus + ")"
}

// The list table's state badge; `cvmLabel` is the loader's getCvmStatusLabel.
function stateBadgeText(status, cvmStatus, cvmLabel) {
    switch (Number(status)) {
    case 1: return cvmLabel(cvmStatus)
    case 2: return qsTr("已关机")
    case 3: return qsTr("开机中")
    case 6: return qsTr("关机中")
    default: return unknownState(status, cvmStatus)
    }
}

// A tile's text over its placeholder: the service's labels first, then the built-in
// ones except "正常".
function tileStatusText(status, cvmStatus, serviceLabels, builtInLabels) {
    const key = String(cvmStatus)
    switch (Number(status)) {
    case 1:
        if (serviceLabels && serviceLabels.hasOwnProperty(key)) return qsTr(serviceLabels[key])
        if (key !== "100" && builtInLabels && builtInLabels.hasOwnProperty(key)) return qsTr(builtInLabels[key])
        return unknownState(status, cvmStatus)
    case 2: return qsTr("已关机")
    case 3: return qsTr("开机中")
    case 6: return qsTr("关机中")
    default: return unknownState(status, cvmStatus)
    }
}

function isNew(createTime, now) {
    const t = Number(createTime)
    if (!createTime || !isFinite(t) || t <= 0) return false
    return now - t < 86400000
}

// Lines of the batch search box: trimmed, blank ones dropped.
function batchSearchIds(text) {
    return String(text || "").split(/\r\n|\r|\n/).map(s => s.trim()).filter(s => s !== "")
}

// The phone window opens only for a running, idle device.
function canOpenWindow(status, cvmStatus) {
    return Number(status) === 1 && (Number(cvmStatus) === 100 || Number(cvmStatus) === 101)
}

function tableColumns(withAuth) {
    const cols = [
        { key: "margin", title: "", base: 12 }, { key: "check", title: "", base: 40 },
        { key: "padCode", title: qsTr("云机ID"), base: 160 }, { key: "padName", title: qsTr("名称"), base: 120 },
        { key: "configName", title: qsTr("机型"), base: 100 }, { key: "android", title: qsTr("系统"), base: 100 },
        { key: "countryCode", title: qsTr("地区"), base: 60 }, { key: "state", title: qsTr("状态"), base: 80 },
        { key: "remain", title: qsTr("剩余时长"), base: 100 }
    ]
    if (withAuth) {
        cols.push({ key: "authorizedMobilePhone", title: qsTr("授权账号"), base: 120 },
                  { key: "authorizedCreateTime", title: qsTr("授权开始时间"), base: 150 },
                  { key: "authorizedExpirationTime", title: qsTr("授权结束时间"), base: 150 })
    }
    cols.push({ key: "network", title: qsTr("网络信息"), base: 400 })
    return cols
}

function columnScale(tableWidth, columns) {
    const sum = columns.reduce((n, c) => n + c.base, 0)
    return Math.max(1, (tableWidth - 100) / sum)
}

// A rubber band selects only once it is at least 10 x 10; edges do not count as overlap.
function intersects(a, b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height
}

function bandRect(start, end) {
    return { x: Math.min(start.x, end.x), y: Math.min(start.y, end.y),
             width: Math.abs(end.x - start.x), height: Math.abs(end.y - start.y) }
}
