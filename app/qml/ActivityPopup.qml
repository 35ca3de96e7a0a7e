import QtQuick
import QtQuick.Controls
import FluentUI
import "ActivityModel.js" as ActivityModel

// The service's activities, one picture each. Only a picture or "关闭" closes it: the user
// is meant to see the promotion, so neither Escape nor a click beside it does.
FluPopup {
    id: popup
    property var model: []
    implicitWidth: 280
    implicitHeight: 400
    closePolicy: Popup.NoAutoClose
    dim: true
    background: Item {}

    function pictureOf(row) {
        if (!row) return ""
        const plain = String(row.popImgUrl).trim()
        if (SettingsHelper.getLanguage() !== "zh") return plain
        const zh = String(row.popImgUrlZh).trim()
        return zh !== "" ? zh : plain
    }

    function openActivity(row) {
        Logger.log("activity popup target", row.targetUrl)
        FluEventBus.post("activityEvent", row)
        popup.close()
        ReportHelper.reportLog("popup_img_click", { label: row.name })
    }

    contentItem: Column {
        spacing: 20
        FluCarousel {
            id: pages
            objectName: "activityCarousel"
            width: 280
            height: 358
            loopTime: 4000
            showIndicator: false
            model: ActivityModel.popupItems(popup.model)
            delegate: Component {
                Image {
                    id: picture
                    readonly property var row: parent ? parent.modelData : null
                    objectName: "activityPage"
                    asynchronous: true
                    fillMode: Image.PreserveAspectCrop
                    source: popup.pictureOf(row)
                    // Without a picture (none given, or it did not load) the activity shows its name.
                    Rectangle {
                        anchors.fill: parent
                        visible: picture.status !== Image.Ready
                        color: "#f2f6fc"
                        radius: 4
                        FluText {
                            anchors { fill: parent; margins: 16 }
                            text: picture.row ? picture.row.name : ""
                            wrapMode: Text.Wrap
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            font.pixelSize: 18
                        }
                    }
                    MouseArea {
                        objectName: "activityPageMouse"
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: popup.openActivity(picture.row)
                    }
                }
            }
        }
        FluTextButton {
            objectName: "activityCloseButton"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 80
            height: 32
            text: qsTr("关闭")
            textColor: "black"
            normalColor: "white"
            hoverColor: "white"
            onClicked: popup.close()
        }
    }
}
