pragma Singleton
import QtQuick

// What tells the editions apart: product, hosts, titles, icons, sign-in
// identifiers, version; and the stream quality levels.
QtObject {
    id: config

    readonly property var configuredProduct: typeof quillphoneBuildProduct !== "undefined" && quillphoneBuildProduct
                                             ? quillphoneBuildProduct : ({})
    readonly property bool develop: typeof developMode !== "undefined" && developMode === true
    property bool crashDumpAutoUpload: true

    // Built-in hosts per edition (production and test); each can be replaced
    // from the environment (see the README), e.g. by the local service emulator.
    readonly property var overrides: typeof hostOverrides !== "undefined" && hostOverrides ? hostOverrides : ({})
    readonly property bool sister: projectName === "quillphone"
    readonly property var hosts: sister ? ({
        api: "https://api.quillphone.com", apiTest: "https://api-test.quillphone.com",
        web: "https://www.quillphone.com", webTest: "https://web-test.quillphone.com",
        www: "https://quillphone.com", event: "https://event.quillphone.com"
    }) : ({
        api: "https://api.orvocloud.com", apiTest: "https://api-test.orvocloud.com",
        web: "https://web.orvocloud.com", webTest: "https://web-test.orvocloud.com",
        www: "https://www.orvocloud.com", event: "https://event.orvocloud.com"
    })
    readonly property string automationBase: "https://auto.orvocloud.com"
    readonly property string automationTestBase: "https://auto-test.quillphone.com"

    function host(name, builtIn) {
        return overrides[name] !== undefined && overrides[name] !== "" ? overrides[name] : builtIn
    }

    readonly property string apiHost: host("api", develop ? hosts.apiTest : hosts.api) + (sister ? "/quillphone/api" : "/ravcloud/api")
    readonly property string webHost: host("web", develop ? hosts.webTest : hosts.web)
    readonly property string automationHost: host("automation", develop ? automationTestBase : automationBase) + "/orvoauto/api"
    readonly property string googleId: (sister ? "304718925560-k2mwr9hbxe5tjnq7cz8vaylp3fgs6uod"
                                               : "2491736058412-w8ehn3zk5rc7xp2bvmq9tj4dyls6ufga") + ".apps.googleusercontent.com"
    readonly property string facebookId: sister ? "7290461358024613" : "413920657180354"
    readonly property string wwwHost: host("website", hosts.www)
    readonly property string channel: typeof channelName !== "undefined" && channelName !== "" ? channelName : "pc"
    property string registerChannel: ""
    readonly property string client: Qt.platform.os === "osx" ? "mac" : Qt.platform.os === "linux" ? "linux" : "win"
    readonly property int versionCode: configuredProduct.versionCode || 100100098
    readonly property string versionName: configuredProduct.versionName || "1.1.98"
    readonly property var windowSize: [Qt.size(480, 853), Qt.size(320, 568), Qt.size(160, 284)]
    readonly property var videoLevel: [
        { key: "uhd", resolution: 15, fps: 1, bitrate: 3 },
        { key: "hd", resolution: 12, fps: 8, bitrate: 1 },
        { key: "sd", resolution: 10, fps: 8, bitrate: 15 },
        { key: "smooth", resolution: 9, fps: 8, bitrate: 15 },
        { key: "public", resolution: 9, fps: 5, bitrate: 13 }
    ]
    readonly property string projectName: configuredProduct.projectName || "orvocloud"
    readonly property string projectTitle: channel === "a001" ? "Halvo 雲機"
                                         : channel === "tarncloud" ? "Tarncloud"
                                         : sister ? "Quillphone" : "Orvocloud"
    readonly property string projectIcon: channel === "a001" ? "qrc:/res/halvocloud.ico"
                                        : channel === "tarncloud" ? "qrc:/res/tarncloud.ico"
                                        : sister ? "qrc:/res/quillphone.ico" : "qrc:/res/orvocloud.ico"
    readonly property string reportHost: channel === "a001" || channel === "tarncloud"
                                         ? "" : host("analytics", hosts.event) + "/open/event/analysisLog"
    readonly property var deviceColorList: ["", "#141619", "#FF4C4C", "#F49322", "#18CECF", "#30BF8F", "#0079F2", "#7549F2"]
    readonly property int defaultVideoLevel: 1
    property var remoteVideoLevel: []
    property int remoteDefaultVideoLevel: -1
    property var remoteVideoLevelMap: ({})

    // The invitation code reaches exactly the request started here.
    function sendLoginRequest(request, callback, invitationCode) {
        registerChannel = invitationCode === undefined || invitationCode === null ? "" : String(invitationCode)
        try {
            request.go(callback)
        } finally {
            registerChannel = ""
        }
    }

    function getVideoLevelList() {
        return remoteVideoLevel.length > 0 ? remoteVideoLevel : videoLevel
    }

    function getDefaultVideoLevel() {
        return remoteDefaultVideoLevel >= 0 ? remoteDefaultVideoLevel : defaultVideoLevel
    }

    function getVideoLevel(value) {
        const list = getVideoLevelList()
        if (typeof value === "number") {
            const i = Math.trunc(value)
            if (i >= 0 && i < list.length) return list[i]
            if (list.length > 0) return list[Math.min(Math.max(getDefaultVideoLevel(), 0), list.length - 1)]
            return null
        }
        if (typeof value === "string") {
            if (remoteVideoLevelMap[value] !== undefined) return remoteVideoLevelMap[value]
            const local = videoLevel.find(l => l.key === value)
            return local === undefined ? null : local
        }
        return null
    }

    // Levels built from the service's "stream_resolution_list" configuration;
    // null when the reply does not carry a usable list.
    function parseStreamResolutionList(body) {
        const reply = JSON.parse(body)
        if (!reply || reply.code !== 200 || !reply.data || !reply.data.configValue) return null
        const values = JSON.parse(reply.data.configValue)
        if (!Array.isArray(values) || values.length === 0) return null
        const levels = []
        const byKey = {}
        let defaultIndex = -1
        for (const v of values) {
            if (!v || v.resolution === undefined || v.fps === undefined || v.bitrate === undefined) continue
            const level = {
                resolution: Number(v.resolution), fps: Number(v.fps), bitrate: Number(v.bitrate),
                is_default: v.is_default === true, key: v.key === undefined || v.key === null ? "" : String(v.key)
            }
            if (level.key !== "") byKey[level.key] = level
            if (level.is_default && defaultIndex < 0) defaultIndex = levels.length
            levels.push(level)
        }
        return levels.length > 0 ? { levels: levels, byKey: byKey, defaultIndex: defaultIndex } : null
    }

    function reqStreamResolutionList() {
        const url = apiHost + "/configure/getSystemConfig?configKey=stream_resolution_list"
        const xhr = new XMLHttpRequest()
        xhr.onreadystatechange = function () {
            if (xhr.readyState !== XMLHttpRequest.DONE) return
            if (develop) console.info("[AppConfig] Test API:", url, "HTTP", xhr.status)
            if (xhr.status < 200 || xhr.status > 299) {
                console.debug("[AppConfig] get stream_resolution_list error:", xhr.status, xhr.responseText)
                return
            }
            try {
                const parsed = parseStreamResolutionList(xhr.responseText)
                if (!parsed) return
                remoteVideoLevel = parsed.levels
                remoteVideoLevelMap = parsed.byKey
                remoteDefaultVideoLevel = parsed.defaultIndex
            } catch (e) {
                console.error("[AppConfig] parse stream_resolution_list failed:", e)
            }
        }
        xhr.open("GET", url)
        xhr.send()
    }

    Component.onCompleted: reqStreamResolutionList()
}
