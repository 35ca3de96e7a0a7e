import QtQuick
import QtQuick.Controls
import FluentUI

// Indeterminate by default; with indeterminate false it shows value (0..1).
Item {
    id: ring
    property bool indeterminate: true
    property real value: 0
    property int strokeWidth: 4
    property color color: FluTheme.primaryColor
    implicitWidth: 40
    implicitHeight: 40
    Canvas {
        id: canvas
        anchors.fill: parent
        property real angle: 0
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            ctx.lineWidth = ring.strokeWidth
            ctx.lineCap = "round"
            ctx.strokeStyle = ring.color
            const r = Math.min(width, height) / 2 - ring.strokeWidth
            const start = ring.indeterminate ? angle : -Math.PI / 2
            const sweep = ring.indeterminate ? Math.PI * 1.2 : Math.PI * 2 * Math.max(0, Math.min(1, ring.value))
            ctx.beginPath()
            ctx.arc(width / 2, height / 2, r, start, start + sweep)
            ctx.stroke()
        }
        NumberAnimation on angle {
            running: ring.indeterminate && ring.visible
            from: 0; to: Math.PI * 2; duration: 1000; loops: Animation.Infinite
        }
        onAngleChanged: requestPaint()
    }
    onValueChanged: canvas.requestPaint()
}
