import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import FluentUI

// The phone window's side panel: live push (camera or video injection), ADB and key mapping.
Rectangle {
    id: panel

    property var tools: null
    property var keyMapOverlay: null
    property int page: 0
    property int liveTab: 0
    signal backRequested()
    signal keyMapSaved()
    signal uploadVideoRequested()

    color: "#FFF3F5F8"
    clip: true

    function copy(text) {
        FluTools.clipText(text)
        if (tools && tools.host) tools.host.showSuccess(qsTr("已复制到剪贴板"))
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 8
        spacing: 8

        FluTextButton {
            objectName: "padPanelBack"
            text: qsTr("返回")
            onClicked: panel.backRequested()
        }

        // ---- Live push ----
        ColumnLayout {
            objectName: "padLivePage"
            visible: panel.page === 0
            Layout.fillWidth: true
            spacing: 6
            RowLayout {
                FluTextButton {
                    objectName: "padLiveCameraTab"
                    text: qsTr("摄像头推流")
                    onClicked: panel.liveTab = 0
                }
                FluTextButton {
                    objectName: "padLiveInjectTab"
                    text: qsTr("无人直播推流")
                    onClicked: {
                        panel.liveTab = 1
                        panel.tools.openInjectionTab()
                    }
                }
            }
            ColumnLayout {
                visible: panel.liveTab === 0
                Layout.fillWidth: true
                FluText {
                    visible: panel.tools.videoList.length === 0
                    text: qsTr("未发现摄像头，无法开启")
                }
                FluComboBox {
                    objectName: "padCameraSelector"
                    visible: panel.tools.videoList.length > 0
                    Layout.fillWidth: true
                    model: panel.tools.videoList.map(d => String(d.deviceName))
                    currentIndex: panel.tools.savedCameraIndex(panel.tools.videoList)
                    onActivated: index => panel.tools.chooseCamera(index)
                }
                FluComboBox {
                    objectName: "padMicrophoneSelector"
                    enabled: panel.tools.client !== null
                    Layout.fillWidth: true
                    model: panel.tools.audioList.map(d => String(d.deviceName))
                    currentIndex: panel.tools.savedMicrophoneIndex(panel.tools.audioList)
                    onActivated: index => panel.tools.chooseMicrophone(index)
                }
            }
            ColumnLayout {
                visible: panel.liveTab === 1
                Layout.fillWidth: true
                FluText {
                    visible: panel.tools.currentInjectFile === ""
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: qsTr("请在列表中选择要推流的视频文件")
                }
                RowLayout {
                    visible: panel.tools.currentInjectFile !== ""
                    FluText {
                        Layout.fillWidth: true
                        elide: Text.ElideMiddle
                        text: {
                            const f = panel.tools.getVideoFile(panel.tools.currentInjectFile)
                            return panel.tools.currentInjectFile + (f ? " " + panel.tools.getFileSize(f.fileSize) : "")
                        }
                    }
                    FluTextButton { text: qsTr("结束"); onClicked: panel.tools.stopInjection() }
                }
                RowLayout {
                    FluText { text: qsTr("全部视频(") + panel.tools.videoFileListModel.length + ")" }
                    FluTextButton { text: qsTr("上传视频"); onClicked: panel.uploadVideoRequested() }
                }
                Repeater {
                    model: panel.tools.videoFileListModel
                    delegate: RowLayout {
                        required property var modelData
                        Layout.fillWidth: true
                        FluText {
                            Layout.fillWidth: true
                            elide: Text.ElideMiddle
                            text: String(modelData.fileName) + " " + panel.tools.getFileSize(modelData.fileSize)
                        }
                        FluText {
                            visible: String(modelData.downloadUrl || "").indexOf(panel.tools.currentInjectFile) >= 0
                                     && panel.tools.currentInjectFile !== ""
                            text: qsTr("推流中")
                        }
                        FluTextButton {
                            visible: !(String(modelData.downloadUrl || "").indexOf(panel.tools.currentInjectFile) >= 0
                                       && panel.tools.currentInjectFile !== "")
                            text: qsTr("开启推流")
                            onClicked: panel.tools.startInjection(modelData)
                        }
                        FluTextButton { text: qsTr("删除"); onClicked: panel.tools.reqDeleteVideoFile(modelData.fileId) }
                    }
                }
            }
        }

        // ---- ADB ----
        ColumnLayout {
            objectName: "padAdbPage"
            visible: panel.page === 1
            Layout.fillWidth: true
            spacing: 6
            Repeater {
                model: [{ label: qsTr("连接命令"), key: "adbCommand" }, { label: qsTr("连接密钥"), key: "adbKey" },
                        { label: qsTr("ADB地址"), key: "adbAddress" }]
                delegate: ColumnLayout {
                    required property var modelData
                    Layout.fillWidth: true
                    FluText { text: modelData.label; font.bold: true }
                    RowLayout {
                        FluText {
                            Layout.fillWidth: true
                            wrapMode: Text.WrapAnywhere
                            text: panel.tools[modelData.key]
                        }
                        FluTextButton { text: qsTr("复制"); onClicked: panel.copy(panel.tools[modelData.key]) }
                    }
                }
            }
            FluText { text: qsTr("ADB过期时间") + " " + panel.tools.adbExpireTime }
            RowLayout {
                FluText { text: qsTr("开启ADB") }
                FluToggleSwitch {
                    objectName: "padAdbSwitch"
                    checked: panel.tools.adbEnabled
                    onClicked: panel.tools.reqOpenADB(checked)
                }
            }
        }

        KeyMapPanel {
            objectName: "padKeyMapPage"
            visible: panel.page === 2
            overlay: panel.keyMapOverlay
            Layout.fillWidth: true
            onSaved: panel.keyMapSaved()
        }

        Item { Layout.fillHeight: true }
    }
}
