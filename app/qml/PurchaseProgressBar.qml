import QtQuick
import FluentUI

// The initialisation bar: the progress when known, else a block of 30 % sweeping across and back.
Rectangle {
    id: bar
    property int progress: -1
    readonly property bool indeterminate: progress < 0
    implicitHeight: 6
    radius: 3
    color: "#E5E7EB"
    clip: true
    Rectangle {
        id: fill
        height: parent.height
        radius: parent.radius
        color: bar.progress >= 100 ? "#22C55E" : FluTheme.primaryColor
        width: bar.indeterminate ? bar.width * 0.3 : bar.width * Math.min(100, bar.progress) / 100
        x: 0
    }
    SequentialAnimation {
        running: bar.indeterminate && bar.visible
        loops: Animation.Infinite
        onRunningChanged: if (!running) fill.x = 0
        NumberAnimation { target: fill; property: "x"; from: 0; to: bar.width * 0.7; duration: 1000 }
        NumberAnimation { target: fill; property: "x"; from: bar.width * 0.7; to: 0; duration: 1000 }
    }
}
