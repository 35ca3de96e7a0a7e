import QtQuick
import QtTest
import "../../../../app/qml"

TestCase {
    name: "AppConfig"

    function cleanup() {
        AppConfig.remoteVideoLevel = []
        AppConfig.remoteVideoLevelMap = ({})
        AppConfig.remoteDefaultVideoLevel = -1
    }

    function test_localLevels() {
        compare(AppConfig.getVideoLevel(2.7).key, "sd")
        compare(AppConfig.getVideoLevel(9).key, "hd")  // outside: the default level
        compare(AppConfig.getVideoLevel("smooth").resolution, 9)
        compare(AppConfig.getVideoLevel(true), null)
        compare(AppConfig.getVideoLevel("none"), null)
    }

    function test_serviceLevelsReplaceLocalOnes() {
        const reply = JSON.stringify({ code: 200, data: { configValue: JSON.stringify([
            { resolution: 1, fps: 2, bitrate: 3, key: "a" },
            { resolution: 4, fps: 5 },
            { resolution: 7, fps: 8, bitrate: 9, key: "hd" },
            { resolution: 10, fps: 11, bitrate: 12, is_default: true, key: "c" }
        ]) } })
        const parsed = AppConfig.parseStreamResolutionList(reply)
        compare(parsed.levels.length, 3)  // the one without a bitrate is left out
        compare(parsed.defaultIndex, 2)
        AppConfig.remoteVideoLevel = parsed.levels
        AppConfig.remoteVideoLevelMap = parsed.byKey
        AppConfig.remoteDefaultVideoLevel = parsed.defaultIndex
        compare(AppConfig.getDefaultVideoLevel(), 2)
        compare(AppConfig.getVideoLevel("hd").resolution, 7)
        compare(AppConfig.getVideoLevel("uhd").resolution, 15)  // local key still found
    }

    function test_unusableRepliesChangeNothing_data() {
        return [
            { tag: "code", body: JSON.stringify({ code: 500, data: { configValue: "[1]" } }) },
            { tag: "empty list", body: JSON.stringify({ code: 200, data: { configValue: "[]" } }) },
            { tag: "no value", body: JSON.stringify({ code: 200, data: {} }) }
        ]
    }
    function test_unusableRepliesChangeNothing(row) {
        compare(AppConfig.parseStreamResolutionList(row.body), null)
    }

    function test_editionDefaults() {
        compare(AppConfig.projectName, "orvocloud")
        compare(AppConfig.projectTitle, "Orvocloud")
        compare(AppConfig.projectIcon, "qrc:/res/orvocloud.ico")
        compare(AppConfig.apiHost, "http://127.0.0.1:9/ravcloud/api")
        compare(AppConfig.reportHost, "http://127.0.0.1:9/open/event/analysisLog")
    }

    function test_sendLoginRequestClearsChannelEvenWhenStartingThrows() {
        const failing = { go: function () { throw new Error("boom") } }
        let seen = ""
        try {
            AppConfig.sendLoginRequest({ go: function () { seen = AppConfig.registerChannel } }, null, "INV1")
            AppConfig.sendLoginRequest(failing, null, "INV2")
        } catch (e) {}
        compare(seen, "INV1")
        compare(AppConfig.registerChannel, "")
    }
}
