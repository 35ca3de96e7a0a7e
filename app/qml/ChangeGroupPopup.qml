import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import FluentUI
import Utils 1.0
import "."
import "GroupPolicy.js" as GroupPolicy

// Moves the checked devices into a group, spreads them over new numbered groups, or
// restores the team's default grouping, with one request.
FluPopup {
    id: popup
    implicitWidth: 600
    closePolicy: Popup.CloseOnEscape

    property int teamId: 0
    property var equipmentIds: []
    property var snapshotGroups: []
    property int snapshotTeamId: 0
    property int operationType: 3
    property int splitType: 1
    property bool busy: false
    property int generation: 0
    property var request: null
    property string errorMessage: ""
    property var groupChoices: []
    property int chosenIndex: -1
    property string prefix: ""
    property int eachCount: 1
    property int totalCount: 1
    // Sends the body; replaced in tests. A single attempt: creating groups is not idempotent.
    property var sendChange: function (body, callable) {
        let params = Network.postJson(AppConfig.apiHost + "/userPadGroup/operateUserPadGroup")
            .addList("equipmentList", body.equipmentList)
        for (const key in body) {
            if (key !== "equipmentList") params = params.add(key, body[key])
        }
        params.setRetry(1).bind(callable).go(callable)
    }

    readonly property bool isTeamPersonalView: GroupPolicy.isTeamPersonal(snapshotGroups)
    readonly property int previewGroupCount: {
        const n = equipmentIds.length
        if (operationType !== 4 || n === 0) return 0
        if (splitType === 1) return Math.ceil(n / Math.max(1, eachCount))
        return Math.max(1, Math.min(n, totalCount))
    }

    signal completed()
    signal failed(string message)

    readonly property string requestFailedText: qsTr("请求异常，请稍后再试")

    function init(groups, pads) {
        cancel()
        snapshotGroups = []
        equipmentIds = []
        snapshotTeamId = teamId
        snapshotGroups = JSON.parse(JSON.stringify(groups || []))
        const ids = []
        for (const pad of pads || []) {
            const id = pad ? Number(pad.equipmentId) : 0
            if (!id || ids.indexOf(id) >= 0) continue
            ids.push(id)
        }
        equipmentIds = ids
        groupChoices = snapshotGroups.filter(g => GroupPolicy.canReceive(g))
                                     .map(g => ({ groupId: g.groupId, groupName: g.groupName }))
        chosenIndex = groupChoices.length > 0 ? 0 : -1
        operationType = (isTeamPersonalView && groupChoices.length === 0) ? 4 : 3
        splitType = 1
        prefix = ""
        eachCount = Math.max(1, Math.min(ids.length, 10))
        totalCount = Math.max(1, Math.min(ids.length, 2))
        errorMessage = ""
        if (ids.length === 0) {
            failed(qsTr("请选择云机"))
            return
        }
        open()
    }

    function cancel() {
        generation++
        if (request) request.destroy()
        request = null
        busy = false
    }

    function fail(text) {
        errorMessage = text
        return null
    }

    function buildPayload() {
        const n = equipmentIds.length
        if (n === 0) return fail(qsTr("请选择云机"))
        const body = { equipmentList: equipmentIds.slice(), oldGroupId: "", operateType: operationType }
        if (snapshotTeamId > 0) body.teamId = snapshotTeamId
        if (operationType === 3) {
            if (chosenIndex < 0 || chosenIndex >= groupChoices.length) return fail(qsTr("请选择分组"))
            body.newGroupId = groupChoices[chosenIndex].groupId
        } else if (operationType === 4) {
            const trimmed = prefix.trim()
            if (trimmed === "") return fail(qsTr("请输入新分组名称前缀"))
            const suffix = previewGroupCount > 1 ? String(previewGroupCount).length : 0
            if (trimmed.length + suffix > 15)
                return fail(qsTr("前缀过长，分组名称最多15个字符（当前序号长度%1位）").arg(suffix))
            const count = splitType === 1 ? eachCount : totalCount
            if (!Number.isInteger(count) || count <= 0)
                return fail(splitType === 1 ? qsTr("请输入每组设备数量") : qsTr("请输入分组数量"))
            if (splitType === 2 && count > n) return fail(qsTr("分组数量不能大于已选设备数（%1）").arg(n))
            body.groupNamePrefix = trimmed
            body.splitType = splitType
            if (splitType === 1) body.eachGroupDeviceCount = count
            else body.totalGroupCount = count
        } else if (operationType !== 5 || !isTeamPersonalView) {
            return null
        }
        return body
    }

    function commitCounts() {
        if (eachBox.item) { eachBox.item.commitInput(); eachCount = eachBox.item.value }
        if (totalBox.item) { totalBox.item.commitInput(); totalCount = totalBox.item.value }
    }

    function submit() {
        if (busy || teamId !== snapshotTeamId) return
        commitCounts()
        errorMessage = ""
        const body = buildPayload()
        if (body === null) return
        busy = true
        generation++
        const run = generation
        const callable = callableComponent.createObject(popup, { run: run })
        request = callable
        sendChange(body, callable)
    }

    function current(callable) {
        return callable.run === generation && request === callable
    }

    function onReplySuccess(callable, result) {
        if (!current(callable) || teamId !== snapshotTeamId) return
        request = null
        busy = false
        callable.destroy()
        let reply
        try {
            reply = JSON.parse(result)
        } catch (e) {
            errorMessage = requestFailedText
            return
        }
        if (!reply || reply.code !== 200) {
            errorMessage = reply && reply.msg ? reply.msg : requestFailedText
            return
        }
        completed()
        close()
    }

    function onReplyError(callable, errorString) {
        if (!current(callable)) return
        request = null
        busy = false
        callable.destroy()
        errorMessage = errorString ? errorString : requestFailedText
    }

    Component {
        id: callableComponent
        NetworkCallable {
            id: callable
            property int run: 0
            onSuccess: result => popup.onReplySuccess(callable, result)
            onError: (status, errorString, result) => popup.onReplyError(callable, errorString)
        }
    }

    onTeamIdChanged: { cancel(); close() }
    onClosed: cancel()
    Component.onDestruction: cancel()
    onOperationTypeChanged: errorMessage = ""
    onSplitTypeChanged: errorMessage = ""
    onPrefixChanged: errorMessage = ""
    onEachCountChanged: errorMessage = ""
    onTotalCountChanged: errorMessage = ""
    onChosenIndexChanged: errorMessage = ""

    contentItem: ColumnLayout {
        spacing: 0
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 48
            FluText {
                anchors { left: parent.left; leftMargin: 20; verticalCenter: parent.verticalCenter }
                text: qsTr("设置分组")
                font.bold: true
                font.pixelSize: 16
            }
            Text {
                objectName: "closeButton"
                anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
                width: 24; height: 24
                text: "✕"
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                color: FluTheme.textSecondary
                MouseArea { anchors.fill: parent; onClicked: popup.close() }
            }
        }
        ScrollView {
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(form.implicitHeight, 420)
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            enabled: !popup.busy
            contentWidth: availableWidth
            ColumnLayout {
                id: form
                width: parent.width
                spacing: 12
                FluText {
                    visible: popup.isTeamPersonalView
                    text: qsTr("分组调整仅影响你在当前团队中的设备列表。")
                    color: "#666666"
                }
                FluText { text: qsTr("分组操作方式") }
                RowLayout {
                    FluRadioButton {
                        text: qsTr("加入已有分组"); checked: popup.operationType === 3
                        onClicked: popup.operationType = 3
                    }
                    FluRadioButton {
                        objectName: "createGroups"
                        text: qsTr("新建分组并加入"); checked: popup.operationType === 4
                        onClicked: popup.operationType = 4
                    }
                    FluRadioButton {
                        visible: popup.isTeamPersonalView
                        text: qsTr("恢复团队默认分类"); checked: popup.operationType === 5
                        onClicked: popup.operationType = 5
                    }
                }
                FluText { visible: popup.operationType === 3; text: qsTr("选择分组") }
                FluComboBox {
                    objectName: "groupTarget"
                    visible: popup.operationType === 3
                    Layout.fillWidth: true
                    model: popup.groupChoices
                    textRole: "groupName"
                    currentIndex: popup.chosenIndex
                    onActivated: index => popup.chosenIndex = index
                }
                FluText { visible: popup.operationType === 4; text: qsTr("新分组名称前缀") }
                FluTextBox {
                    objectName: "groupPrefix"
                    visible: popup.operationType === 4
                    Layout.fillWidth: true
                    placeholderText: qsTr("例如：业务组、客服组")
                    maximumLength: 15
                    text: popup.prefix
                    onTextEdited: popup.prefix = text
                }
                FluText { visible: popup.operationType === 4; text: qsTr("均分方式") }
                RowLayout {
                    visible: popup.operationType === 4
                    FluRadioButton {
                        text: qsTr("每组放多少台"); checked: popup.splitType === 1
                        onClicked: popup.splitType = 1
                    }
                    FluRadioButton {
                        text: qsTr("一共分几组"); checked: popup.splitType === 2
                        onClicked: popup.splitType = 2
                    }
                }
                FluText {
                    visible: popup.operationType === 4
                    text: popup.splitType === 1 ? qsTr("每组设备数量") : qsTr("分组数量")
                }
                Loader {
                    id: eachBox
                    active: popup.operationType === 4 && popup.splitType === 1
                    visible: active
                    sourceComponent: FluentChevronSpinBox {
                        objectName: "eachCount"
                        from: 1; to: Math.max(popup.equipmentIds.length, 1)
                        value: popup.eachCount
                        onValueChanged: popup.eachCount = value
                    }
                }
                Loader {
                    id: totalBox
                    active: popup.operationType === 4 && popup.splitType === 2
                    visible: active
                    sourceComponent: FluentChevronSpinBox {
                        objectName: "totalCount"
                        from: 1; to: Math.max(popup.equipmentIds.length, 1)
                        value: popup.totalCount
                        onValueChanged: popup.totalCount = value
                    }
                }
                FluText {
                    visible: popup.operationType === 4
                    text: qsTr("已选设备 %1 台，预计新建 %2 个分组").arg(popup.equipmentIds.length)
                                                              .arg(popup.previewGroupCount)
                }
                FluText {
                    objectName: "errorText"
                    visible: popup.errorMessage !== ""
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: popup.errorMessage
                    color: FluTheme.dark ? "#ff9999" : "#c42b1c"
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 65
            Layout.rightMargin: 20
            Item { Layout.fillWidth: true }
            FluButton { text: qsTr("取消"); onClicked: popup.close() }
            FluFilledButton {
                objectName: "confirmButton"
                text: qsTr("确定")
                enabled: !popup.busy
                onClicked: popup.submit()
            }
        }
    }
}
