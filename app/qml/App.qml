import QtQuick
import QtQuick.Window

Window {
    width: 480
    height: 320
    visible: true
    title: "Orvocloud"
}
