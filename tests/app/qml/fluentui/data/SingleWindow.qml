import QtQuick
import FluentUI

FluWindow {
    width: 300
    height: 200
    launchMode: FluWindowType.SingleTask
}
