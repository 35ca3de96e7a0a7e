// Stands in for a file dialog whose implementation needs a module that is not installed.
import Qt.labs.notinstalled
import QtQuick

Item {}
