import QtQuick
import QtQuick.Controls
import FluentUI
import "."
import "AdvancedFilter.js" as Filter

// Multi-valued device criteria. Edits go to a working copy; only confirming commits
// them and emits `applied` for the device proxy.
Popup {
    id: popup
    width: 440
    height: 520
    padding: 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    property var optionsData: ({})
    property var selections: ({})
    property var appliedSelections: ({})
    property string currentKey: "group"
    property string categorySearch: ""
    property string optionSearch: ""
    property int version: 0

    readonly property var categoryList: Filter.categories(optionsData)
    readonly property var visibleCategories: categoryList.filter(c => Filter.matches(c.label, categorySearch))
    readonly property var currentCategory: categoryList.find(c => c.key === currentKey) || null
    readonly property var visibleOptions: !currentCategory ? []
        : optionSearch === "" ? currentCategory.options
        : currentCategory.options.filter(o => Filter.matches(o.label, optionSearch))
    readonly property var chipList: { version; return Filter.chips(selections, categoryList) }
    readonly property int selectedCount: { version; return Filter.count(selections) }
    // How many choices the list is filtered by now.
    readonly property int appliedCount: Filter.count(appliedSelections)

    signal applied(var filterMap)

    function setWorking(map) {
        selections = map
        version++
    }

    function toggleValue(key, value) { setWorking(Filter.toggle(selections, key, value)) }
    function toggleCategory(key) {
        const category = categoryList.find(c => c.key === key)
        if (category) setWorking(Filter.toggleAll(selections, category))
    }
    function reset() { setWorking({}) }

    function confirm() {
        appliedSelections = Filter.copy(selections)
        applied(Filter.copy(appliedSelections))
        close()
    }

    function prune() {
        setWorking(Filter.prune(selections, categoryList))
        const committed = Filter.prune(appliedSelections, categoryList)
        if (!Filter.equal(committed, appliedSelections)) {
            appliedSelections = committed
            applied(Filter.copy(committed))
        }
    }
    onCategoryListChanged: prune()

    function keepInsideParent() {
        if (!parent) return
        if (x + width > parent.width) x = Math.max(8, parent.width - width - 8)
        if (x < 8) x = 8
        if (y + height > parent.height) y = Math.max(8, parent.height - height - 8)
        if (y < 8) y = 8
    }

    onAboutToShow: {
        setWorking(Filter.prune(Filter.copy(appliedSelections), categoryList))
        currentKey = "group"
        categorySearch = ""
        optionSearch = ""
        categoryField.text = ""
        optionField.text = ""
        Qt.callLater(keepInsideParent)
    }

    background: Rectangle {
        radius: 8
        color: FluTheme.surface
        border.color: FluTheme.border
    }

    component SearchField: Rectangle {
        property alias text: input.text
        property alias placeholder: hint.text
        height: 32
        radius: 4
        color: "white"
        border.color: "#dddddd"
        TextInput {
            id: input
            anchors { fill: parent; leftMargin: 8; rightMargin: 8 }
            verticalAlignment: TextInput.AlignVCenter
            font.pixelSize: 13
            clip: true
            selectByMouse: true
        }
        Text {
            id: hint
            anchors { fill: input }
            verticalAlignment: Text.AlignVCenter
            font.pixelSize: 13
            color: "#999999"
            visible: input.text === ""
        }
    }

    contentItem: Column {
        Row {
            height: 56
            x: 12
            spacing: 8
            SearchField {
                id: categoryField
                objectName: "categorySearch"
                anchors.verticalCenter: parent.verticalCenter
                width: 150
                placeholder: qsTr("搜索分类")
                onTextChanged: popup.categorySearch = text
            }
            SearchField {
                id: optionField
                objectName: "optionSearch"
                anchors.verticalCenter: parent.verticalCenter
                width: popup.width - 24 - 150 - 8
                placeholder: qsTr("搜索选项")
                onTextChanged: popup.optionSearch = text
            }
        }
        Rectangle { width: popup.width; height: 1; color: "#EEEEEE" }
        Row {
            height: popup.height - 56 - 1 - 104 - 56
            ListView {
                id: categoryView
                objectName: "categoryList"
                width: 200
                height: parent.height
                clip: true
                // Rows only while shown: a list that brings new choices would otherwise build
                // them for a closed popup, in the turn the list goes in.
                model: popup.visible ? popup.visibleCategories : []
                Rectangle {
                    z: -1
                    anchors.fill: parent
                    color: FluTheme.dark ? "#2B2B2B" : "#FAFAFB"
                }
                delegate: Rectangle {
                    required property var modelData
                    readonly property bool current: popup.currentKey === modelData.key
                    width: 200
                    height: 48
                    color: current ? (FluTheme.dark ? "#3A3A3A" : "white") : "transparent"
                    // Above the check box: a click anywhere on the row selects or clears all.
                    MouseArea {
                        z: 1
                        anchors.fill: parent
                        hoverEnabled: true
                        onEntered: popup.currentKey = modelData.key
                        onClicked: popup.toggleCategory(modelData.key)
                    }
                    FluCheckBox {
                        id: categoryBox
                        x: 12
                        anchors.verticalCenter: parent.verticalCenter
                        tristate: true
                        checkState: { popup.version; return Filter.checkState(popup.selections, modelData) }
                    }
                    Text {
                        objectName: "rowLabel"
                        anchors { left: categoryBox.right; leftMargin: 4; verticalCenter: parent.verticalCenter }
                        text: modelData.label
                        font.pixelSize: 14
                        color: current ? FluTheme.primaryColor : (FluTheme.dark ? "#DDDDDD" : "#333333")
                    }
                }
            }
            Rectangle { width: 1; height: parent.height; color: "#EEEEEE" }
            Item {
                width: popup.width - 201
                height: parent.height
                ListView {
                    id: optionView
                    objectName: "optionList"
                    anchors { fill: parent; margins: 8 }
                    spacing: 4
                    clip: true
                    model: popup.visible ? popup.visibleOptions : []
                    delegate: Rectangle {
                        required property var modelData
                        readonly property bool chosen: {
                            popup.version
                            return Filter.isSelected(popup.selections, popup.currentKey, modelData.value)
                        }
                        width: optionView.width
                        height: 40
                        radius: 4
                        color: chosen ? (FluTheme.dark ? "#33406B" : "#EAF2FF") : "transparent"
                        FluCheckBox {
                            id: optionBox
                            x: 8
                            anchors.verticalCenter: parent.verticalCenter
                            checked: parent.chosen
                        }
                        Text {
                            objectName: "rowLabel"
                            anchors { left: optionBox.right; leftMargin: 4; verticalCenter: parent.verticalCenter }
                            text: modelData.label
                            font.pixelSize: 13
                            color: FluTheme.textPrimary
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: popup.toggleValue(popup.currentKey, modelData.value)
                        }
                    }
                }
                Text {
                    anchors.centerIn: parent
                    visible: optionView.count === 0
                    text: qsTr("暂无可选项")
                    color: "#999999"
                }
            }
        }
        Rectangle {
            width: popup.width
            height: 104
            color: FluTheme.dark ? "#262626" : "#F7F8FA"
            Flickable {
                anchors { fill: parent; margins: 8 }
                clip: true
                contentHeight: chipFlow.height
                Flow {
                    id: chipFlow
                    width: parent.width
                    spacing: 6
                    Repeater {
                        model: popup.visible ? popup.chipList : []
                        delegate: Rectangle {
                            required property var modelData
                            height: 28
                            width: chipRow.width + 16
                            radius: 4
                            color: FluTheme.dark ? "#33406B" : "#EAF2FF"
                            Row {
                                id: chipRow
                                anchors.centerIn: parent
                                spacing: 6
                                Text { text: modelData.label; font.pixelSize: 12; color: FluTheme.primaryColor }
                                Text {
                                    text: "✕"
                                    font.pixelSize: 11
                                    color: FluTheme.primaryColor
                                    MouseArea {
                                        anchors { fill: parent; margins: -4 }
                                        onClicked: popup.toggleValue(modelData.key, modelData.value)
                                    }
                                }
                            }
                        }
                    }
                }
            }
            Text {
                anchors.centerIn: parent
                visible: popup.chipList.length === 0
                text: qsTr("暂无选择")
                color: "#999999"
            }
        }
        Item {
            width: popup.width
            height: 56
            Row {
                anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
                spacing: 8
                TextButton {
                    objectName: "resetButton"
                    width: 72; height: 32
                    text: qsTr("重置")
                    textSize: 13
                    textColor: "#333333"
                    backgroundColor: "white"
                    borderColor: "#dddddd"
                    borderSize: 1
                    borderRadius: 6
                    onClicked: popup.reset()
                }
                TextButton {
                    objectName: "confirmButton"
                    width: 96; height: 32
                    text: qsTr("确定") + " (" + popup.selectedCount + ")"
                    textSize: 13
                    backgroundColor: FluTheme.primaryColor
                    borderColor: FluTheme.primaryColor
                    borderRadius: 6
                    onClicked: popup.confirm()
                }
            }
        }
    }
}
