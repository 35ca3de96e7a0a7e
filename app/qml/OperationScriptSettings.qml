import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import FluentUI
import Utils 1.0

// How one script is run: count, until stopped or for a total time, the pause
// between rounds, the speed and the tap jitter. Saved with the script.
FluPopup {
    id: popup

    property var store: OperationScriptStore
    property string scriptName: ""
    property string mode: "count"
    property int repeatCount: 1
    property int hours: 0
    property int minutes: 1
    property int seconds: 0
    property int intervalMinutes: 0
    property int intervalSeconds: 0
    property real speed: 1
    property bool jitter: false
    property string errorText: ""
    readonly property var speeds: [0.25, 0.5, 1, 1.5, 2, 3, 5]
    signal saved()

    closePolicy: Popup.CloseOnEscape

    function defaults() {
        return { mode: "count", repeats: 1, durationSeconds: 60, intervalSeconds: 0, speed: 1, jitter: false }
    }

    function apply(settings) {
        mode = String(settings.mode)
        repeatCount = Number(settings.repeats)
        const duration = Number(settings.durationSeconds)
        hours = Math.floor(duration / 3600)
        minutes = Math.floor(duration / 60) % 60
        seconds = duration % 60
        const interval = Number(settings.intervalSeconds)
        intervalMinutes = Math.floor(interval / 60)
        intervalSeconds = interval % 60
        speed = Number(settings.speed)
        jitter = settings.jitter === true
        // A field that was typed into no longer follows its binding.
        repeatField.value = repeatCount
        hoursField.value = hours
        minutesField.value = minutes
        secondsField.value = seconds
        intervalMinutesField.value = intervalMinutes
        intervalSecondsField.value = intervalSeconds
    }

    // False when the script cannot be read; nothing opens then.
    function openFor(name) {
        const script = store.load(name)
        if (!script.events || script.events.length === 0) return false
        scriptName = name
        const settings = defaults()
        const stored = script.runSettings && typeof script.runSettings === "object" ? script.runSettings : {}
        for (const key in settings) if (stored[key] !== undefined) settings[key] = stored[key]
        apply(settings)
        errorText = ""
        open()
        return true
    }

    function save() {
        for (const field of [repeatField, hoursField, minutesField, secondsField, intervalMinutesField, intervalSecondsField])
            field.commitInput()
        const duration = hours * 3600 + minutes * 60 + seconds
        if (mode === "duration" && duration === 0) {
            errorText = qsTr("运行总时长必须大于 0。")
            return false
        }
        const settings = { mode: mode, repeats: repeatCount, durationSeconds: Math.max(1, duration),
                           intervalSeconds: intervalMinutes * 60 + intervalSeconds, speed: speed, jitter: jitter }
        if (!store.saveSettings(scriptName, settings)) {
            errorText = qsTr("保存设置失败，请检查脚本后重试。")
            return false
        }
        saved()
        close()
        return true
    }

    component NumberField: FluentChevronSpinBox {
        implicitWidth: 96
    }

    contentItem: ColumnLayout {
        spacing: 10
        anchors.margins: 16

        FluText { text: qsTr("运行设置"); font.pixelSize: 16; font.bold: true; Layout.margins: 16; Layout.bottomMargin: 0 }
        FluText {
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.fillWidth: true
            elide: Text.ElideMiddle
            text: popup.scriptName
            color: "#666"
        }
        ScrollView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            clip: true
            ColumnLayout {
                width: popup.width - 32
                spacing: 8
                FluText { text: qsTr("运行方式"); font.bold: true }
                RowLayout {
                    FluRadioButton {
                        objectName: "scriptModeCount"
                        text: qsTr("循环运行")
                        checked: popup.mode === "count"
                        onClicked: popup.mode = "count"
                    }
                    NumberField {
                        id: repeatField
                        objectName: "scriptRepeats"
                        from: 1; to: 9999
                        disabled: popup.mode !== "count"
                        value: popup.repeatCount
                        onValueChanged: popup.repeatCount = value
                    }
                    FluText { text: qsTr("次") }
                }
                FluRadioButton {
                    objectName: "scriptModeManual"
                    text: qsTr("循环运行至手动停止")
                    checked: popup.mode === "manual"
                    onClicked: popup.mode = "manual"
                }
                RowLayout {
                    FluRadioButton {
                        objectName: "scriptModeDuration"
                        text: qsTr("循环运行总时长")
                        checked: popup.mode === "duration"
                        onClicked: popup.mode = "duration"
                    }
                    NumberField {
                        id: hoursField
                        objectName: "scriptHours"
                        from: 0; to: 23
                        disabled: popup.mode !== "duration"
                        value: popup.hours
                        onValueChanged: popup.hours = value
                    }
                    FluText { text: qsTr("时") }
                    NumberField {
                        id: minutesField
                        objectName: "scriptMinutes"
                        from: 0; to: 59
                        disabled: popup.mode !== "duration"
                        value: popup.minutes
                        onValueChanged: popup.minutes = value
                    }
                    FluText { text: qsTr("分") }
                    NumberField {
                        id: secondsField
                        objectName: "scriptSeconds"
                        from: 0; to: 59
                        disabled: popup.mode !== "duration"
                        value: popup.seconds
                        onValueChanged: popup.seconds = value
                    }
                    FluText { text: qsTr("秒") }
                }
                FluText { text: qsTr("循环间隔"); font.bold: true }
                RowLayout {
                    NumberField {
                        id: intervalMinutesField
                        objectName: "scriptIntervalMinutes"
                        from: 0; to: 1439
                        value: popup.intervalMinutes
                        onValueChanged: popup.intervalMinutes = value
                    }
                    FluText { text: qsTr("分") }
                    NumberField {
                        id: intervalSecondsField
                        objectName: "scriptIntervalSeconds"
                        from: 0; to: 59
                        value: popup.intervalSeconds
                        onValueChanged: popup.intervalSeconds = value
                    }
                    FluText { text: qsTr("秒") }
                }
                FluText { text: qsTr("运行速度"); font.bold: true }
                FluComboBox {
                    objectName: "scriptSpeed"
                    model: popup.speeds.map(s => qsTr("%1 倍速").arg(s))
                    currentIndex: Math.max(0, popup.speeds.indexOf(popup.speed))
                    onActivated: index => popup.speed = popup.speeds[index]
                }
                FluCheckBox {
                    objectName: "scriptJitter"
                    text: qsTr("点击位置随机微调")
                    checked: popup.jitter
                    onClicked: popup.jitter = checked
                }
                FluText {
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    font.pixelSize: 11
                    color: "#666"
                    text: qsTr("总时长包含循环间隔，倍速仅影响录制的操作。")
                }
                FluText {
                    objectName: "scriptSettingsError"
                    Layout.fillWidth: true
                    visible: popup.errorText !== ""
                    wrapMode: Text.Wrap
                    color: "#c42b1c"
                    text: popup.errorText
                }
            }
        }
        RowLayout {
            Layout.margins: 16
            Layout.topMargin: 0
            FluTextButton {
                objectName: "scriptSettingsDefaults"
                text: qsTr("恢复默认")
                onClicked: popup.apply(popup.defaults())
            }
            Item { Layout.fillWidth: true }
            FluButton {
                text: qsTr("取消")
                onClicked: popup.close()
            }
            FluFilledButton {
                objectName: "scriptSettingsSave"
                text: qsTr("保存设置")
                onClicked: popup.save()
            }
        }
    }
}
