import QtQuick
import FluentUI

// A menu that carries an icon for its parent's delegate to draw.
FluMenu {
    property url iconSource
}
