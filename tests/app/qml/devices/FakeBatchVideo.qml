import QtQuick

// A scripted batch video: legs by device code, routes by device code, and every
// call written to `calls` ("start A,B", "stop A", "sink A tile", "subscribe A,B", ...).
QtObject {
    property var calls: []
    property var starts: []
    property var legs: new Set()
    // device code -> "byte" | "velk" | "vorn" | "p2p" | "ignored"; absent: missing.
    property var routes: ({})
    property int building: 0
    property bool refreshAccepted: true
    property bool retain: false
    // A started device gets its leg at once (the SDK answers `contains` for legs being built).
    property bool legOnStart: true

    function note(text) { calls.push(text) }
    function start(config) {
        starts.push(config)
        note("start " + config.podIdList.join(","))
        if (legOnStart) for (const c of config.podIdList) legs.add(c)
    }
    function stop(code) { legs.delete(code); note("stop " + code) }
    function stopAll() { legs = new Set(); note("stopAll") }
    function contains(code) { return legs.has(code) }
    function buildingLegs() { return building }
    function subscribe(list) { note("subscribe " + (Array.isArray(list) ? list.join(",") : list)) }
    function unsubscribe(code) { note("unsubscribe " + code) }
    function refresh(list) { note("refresh " + list.join(",")); return refreshAccepted }
    function setVideoSink(code, sink) { note("sink " + code + " " + (sink ? (sink.objectName || "tile") : "null")) }
    function setRetainPreviewFrames(on) { retain = on }
    function setBatchControlObserver(o) {}
    function resolveRtcPodGroups(list) {
        const g = { bytePods: [], velkPods: [], vornPods: [], p2pPods: [], ignoredPods: [], missingPods: [],
                    pendingPods: [], unresolvedPods: [] }
        for (const c of list) {
            const r = routes[c]
            if (r) g[r + "Pods"].push(c)
            else { g.missingPods.push(c); g.unresolvedPods.push(c) }
        }
        return g
    }
    function callsOf(prefix) { return calls.filter(c => c.indexOf(prefix) === 0) }
    function reset() { calls = []; starts = []; legs = new Set(); routes = ({}); building = 0 }
}
