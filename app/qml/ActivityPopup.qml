import QtQuick
import QtQuick.Controls
import FluentUI
import "ActivityModel.js" as ActivityModel

// The service's activities, one picture each; a click posts "activityEvent".
FluPopup {
    id: popup
    property var model: []
    width: 280
    height: 400

    contentItem: Item {
        FluCarousel {
            id: pages
            anchors { fill: parent; topMargin: 28 }
            model: ActivityModel.popupItems(popup.model)
            delegate: Component {
                Image {
                    id: picture
                    readonly property var item: parent ? parent.modelData : null
                    fillMode: Image.PreserveAspectCrop
                    source: item ? (SettingsHelper.getLanguage() === "zh" && item.popImgUrlZh
                                    ? item.popImgUrlZh : (item.popImgUrl || "")) : ""
                    // Without a picture (none given, or it did not load) the activity shows its name.
                    Rectangle {
                        anchors.fill: parent
                        visible: picture.status !== Image.Ready
                        color: "#f2f6fc"
                        radius: 4
                        FluText {
                            anchors { fill: parent; margins: 16 }
                            text: picture.item ? String(picture.item.name || "") : ""
                            wrapMode: Text.Wrap
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            font.pixelSize: 18
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: { FluEventBus.post("activityEvent", parent.item); popup.close() }
                    }
                }
            }
        }
        FluIconButton {
            anchors { right: parent.right; top: parent.top }
            iconText: "\u2715"
            onClicked: popup.close()
        }
    }
}
