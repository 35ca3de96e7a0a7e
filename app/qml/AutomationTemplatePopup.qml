import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import FluentUI
import Utils 1.0
import "."
import "AutomationTemplates.js" as Templates

// Picks one of the service's official automation templates for the given phones.
FluPopup {
    id: popup
    objectName: "automationTemplatePopup"
    property var mainWin: null
    property var pads: []
    property bool padsMatchSelection: true
    property var allScripts: []
    property var platformRows: []
    property var cards: []
    property string activePlatform: "all"
    property string query: ""
    property bool loading: false
    property string loadError: ""
    signal templatePicked(var scriptId, var padCodes)
    // Replaced in tests.
    property var sendRequest: function (callable) {
        Network.get(AppConfig.automationHost + "/scripts").addQuery("category", "official").addQuery("page", 1)
            .addQuery("size", 100).bind(popup).go(callable)
    }

    width: 900
    height: 620
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    onAboutToShow: load()
    onActivePlatformChanged: rebuildCards()
    onQueryChanged: rebuildCards()

    function load() {
        allScripts = []
        platformRows = []
        cards = []
        loadError = ""
        activePlatform = "all"
        search.text = ""
        query = ""
        loading = true
        sendRequest(callable)
    }
    function applyReply(body) {
        loading = false
        let list = null
        try {
            const reply = JSON.parse(body)
            list = reply && reply.data ? reply.data.list : null
        } catch (e) {
            list = null
        }
        if (!Array.isArray(list)) return fail()
        allScripts = Templates.kept(list)
        platformRows = Templates.rows(allScripts, qsTr("全部"))
        rebuildCards()
    }
    function fail() {
        loading = false
        allScripts = []
        platformRows = []
        cards = []
        loadError = qsTr("加载官方模板列表失败，请检查网络或自动化服务。")
    }
    function rebuildCards() { cards = Templates.cards(allScripts, activePlatform, query, qsTr("模板 #%1")) }
    function padCodes() {
        return (pads || []).map(p => p && p.padCode !== undefined && p.padCode !== null ? String(p.padCode) : "")
            .filter(c => c !== "")
    }
    function pick(card) {
        close()
        templatePicked(card.scriptId, padCodes())
    }

    NetworkCallable {
        id: callable
        onSuccess: result => popup.applyReply(result)
        onError: (status, errorString) => {
            console.log("[AutomationTemplatePopup] load failed:", status, errorString)
            popup.fail()
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 48
            FluText {
                anchors.left: parent.left
                anchors.leftMargin: 20
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("自动化")
                font.pixelSize: 16
                font.bold: true
            }
            FluIconButton {
                objectName: "automationClose"
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                iconText: "\u2715"
                onClicked: popup.close()
            }
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.bottomMargin: 20
            radius: 12
            border.color: "#E5E7EB"
            color: "transparent"
            RowLayout {
                anchors.fill: parent
                anchors.margins: 1
                spacing: 0
                ListView {
                    id: platformList
                    objectName: "automationPlatforms"
                    Layout.preferredWidth: 176
                    Layout.fillHeight: true
                    Layout.topMargin: 8
                    clip: true
                    model: popup.platformRows
                    delegate: Rectangle {
                        required property var modelData
                        readonly property bool active: popup.activePlatform === modelData.value
                        width: platformList.width - 16
                        x: 8
                        height: 35
                        radius: 6
                        color: active ? FluTheme.primaryColor : (rowMouse.containsMouse ? "#F3F4F6" : "transparent")
                        RowLayout {
                            anchors.fill: parent
                            anchors.leftMargin: 10
                            anchors.rightMargin: 10
                            spacing: 8
                            Image {
                                Layout.preferredWidth: 18
                                Layout.preferredHeight: 18
                                source: modelData.icon
                                visible: modelData.icon !== ""
                                sourceSize: Qt.size(18, 18)
                            }
                            FluText {
                                Layout.fillWidth: true
                                text: modelData.label
                                elide: Text.ElideRight
                                color: active ? "white" : FluTheme.textPrimary
                            }
                            Rectangle {
                                Layout.preferredHeight: 18
                                Layout.preferredWidth: Math.max(22, badge.implicitWidth + 10)
                                radius: 9
                                color: active ? "#33FFFFFF" : "#F3F4F6"
                                FluText {
                                    id: badge
                                    anchors.centerIn: parent
                                    text: String(modelData.count)
                                    font.pixelSize: 11
                                    color: active ? "white" : "#6B7280"
                                }
                            }
                        }
                        MouseArea {
                            id: rowMouse
                            anchors.fill: parent
                            hoverEnabled: true
                            cursorShape: Qt.PointingHandCursor
                            onClicked: popup.activePlatform = modelData.value
                        }
                    }
                }
                Rectangle { Layout.fillHeight: true; Layout.preferredWidth: 1; color: "#E5E7EB" }
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.margins: 16
                    spacing: 12
                    FluTextBox {
                        id: search
                        objectName: "automationSearch"
                        Layout.fillWidth: true
                        Layout.preferredHeight: 34
                        placeholderText: qsTr("模板名称")
                        onTextChanged: popup.query = text
                    }
                    FluText {
                        objectName: "automationError"
                        Layout.fillWidth: true
                        visible: popup.loadError !== ""
                        text: popup.loadError
                        color: "#EF4444"
                        wrapMode: Text.Wrap
                    }
                    FluText {
                        objectName: "automationEmpty"
                        Layout.fillWidth: true
                        visible: !popup.loading && popup.loadError === "" && popup.cards.length === 0
                        text: qsTr("没有找到符合条件的模板")
                        color: "#9CA3AF"
                        horizontalAlignment: Text.AlignHCenter
                    }
                    GridView {
                        id: grid
                        objectName: "automationCards"
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        clip: true
                        cellWidth: Math.floor(width / 2)
                        cellHeight: 90
                        model: popup.cards
                        delegate: AutomationTemplateCard {
                            width: grid.cellWidth - 8
                            height: grid.cellHeight - 8
                            onClicked: popup.pick(card)
                        }
                    }
                }
            }
            FluProgressRing {
                anchors.centerIn: parent
                visible: popup.loading
                width: 40
                height: 40
            }
        }
    }
}
