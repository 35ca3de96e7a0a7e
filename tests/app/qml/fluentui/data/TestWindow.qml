import QtQuick
import FluentUI

FluWindow {
    width: 300
    height: 200
    title: "test"
    property bool allowClose: true
    property int argumentCount: 0
    closeListener: function () { return allowClose }
    onInitArgument: argumentCount++
}
