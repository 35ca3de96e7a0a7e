import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import FluentUI
import "SettingsRules.js" as Rules
import "MainWindowRules.js" as MainRules

// The settings page of the main window: titled cards beside a navigation
// list; every choice is stored the moment it is made.
Item {
    id: view
    property bool pullAllListSmallStreams: false
    property bool twoFactorAuthEnabled: false
    property bool twoFactorAuthBound: false
    property string androidDownloadUrl: ""
    property bool twoFactorAuthReminder: Rules.asBool(SettingsHelper.get("twoFactorAuthReminder", true))
    property bool nicknameEditMode: false
    property string currentSection: "account"
    property var sectionItems: ({})
    readonly property var sections: Rules.sections(AppConfig.channel)
    // Stored values are read again each time the page is shown.
    property int revision: 0
    onVisibleChanged: if (visible) revision++

    signal modifyEmailClicked()
    signal modifyPasswordClicked()
    signal toggle2FARequested(bool on)
    signal webviewPopupRequested()
    signal unbind2FARequested()
    signal req2FAStatusRequested()
    signal checkVersionRequested(string channel, int versionCode)
    signal pullAllListSmallStreamsToggled(bool on)
    signal stayOnTopChanged(bool on)
    signal runJavaScript(string script)
    signal shortcutsChanged()

    function host() { return view.Window.window }
    function triggerRefresh2FATimer() { req2FAStatusRequested() }

    ServiceRequests { id: requests; host: view.host() }

    function saveNickname() {
        const name = nickField.text.trim()
        if (name === "") return requests.notify(qsTr("昵称不能为空"))
        requests.send(Network.get(MainRules.query(AppConfig.apiHost + "/user/modifyNickname", { nickName: name })).bind(view), {
            ok: function () {
                if (view.host()) view.host().showSuccess(qsTr("昵称修改成功"))
                SettingsHelper.save("nickName", name)
                view.nicknameEditMode = false
                view.refreshUser()
            },
            fail: function (reply) { requests.notify(reply.msg); view.nicknameEditMode = false },
            unreadable: function () { view.nicknameEditMode = false },
            error: function (status, text) { requests.notify(text); view.nicknameEditMode = false }
        })
    }
    function refreshUser() {
        const phone = String(SettingsHelper.get("mobilePhone", ""))
        if (phone === "") return
        requests.send(Network.get(MainRules.query(AppConfig.apiHost + "/user/getUserInfo", { mobilePhone: phone })).bind(view), {
            ok: function (data) {
                if (!data) return
                console.debug("getUserInfo", data.nickName, data.mobilePhone, data.userId)
                SettingsHelper.save("nickName", data.nickName === undefined ? "" : String(data.nickName))
                accountModel.addItem(String(data.mobilePhone), String(data.token), String(data.nickName), Number(data.userId) || 0)
            },
            fail: function (reply) { console.debug("getUserInfo failed", reply.code, reply.msg) },
            error: function (status, text) { console.debug("getUserInfo failed", status, text) }
        })
    }

    function store(key, value) { SettingsHelper.save(key, value) }
    function scrollTo(key) {
        const item = sectionItems[key]
        if (!item) return
        currentSection = key
        scrollAnim.stop()
        scrollAnim.to = Math.max(0, Math.min(item.y + cards.y, flick.contentHeight - flick.height))
        scrollAnim.start()
    }
    function updateHighlight() {
        if (scrollAnim.running) return
        const tops = sections.filter(s => sectionItems[s.key]).map(s => ({ key: s.key, y: sectionItems[s.key].y + cards.y }))
        const key = Rules.sectionAt(tops, flick.contentY, flick.height)
        if (key !== "") currentSection = key
    }

    component Card: Rectangle {
        id: card
        property string title
        property string key
        default property alias rows: body.data
        Layout.fillWidth: true
        implicitHeight: body.implicitHeight + 56
        radius: 8
        color: FluTheme.dark ? "#2b2b2b" : "white"
        Component.onCompleted: if (key !== "") { const m = Object.assign({}, view.sectionItems); m[key] = card; view.sectionItems = m }
        onYChanged: Qt.callLater(view.updateHighlight)
        FluText { x: 20; y: 16; text: parent.title; font.pixelSize: 16; font.bold: true }
        ColumnLayout { id: body; x: 20; y: 48; width: parent.width - 40; spacing: 12 }
    }
    component Line: RowLayout {
        property string label
        default property alias cells: cellsRow.data
        Layout.fillWidth: true
        spacing: 12
        SettingsLabel { text: parent.label }
        RowLayout { id: cellsRow; Layout.fillWidth: true; spacing: 12 }
    }
    component Choice: FluRadioButton {
        property string key
        property var value
        property var fallback
        checked: SettingsHelper.get(key, fallback) == value
        onClicked: view.store(key, value)
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0
        ListView {
            id: nav
            Layout.preferredWidth: 170
            Layout.fillHeight: true
            model: view.sections
            currentIndex: view.sections.findIndex(s => s.key === view.currentSection)
            onCurrentIndexChanged: positionViewAtIndex(currentIndex, ListView.Contain)
            delegate: Rectangle {
                required property var modelData
                width: 170; height: 40
                color: modelData.key === view.currentSection ? ThemeUI.primaryBgColor : "transparent"
                FluText {
                    anchors { left: parent.left; leftMargin: 24; verticalCenter: parent.verticalCenter }
                    text: qsTr(modelData.text)
                    color: modelData.key === view.currentSection ? ThemeUI.primaryColor : FluTheme.textPrimary
                }
                TapHandler { onTapped: view.scrollTo(modelData.key) }
            }
        }
        Flickable {
            id: flick
            objectName: "settingsFlick"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentHeight: cards.implicitHeight + 40
            onContentYChanged: view.updateHighlight()
            onMovementStarted: scrollAnim.stop()
            onMovementEnded: view.updateHighlight()
            onContentHeightChanged: Qt.callLater(view.updateHighlight)
            ScrollBar.vertical: ScrollBar {}
            NumberAnimation { id: scrollAnim; target: flick; property: "contentY"; duration: 260; easing.type: Easing.InOutQuad }

            ColumnLayout {
                id: cards
                x: 20; y: 20
                width: flick.width - 40
                spacing: 16

                Card {
                    title: qsTr("账户"); key: "account"
                    Line {
                        label: qsTr("账户昵称:")
                        FluTextBox {
                            id: nickField
                            objectName: "nickField"
                            readOnly: !view.nicknameEditMode
                            cleanEnabled: false
                            text: {
                                view.revision
                                const n = String(SettingsHelper.get("nickName", ""))
                                return n === "" ? AppConfig.projectTitle : n
                            }
                        }
                        FluTextButton {
                            text: view.nicknameEditMode ? qsTr("保存") : qsTr("修改")
                            onClicked: {
                                if (view.nicknameEditMode) return view.saveNickname()
                                view.nicknameEditMode = true
                                nickField.forceActiveFocus()
                            }
                        }
                    }
                    Line {
                        label: qsTr("邮箱:")
                        FluText { text: view.revision, String(SettingsHelper.get("mobilePhone", "")); Layout.preferredWidth: 240 }
                        FluTextButton { text: qsTr("修改"); onClicked: view.modifyEmailClicked() }
                    }
                    Line {
                        label: qsTr("密码:")
                        FluText { text: "••••"; Layout.preferredWidth: 240 }
                        FluTextButton { text: qsTr("修改"); onClicked: view.modifyPasswordClicked() }
                    }
                    Line {
                        visible: AppConfig.projectName === "orvocloud"
                        label: qsTr("双重身份验证（2FA）:")
                        FluToggleSwitch {
                            objectName: "twoFactorSwitch"
                            checked: view.twoFactorAuthEnabled
                            onClicked: {
                                checked = Qt.binding(() => view.twoFactorAuthEnabled)
                                const action = Rules.twoFactorSwitchAction(view.twoFactorAuthEnabled, view.twoFactorAuthBound)
                                if (action === "toggleOff") view.toggle2FARequested(false)
                                else if (action === "toggleOn") view.toggle2FARequested(true)
                                else view.webviewPopupRequested()
                            }
                        }
                    }
                    Line {
                        visible: AppConfig.projectName === "orvocloud"
                        label: qsTr("身份验证器:")
                        FluCheckBox {
                            text: qsTr("开启2FA提醒")
                            checked: view.twoFactorAuthReminder
                            onClicked: { view.twoFactorAuthReminder = checked; view.store("twoFactorAuthReminder", checked) }
                        }
                        FluText { text: view.twoFactorAuthBound ? qsTr("已绑定") : qsTr("未绑定"); color: view.twoFactorAuthBound ? "#30BF8F" : "#999" }
                        FluTextButton { visible: view.twoFactorAuthBound; text: qsTr("解绑"); textColor: "#FF4C4C"; onClicked: view.unbind2FARequested() }
                    }
                }

                Card {
                    visible: AppConfig.channel !== "a001"
                    title: qsTr("版本信息"); key: AppConfig.channel !== "a001" ? "version" : ""
                    Line {
                        label: qsTr("版本信息:")
                        FluText { text: "v" + (typeof appBuildInfo !== "undefined" ? appBuildInfo.version : AppConfig.versionName) }
                        FluTextButton { text: qsTr("检测更新"); onClicked: view.checkVersionRequested(AppConfig.channel, AppConfig.versionCode) }
                    }
                    Line {
                        label: qsTr("构建时间:")
                        FluText {
                            text: typeof appBuildInfo === "undefined" ? ""
                                  : appBuildInfo.buildTime + (appBuildInfo.commit ? "  (" + appBuildInfo.commit + ")" : "")
                        }
                    }
                    // Until the service names the download there is nothing to show.
                    Line {
                        objectName: "androidDownloadRow"
                        visible: view.androidDownloadUrl !== ""
                        label: qsTr("Android下载:")
                        FluQRCode { text: view.androidDownloadUrl; size: 150; color: "black" }
                    }
                    Line {
                        label: qsTr("更多客户端:")
                        FluText {
                            text: qsTr("更多客户端请前往官网下载：") + "<a href=\"" + AppConfig.wwwHost + "\">" + AppConfig.wwwHost + "</a>"
                            textFormat: Text.RichText
                            onLinkActivated: function (link) { Qt.openUrlExternally(link) }
                        }
                    }
                }

                Card {
                    title: qsTr("全局设置"); key: "global"
                    Line {
                        label: qsTr("启动项:")
                        FluCheckBox {
                            text: qsTr("开机自启动")
                            Component.onCompleted: checked = AutoStartHelper.isAutoStartEnabled()
                            onClicked: AutoStartHelper.setAutoStartEnabled(checked)
                        }
                        FluCheckBox {
                            text: qsTr("始终保持在其他窗口前面")
                            checked: Rules.asBool(SettingsHelper.get("stayOnTop", false))
                            onClicked: { view.store("stayOnTop", checked); view.stayOnTopChanged(checked) }
                        }
                    }
                    Line {
                        label: qsTr("列表 / 群控推流:")
                        ColumnLayout {
                            FluText { text: qsTr("自动匹配云机推流方式") }
                            FluText { text: qsTr("列表画面与同步操作自动使用云机当前的推流方式。"); color: FluTheme.textSecondary; font.pixelSize: 12 }
                        }
                    }
                    Line {
                        label: qsTr("列表小流:")
                        ColumnLayout {
                            Layout.fillWidth: true
                            FluCheckBox {
                                text: qsTr("全量拉取列表小流")
                                checked: view.pullAllListSmallStreams
                                onClicked: {
                                    const on = checked
                                    checked = Qt.binding(() => view.pullAllListSmallStreams)
                                    view.pullAllListSmallStreamsToggled(on)
                                }
                            }
                            FluText {
                                Layout.fillWidth: true
                                wrapMode: Text.Wrap
                                font.pixelSize: 12
                                color: FluTheme.textSecondary
                                text: qsTr("仅本次运行有效。开启后拉取当前列表全部运行中实例的小流，会增加带宽和解码占用；关闭后恢复可视区优化。")
                            }
                        }
                    }
                    Line {
                        label: qsTr("关闭主面板时:")
                        Choice { text: qsTr("最小化"); key: "exitApp"; value: 1; fallback: 0 }
                        Choice { text: qsTr("退出程序"); key: "exitApp"; value: 0; fallback: 0 }
                    }
                }

                Card {
                    title: qsTr("云机权限管理"); key: "perm"
                    Line {
                        label: qsTr("云手机权限:")
                        FluCheckBox {
                            text: qsTr("麦克风")
                            checked: Rules.asBool(SettingsHelper.get("microphonePermission", true))
                            onClicked: view.store("microphonePermission", checked)
                        }
                        FluCheckBox {
                            text: qsTr("摄像头")
                            checked: Rules.asBool(SettingsHelper.get("cameraPermission", true))
                            onClicked: view.store("cameraPermission", checked)
                        }
                    }
                }

                SettingsPhoneCard { key: "ui"; view: view }

                SettingsSyncCard { key: "sync"; view: view }

                Card {
                    id: shortcutCard
                    title: qsTr("快捷键"); key: "shortcuts"
                    readonly property var shortcutRows: [["shortcutProjection", qsTr("一键投屏"), "shortcutPrev", qsTr("上一台")],
                                                 ["shortcutSort", qsTr("一键排序"), "shortcutNext", qsTr("下一台")],
                                                 ["shortcutClose", qsTr("一键关闭"), "shortcutScreenshot", qsTr("云机截图")]]
                    Line {
                        label: qsTr("快捷键设置:")
                        GridLayout {
                            // As many shortcut columns as the card has room for (a cell is about 232 px).
                            columns: Math.max(1, Math.min(4, Math.floor((shortcutCard.width - 40 - 130 - 12 + 12) / 244)))
                            columnSpacing: 12
                            Repeater {
                                id: pickers
                                model: [0, 1, 2, 3, 4, 5].map(i => ({ key: shortcutCard.shortcutRows[Math.floor(i / 2)][(i % 2) * 2],
                                                                      text: shortcutCard.shortcutRows[Math.floor(i / 2)][(i % 2) * 2 + 1] }))
                                delegate: RowLayout {
                                    required property var modelData
                                    property alias picker: pick
                                    SettingsLabel { text: qsTr(modelData.text); Layout.preferredWidth: 80; color: FluTheme.textPrimary }
                                    FluShortcutPicker {
                                        id: pick
                                        objectName: modelData.key
                                        Layout.preferredWidth: 140
                                        current: String(SettingsHelper.get(modelData.key, Rules.shortcutDefaults[modelData.key]))
                                        onAccepted: { view.store(modelData.key, current); view.shortcutsChanged() }
                                    }
                                }
                            }
                        }
                    }
                    FluButton {
                        text: qsTr("恢复默认排序")
                        onClicked: {
                            for (let i = 0; i < pickers.count; ++i) {
                                const row = pickers.itemAt(i)
                                view.store(row.modelData.key, Rules.shortcutDefaults[row.modelData.key])
                                row.picker.current = Rules.shortcutDefaults[row.modelData.key]
                            }
                            view.shortcutsChanged()
                            if (view.host()) view.host().showSuccess(qsTr("已恢复默认快捷键"))
                        }
                    }
                }
            }
        }
    }
}
