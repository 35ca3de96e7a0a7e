import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import FluentUI
import Utils 1.0

// The team selector of the main window's title bar.
Item {
    id: manager
    property int teamId: Number(SettingsHelper.get("teamId", 0))
    property var teamsModel: [personalEntry]
    property int currentIndex: 0
    property int isTeamSubUser: 0
    property bool teamInfoInitialized: false
    property var permissionList: []
    property var personalAccessInfo: null
    property bool canViewNewUserBenefits: false
    readonly property bool isSuperAdminGroup: teamsModel[currentIndex] !== undefined
                                              && teamsModel[currentIndex].isSuperAdminGroup === true
    readonly property var personalEntry: ({ teamName: qsTr("个人账号"), id: 0 })
    property color textColor: "black"
    signal menuSelected(int teamId)
    signal teamSetting(int teamId)
    signal createTeam()

    implicitWidth: 160
    implicitHeight: 30

    function hasPersonalAccessPermission(permission) {
        if (personalAccessInfo === null) return false
        if (!personalAccessInfo.controlled) return true
        return personalAccessInfo.permissions.indexOf(permission) >= 0
    }

    function getLanguageData(id) {
        const entry = teamsModel.find(t => Number(t.id) === Number(id))
        return entry === undefined ? null : entry
    }

    function storeTeam(id) {
        teamId = id
        SettingsHelper.save("teamId", id)
    }

    function ensureTeamSelected() {
        if (teamId !== 0) return teamId
        const team = teamsModel.find(t => Number(t.id) !== 0)
        if (team === undefined) return 0
        storeTeam(Number(team.id))
        menuSelected(teamId)
        return teamId
    }

    // currentIndex follows teamId; a team that is gone falls back to the personal account.
    function syncSelection() {
        const index = teamsModel.findIndex(t => Number(t.id) === teamId)
        if (index < 0) {
            if (teamId !== 0) storeTeam(0)
            currentIndex = 0
        } else {
            currentIndex = index
        }
    }
    onTeamsModelChanged: syncSelection()
    onTeamIdChanged: syncSelection()

    function applyReply(data) {
        canViewNewUserBenefits = !!data && (data.accessControlled === false
                                 || (Array.isArray(data.personalPermissionList)
                                     && data.personalPermissionList.indexOf("new_user_benefits_view") >= 0))
        personalAccessInfo = data ? { controlled: data.accessControlled === true,
                                      permissions: Array.isArray(data.personalPermissionList) ? data.personalPermissionList : [] }
                                  : null
        isTeamSubUser = data && data.isTeamSubUser ? Number(data.isTeamSubUser) : 0
        const teams = data && Array.isArray(data.teams) ? data.teams : []
        let firstTeam = -1
        if (!teamInfoInitialized && isTeamSubUser === 1 && teams.length > 0) firstTeam = Number(teams[0].id)
        teamsModel = [personalEntry].concat(teams)
        if (firstTeam >= 0) storeTeam(firstTeam)
        teamInfoInitialized = true
        permissionList = data && Array.isArray(data.permissionList) ? data.permissionList : []
    }

    function clearAccess() {
        canViewNewUserBenefits = false
        personalAccessInfo = null
    }

    property NetworkCallable callable: NetworkCallable {
        onSuccess: function (result) {
            let reply
            try { reply = JSON.parse(result) } catch (e) { return }
            if (reply.code === 200) {
                manager.applyReply(reply.data)
            } else {
                manager.clearAccess()
                manager.notify(String(reply.msg) + reply.code)
            }
        }
        onError: function (status, errorString) {
            manager.clearAccess()
            manager.notify(errorString)
        }
    }

    function notify(text) {
        const w = manager.Window.window
        if (w && w.showError) w.showError(text)
    }

    function reqTeamUserInfo() {
        Network.postJson(AppConfig.apiHost + "/userTeam/userInfo").bind(manager).go(callable)
    }

    Component.onCompleted: if (AppConfig.projectName === "orvocloud" || AppConfig.projectName === "quillphone") reqTeamUserInfo()

    Row {
        anchors.centerIn: parent
        spacing: 4
        FluText {
            width: Math.min(implicitWidth, manager.width - 24)
            elide: Text.ElideRight
            text: manager.teamsModel[manager.currentIndex] ? manager.teamsModel[manager.currentIndex].teamName : ""
            color: manager.textColor
        }
        FluText { text: "\u25BE"; color: manager.textColor }
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: { manager.reqTeamUserInfo(); list.open() }
    }

    Popup {
        id: list
        width: manager.width
        y: manager.height + 16
        padding: 4
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        background: Rectangle { radius: 4; color: "white"; border.color: "#e0e0e0" }
        contentItem: Column {
            Repeater {
                model: manager.teamsModel
                delegate: Rectangle {
                    required property var modelData
                    required property int index
                    width: list.availableWidth
                    height: 32
                    color: index === manager.currentIndex ? "#c4dcfe" : hover.hovered ? "#e0e0e0" : "transparent"
                    HoverHandler { id: hover }
                    FluText {
                        anchors { left: parent.left; leftMargin: 8; right: parent.right; verticalCenter: parent.verticalCenter }
                        elide: Text.ElideRight
                        text: modelData.teamName
                        color: "black"
                    }
                    TapHandler {
                        onTapped: {
                            if (index === manager.currentIndex) return
                            manager.storeTeam(Number(modelData.id))
                            manager.menuSelected(manager.teamId)
                            list.close()
                        }
                    }
                }
            }
            Rectangle { visible: manager.isTeamSubUser === 0; width: list.availableWidth; height: 1; color: "#e5e5e5" }
            FluTextButton {
                visible: manager.isTeamSubUser === 0
                text: qsTr("团队设置")
                onClicked: {
                    list.close()
                    const id = manager.ensureTeamSelected()
                    if (id === 0) manager.notify(qsTr("请先切换团队"))
                    else manager.teamSetting(id)
                }
            }
            FluTextButton {
                visible: manager.isTeamSubUser === 0
                text: qsTr("添加团队")
                onClicked: { manager.createTeam(); list.close() }
            }
        }
    }
}
