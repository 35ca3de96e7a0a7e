import QtQuick
import QtQuick.Layouts
import FluentUI

// The label of a settings line: it keeps its column and wraps there, so a long one in another
// language neither runs under the line's controls nor is cut.
FluText {
    Layout.preferredWidth: 130
    wrapMode: Text.Wrap
    color: FluTheme.textSecondary
}
