import QtQuick
import QtMultimedia

// One looping video of the promotion page; only the current tab's picture and sound show.
Item {
    id: item
    // Nothing is fetched while the page has no reason to play.
    property url source: ""
    property bool current: false
    property bool listEmpty: false
    property real volume: 1
    readonly property alias player: player
    readonly property bool playing: player.playbackState === MediaPlayer.PlayingState
    readonly property real position: player.position
    readonly property real duration: player.duration
    visible: current

    function play() { player.play() }
    function pause() { player.pause() }
    function stop() { player.stop() }
    function seek(ms) { player.position = ms }

    MediaPlayer {
        id: player
        loops: MediaPlayer.Infinite
        source: item.listEmpty ? item.source : ""
        videoOutput: output
        audioOutput: AudioOutput { muted: !item.current; volume: item.volume }
        // Slow sources: start once there is something to show.
        onMediaStatusChanged: {
            if ((mediaStatus === MediaPlayer.LoadedMedia || mediaStatus === MediaPlayer.BufferedMedia)
                    && item.current && item.listEmpty && playbackState !== MediaPlayer.PlayingState)
                play()
        }
        onErrorOccurred: function (error, errorString) { console.log("[PromoVideoView] player error:", error, errorString) }
    }
    VideoOutput { id: output; anchors.fill: parent }
}
