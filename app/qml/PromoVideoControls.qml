import QtQuick
import QtQuick.Layouts
import FluentUI

// Play, time, position, volume and mute of the focused promotion video, shown while the
// pointer is over the video.
Item {
    id: controls
    property var player: null
    property bool shown: false

    function clock(ms) {
        const seconds = Math.max(0, Math.floor((ms || 0) / 1000))
        const s = seconds % 60
        return Math.floor(seconds / 60) + ":" + (s < 10 ? "0" + s : s)
    }

    HoverHandler {
        onHoveredChanged: {
            if (hovered) {
                hideDelay.stop()
                controls.shown = true
            } else {
                hideDelay.restart()
            }
        }
    }
    Timer { id: hideDelay; interval: 300; onTriggered: controls.shown = false }

    Rectangle {
        objectName: "promoControls"
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: 48
        color: "#99000000"
        opacity: controls.shown ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 200 } }
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            spacing: 10
            FluTextButton {
                objectName: "promoPlayPause"
                text: controls.player && controls.player.playing ? "❚❚" : "▶"
                textColor: "white"
                onClicked: if (controls.player) controls.player.playing ? controls.player.pause() : controls.player.play()
            }
            FluText {
                color: "white"
                font.pixelSize: 12
                text: controls.player ? controls.clock(controls.player.position) + " / " + controls.clock(controls.player.duration) : ""
            }
            FluSlider {
                id: positionSlider
                Layout.fillWidth: true
                from: 0
                to: controls.player && controls.player.duration > 0 ? controls.player.duration : 1
                value: pressed ? value : (controls.player ? controls.player.position : 0)
                onMoved: if (controls.player) controls.player.seek(value)
            }
            FluTextButton {
                objectName: "promoMute"
                text: controls.player && controls.player.volume === 0 ? "🔇" : "🔊"
                textColor: "white"
                onClicked: if (controls.player) controls.player.volume = controls.player.volume === 0 ? 1 : 0
            }
            FluSlider {
                objectName: "promoVolume"
                Layout.preferredWidth: 80
                from: 0
                to: 1
                stepSize: 0.01
                value: controls.player ? controls.player.volume : 1
                onMoved: if (controls.player) controls.player.volume = value
            }
        }
    }
}
