import QtQuick
import QtQuick.Layouts
import FluentUI

// The phone window's title-bar strip while a script records or plays: state
// dot, elapsed time or round, pause/resume and finish.
Rectangle {
    id: bar

    property var pad: null

    readonly property var script: pad ? pad.operationScript : null
    readonly property int state: script ? script.state : 0
    readonly property bool paused: state === 2 || state === 5
    readonly property bool waiting: state === 3
    readonly property bool playback: state === 3 || state === 4 || state === 5
    property int elapsedSeconds: 0

    function twoDigits(n) { return (n < 10 ? "0" : "") + n }
    function clockText(seconds) {
        return twoDigits(Math.floor(seconds / 3600)) + ":" + twoDigits(Math.floor(seconds / 60) % 60) + ":"
                + twoDigits(seconds % 60)
    }
    readonly property string label: {
        if (playback) {
            if (waiting || !script) return "\u2014"
            return script.totalRounds > 0 ? script.currentRound + "/" + script.totalRounds : String(script.currentRound)
        }
        return clockText(elapsedSeconds)
    }
    function refresh() { elapsedSeconds = script ? Math.floor(script.elapsedMs() / 1000) : 0 }

    height: 30
    radius: 15
    color: "#33FFFFFF"
    implicitWidth: row.implicitWidth + 16

    onVisibleChanged: if (visible) refresh()
    onStateChanged: refresh()

    Timer {
        interval: 200
        repeat: true
        running: bar.visible && !bar.paused && !bar.playback
        onTriggered: bar.refresh()
    }

    RowLayout {
        id: row
        anchors.centerIn: parent
        spacing: 6
        Rectangle {
            objectName: "scriptBarDot"
            width: 7
            height: 7
            radius: 3.5
            color: bar.paused ? "#ffbc60" : bar.waiting ? "#8fa2b6" : bar.playback ? "#33ce97" : "#ff525c"
        }
        FluText {
            visible: bar.playback
            text: "\u21BB"
            color: "white"
            font.pixelSize: 12
        }
        FluText {
            objectName: "scriptBarLabel"
            text: bar.label
            color: "white"
            font.family: "Consolas"
            font.pixelSize: bar.playback && bar.pad && bar.pad.width < 300 && bar.label.length > 8 ? 10 : 12
        }
        FluTextButton {
            objectName: "scriptBarPause"
            text: bar.paused ? qsTr("继续") : qsTr("暂停")
            textColor: "white"
            font.pixelSize: 12
            enabled: !bar.waiting && (!bar.paused || (bar.pad.scriptReady && !bar.pad.interruptsGroupInput()))
            onClicked: bar.playback ? bar.pad.togglePlayback() : bar.pad.toggleRecording()
        }
        FluTextButton {
            objectName: "scriptBarFinish"
            text: bar.playback ? qsTr("结束播放") : qsTr("结束录制")
            textColor: "white"
            font.pixelSize: 12
            onClicked: bar.playback ? bar.pad.stopPlayback() : bar.pad.finishRecording()
        }
    }
}
