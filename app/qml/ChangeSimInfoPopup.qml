import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import FluentUI
import Utils 1.0
import "."

// Changes the SIM operator of the devices; the change runs as a batch task on the service.
FluPopup {
    id: popup
    objectName: "changeSimInfoPopup"
    property var mainWin: null
    property var padCodes: []
    property var countries: []
    property var currentSuppliers: []
    property var selectedSupplier: null
    property bool loading: false
    property bool submitting: false
    readonly property bool busy: loading || submitting
    signal finished()
    width: 430
    closePolicy: Popup.CloseOnEscape

    function chinese() {
        const lang = String(SettingsHelper.getLanguage())
        return lang === "zh" || lang === "zh-hant"
    }
    function pick(a, b, c) { return String(a || b || c || "") }
    function countryName(c) {
        return chinese() ? pick(c.countryChinese, c.country, c.countryCode) : pick(c.country, c.countryChinese, c.countryCode)
    }
    function supplierName(s) { return chinese() ? pick(s.name, s.spn, s.numeric) : pick(s.spn, s.name, s.numeric) }
    function toast(text) { if (mainWin) mainWin.showError(text) }

    function showForPads(pads) {
        padCodes = (pads || []).map(p => p && p.padCode ? String(p.padCode) : "").filter(c => c !== "")
        selectedSupplier = null
        currentSuppliers = []
        open()
        if (countries.length === 0) loadCountries()
        else rebuildCountries()
    }
    function rebuildCountries() {
        countryBox.model = countries.map(c => countryName(c))
        countryBox.currentIndex = -1
        supplierBox.currentIndex = -1
    }
    function chooseCountry(index) {
        const c = countries[index]
        currentSuppliers = c && Array.isArray(c.simSupplier) ? c.simSupplier : []
        supplierBox.model = currentSuppliers.map(s => supplierName(s))
        supplierBox.currentIndex = currentSuppliers.length > 0 ? 0 : -1
        selectedSupplier = currentSuppliers.length > 0 ? currentSuppliers[0] : null
    }
    function loadCountries() {
        if (loading) return
        loading = true
        Network.get(AppConfig.apiHost + "/utils/sim").bind(popup).go(loadCallable)
    }
    function submit() {
        if (busy || padCodes.length === 0 || !selectedSupplier) return
        submitting = true
        Network.postBody(AppConfig.apiHost + "/utils/updateSimInfo").addHeader("Content-Type", "application/json")
            .setBody(JSON.stringify({ padCodes: padCodes, simSupplier: selectedSupplier }))
            .setRetry(1).bind(popup).go(submitCallable)
    }
    onClosed: submitting = false

    NetworkCallable {
        id: loadCallable
        onError: (status, errorString) => {
            console.log("[ChangeSimInfoPopup] load failed:", status, errorString)
            popup.toast(errorString || qsTr("请求失败"))
        }
        onSuccess: result => {
            let reply = {}
            try { reply = JSON.parse(result) || {} } catch (e) { reply = {} }
            if (reply.code !== 200) return popup.toast(reply.msg || qsTr("请求失败"))
            popup.countries = Array.isArray(reply.data) ? reply.data : []
            popup.rebuildCountries()
        }
        onFinish: popup.loading = false
    }
    NetworkCallable {
        id: submitCallable
        onError: (status, errorString) => {
            popup.submitting = false
            console.log("[ChangeSimInfoPopup] submit failed:", status, errorString)
            popup.toast(errorString || qsTr("请求失败"))
        }
        onSuccess: result => {
            popup.submitting = false
            let reply = {}
            try { reply = JSON.parse(result) || {} } catch (e) { reply = {} }
            if (reply.code !== 200 || !reply.data || !reply.data.batchId) return popup.toast(reply.msg || qsTr("请求失败"))
            popup.close()
            popup.finished()
        }
    }

    contentItem: ColumnLayout {
        spacing: 12
        RowLayout {
            Layout.fillWidth: true; Layout.margins: 16
            FluText { text: qsTr("SIM卡"); font.pixelSize: 16; font.bold: true; Layout.fillWidth: true }
            FluTextButton { text: "✕"; enabled: !popup.busy; onClicked: popup.close() }
        }
        GridLayout {
            columns: 2; Layout.leftMargin: 16; Layout.rightMargin: 16; Layout.fillWidth: true
            FluText { text: qsTr("国家地区") }
            FluComboBox {
                id: countryBox
                objectName: "simCountryBox"
                Layout.fillWidth: true
                enabled: !popup.busy && popup.countries.length > 0
                displayText: currentIndex < 0 ? qsTr("请选择") : currentText
                onActivated: popup.chooseCountry(currentIndex)
            }
            FluText { text: qsTr("运营商") }
            FluComboBox {
                id: supplierBox
                objectName: "simSupplierBox"
                Layout.fillWidth: true
                enabled: !popup.busy && popup.currentSuppliers.length > 0
                displayText: currentIndex < 0 ? qsTr("请选择") : currentText
                onActivated: popup.selectedSupplier = popup.currentSuppliers[currentIndex]
            }
        }
        RowLayout {
            Layout.fillWidth: true; Layout.margins: 16
            Item { Layout.fillWidth: true }
            FluButton { text: qsTr("取消"); enabled: !popup.busy; onClicked: popup.close() }
            FluFilledButton { objectName: "simConfirm"; text: qsTr("确定")
                              enabled: !popup.busy && popup.padCodes.length > 0 && popup.selectedSupplier !== null
                              onClicked: popup.submit() }
        }
    }
}
