.pragma library

// The advanced filter's selection maps: category key -> array of chosen values.
// Values compare by their text form; a key exists only while its array is not empty.

function categories(options) {
    const o = options || {}
    const list = [
        { key: "group", label: qsTr("设备分组"), options: o.groups || [] },
        { key: "supplierType", label: qsTr("设备类型"), options: o.types || [] },
        { key: "countryCode", label: qsTr("国家地区"), options: o.countries || [] },
        { key: "configCode", label: qsTr("商品型号"), options: o.models || [] },
        { key: "androidVersion", label: qsTr("安卓版本"), options: o.androidVersions || [] },
        { key: "cvmStatus", label: qsTr("云机状态"), options: o.cvmStatuses || [] },
        { key: "proxy", label: qsTr("代理状态"),
          options: [{ value: "none", label: qsTr("未配置代理") }, { value: "has", label: qsTr("已配置代理") }] },
        { key: "authorizeStatus", label: qsTr("授权状态"), options: o.authStatuses || [] },
        { key: "shareStatus", label: qsTr("分享状态"),
          // the values devices carry in shareStatus
          options: [{ value: "SHARED", label: qsTr("分享中") }, { value: "UNSHARED", label: qsTr("未分享") }] },
        { key: "imageVersion", label: qsTr("使用镜像"), options: o.imageVersions || [] }
    ]
    if (o.hasTimed === true) {
        list.push({ key: "timedStatus", label: qsTr("计时设备状态"),
                    options: [{ value: "on", label: qsTr("开机") }, { value: "off", label: qsTr("关机") }] })
    }
    list.push({ key: "remainDays", label: qsTr("剩余时长"),
                options: [{ value: "7", label: qsTr("剩余7天") }, { value: "3", label: qsTr("剩余3天") },
                          { value: "1", label: qsTr("剩余1天") }, { value: "expired", label: qsTr("已过期") }] })
    list.push({ key: "remark", label: qsTr("有无备注"),
                options: [{ value: "has", label: qsTr("有备注") }, { value: "none", label: qsTr("无备注") }] })
    return list
}

function copy(map) {
    const out = {}
    for (const key in map) out[key] = map[key].slice()
    return out
}

function indexOfValue(list, value) {
    const text = String(value)
    for (let i = 0; i < list.length; ++i) {
        if (String(list[i]) === text) return i
    }
    return -1
}

function isSelected(map, key, value) {
    return !!map[key] && indexOfValue(map[key], value) >= 0
}

// Returns a new map with the value added when absent, removed when present.
function toggle(map, key, value) {
    const out = copy(map)
    const list = out[key] || []
    const at = indexOfValue(list, value)
    if (at >= 0) list.splice(at, 1)
    else list.push(value)
    if (list.length === 0) delete out[key]
    else out[key] = list
    return out
}

function allSelected(map, category) {
    const opts = category.options
    if (opts.length === 0) return false
    for (const opt of opts) {
        if (!isSelected(map, category.key, opt.value)) return false
    }
    return true
}

// Qt.Unchecked 0, Qt.PartiallyChecked 1, Qt.Checked 2.
function checkState(map, category) {
    if (allSelected(map, category)) return 2
    return (map[category.key] || []).length > 0 ? 1 : 0
}

function toggleAll(map, category) {
    const out = copy(map)
    if (category.options.length === 0 || allSelected(map, category)) delete out[category.key]
    else out[category.key] = category.options.map(o => o.value)
    return out
}

// Drops values (and whole categories) the options no longer offer.
function prune(map, cats) {
    const out = {}
    for (const key in map) {
        const category = cats.find(c => c.key === key)
        if (!category) continue
        const kept = map[key].filter(v => category.options.some(o => String(o.value) === String(v)))
        if (kept.length > 0) out[key] = kept
    }
    return out
}

function equal(a, b) {
    return JSON.stringify(a) === JSON.stringify(b)
}

function count(map) {
    let n = 0
    for (const key in map) n += map[key].length
    return n
}

function chips(map, cats) {
    const out = []
    for (const category of cats) {
        for (const value of map[category.key] || []) {
            const opt = category.options.find(o => String(o.value) === String(value))
            out.push({ key: category.key, value: value, label: opt ? opt.label : String(value) })
        }
    }
    return out
}

function matches(label, text) {
    return text === "" || String(label).toLowerCase().indexOf(text.toLowerCase()) >= 0
}
