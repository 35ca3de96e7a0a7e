import QtQuick
import QtQuick.Controls
import FluentUI

// The language picker: shows the language in force and reports a choice;
// it changes nothing itself.
Item {
    id: picker
    property string languageId: "zh"
    property int currentIndex: indexOf(languageId)
    property int popupHeight: 540
    property color themeTextColor: "black"
    signal menuSelected(string code)

    readonly property var languages: [
        { name: "简体中文", code: "zh", flag: "zh" }, { name: "繁体中文", code: "zh-hant", flag: "zh-hant" },
        { name: "English", code: "en", flag: "en" }, { name: "Русский", code: "ru", flag: "ru" },
        { name: "한국어", code: "ko", flag: "ko" }, { name: "日本語", code: "ja", flag: "ja" },
        { name: "Tiếng Việt", code: "vi", flag: "vi" }, { name: "ไทย", code: "th", flag: "th" },
        { name: "Melayu", code: "ms", flag: "ms" }, { name: "العربية", code: "ar", flag: "ar" },
        { name: "Español", code: "es", flag: "es" }, { name: "Indonesia", code: "id", flag: "id" },
        { name: "Português", code: "pt", flag: "pt" }, { name: "اردو", code: "ur", flag: "ur" },
        { name: "Filipino", code: "fil", flag: "fil" }, { name: "ភាសាខ្មែរ", code: "km", flag: "km" },
        { name: "Français", code: "fr", flag: "fr" }, { name: "Українська", code: "uk", flag: "uk" },
        { name: "Türkçe", code: "tr", flag: "tr" }, { name: "Deutsch", code: "de", flag: "de" },
        { name: "हिंदी", code: "hi", flag: "hi" }
    ]

    function indexOf(code) {
        return Math.max(0, languages.findIndex(l => l.code === code))
    }
    function choose(index) {
        list.close()
        if (index === currentIndex) return
        menuSelected(languages[index].code)
    }

    implicitWidth: label.implicitWidth + 20
    implicitHeight: 28

    Row {
        anchors.centerIn: parent
        spacing: 4
        FluText { id: label; text: picker.languages[picker.indexOf(picker.languageId)].name; color: picker.themeTextColor }
        FluText { text: "\u25BE"; color: picker.themeTextColor }
    }
    MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: list.open() }

    Popup {
        id: list
        width: 120
        height: picker.popupHeight
        x: (picker.width - width) / 2
        y: picker.height + 16
        padding: 0
        closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
        background: Rectangle { color: "white"; radius: 4; border.color: "#e0e0e0" }
        ListView {
            anchors.fill: parent
            clip: true
            model: picker.languages
            delegate: Rectangle {
                required property var modelData
                required property int index
                width: ListView.view.width
                height: 32
                color: index === picker.currentIndex ? "#c4dcfe" : hover.hovered ? "#e0e0e0" : "transparent"
                Behavior on color { ColorAnimation { duration: 80 } }
                HoverHandler { id: hover }
                FluText {
                    anchors { left: parent.left; leftMargin: 12; verticalCenter: parent.verticalCenter }
                    text: modelData.name
                    color: "black"
                }
                TapHandler { onTapped: picker.choose(index) }
            }
        }
    }
}
