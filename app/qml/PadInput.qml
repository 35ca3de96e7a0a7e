import QtQuick
import "."
import "PadRules.js" as Rules

// The phone window's pointer input: touch with its 10 ms move gate and
// deduplication, wheel steps (coalesced for stream type 4) and navigation keys.
// `recorder` (optional) is fed before each send.
QtObject {
    id: input

    property var client: null
    property bool playing: false
    property var recorder: null
    property int direction: 0
    property int remoteDirection: 0
    property var now: function () { return Date.now() }

    property bool touchActive: false
    property point lastPoint: Qt.point(0, 0)
    property real lastMoveTime: 0
    property real touchWidth: 0
    property real touchHeight: 0

    property real wheelSum: 0
    property var wheelEvent: null

    function sendPadTouch(action, x, y, width, height) {
        if (!client || playing) return
        if (recorder) recorder.touch(action, x, y, width, height)
        client.sendTouchEvent(action, x, y, width, height)
    }

    function press(x, y, width, height) {
        if (!client) return
        lastPoint = Qt.point(Math.round(x), Math.round(y))
        lastMoveTime = 0
        touchActive = true
        touchWidth = width
        touchHeight = height
        sendPadTouch(0, lastPoint.x, lastPoint.y, width, height)
    }

    function moveIfChanged(x, y) {
        const p = Qt.point(Math.round(x), Math.round(y))
        if (p.x === lastPoint.x && p.y === lastPoint.y) return
        lastPoint = p
        lastMoveTime = now()
        sendPadTouch(2, p.x, p.y, touchWidth, touchHeight)
    }

    function move(x, y) {
        if (!touchActive || !client) return
        if (now() - lastMoveTime < 10) return
        moveIfChanged(x, y)
    }

    function release(x, y) {
        if (!touchActive || !client) return
        moveIfChanged(x, y)
        releaseTouch()
    }

    function releaseTouch() {
        if (!touchActive) return
        touchActive = false
        sendPadTouch(1, lastPoint.x, lastPoint.y, touchWidth, touchHeight)
    }

    function sendPadScroll(x, y, width, height, step) {
        if (!client || playing || width <= 0 || height <= 0) return
        const p = Rules.turnScroll(direction, remoteDirection, x, y, width, height)
        if (recorder) recorder.scroll(p.x, p.y, p.width, p.height, step)
        client.sendSwipe(0, p.x, p.y, p.width, p.height, step)
    }

    function wheel(delta, x, y, width, height) {
        if (!client || playing || delta === 0) return
        if (client.getStreamType() !== 4) return sendPadScroll(x, y, width, height, delta > 0 ? 1 : -1)
        if (wheelEvent && wheelEvent.client !== client) wheelSum = 0
        wheelSum += delta
        wheelEvent = { client: client, x: x, y: y, width: width, height: height }
        if (Math.abs(wheelSum) >= 120) flushWheel()
        wheelTimer.restart()
    }

    function flushWheel() {
        const e = wheelEvent
        const sum = wheelSum
        wheelSum = 0
        if (!e || !client || client.getStreamType() !== 4 || Math.abs(sum) < 1) return
        if (e.client === client) sendPadScroll(e.x, e.y, e.width, e.height, sum > 0 ? 1 : -1)
    }

    function flushPendingScroll() {
        wheelTimer.stop()
        flushWheel()
    }

    function sendNavigationKey(key) {
        if (!client || playing) return
        if (recorder) recorder.navigationKey(key)
        client.sendKeyCode(key)
    }

    // A key in the input-method field: keys from space up to ÿ are left to text input,
    // others go as key codes (0 press, 1 release; auto-repeat included). True when sent.
    function imeKey(key, pressed) {
        if (key >= 0x20 && key <= 0xff) return false
        const code = KeyMapper.getAndroidKeyCode(key)
        if (code < 0 || !client) return false
        client.sendKeyCode(pressed ? 0 : 1, code)
        return true
    }

    // Text typed while the phone's input method is open; it also goes through during playback.
    function sendText(text) {
        if (text && client) client.sendInputText(text)
    }

    property Timer wheelTimer: Timer {
        interval: 80
        repeat: false
        onTriggered: input.flushWheel()
    }
}
