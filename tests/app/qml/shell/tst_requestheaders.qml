import QtQuick
import QtTest
import "../../../../app/qml/RequestHeaders.js" as RequestHeaders

TestCase {
    name: "RequestHeaders"

    QtObject {
        id: config
        property int versionCode: 100100098
        property string apiHost: "https://api.example.test/ravcloud/api"
        property string automationHost: "https://auto.example.test/orvoauto/api"
        property string channel: "mac"
        property string registerChannel: ""
    }
    readonly property var settings: ({
        values: { userId: "10001", token: "tk-secret" },
        get: function (key, fallback) { return this.values[key] !== undefined ? this.values[key] : fallback },
        getLanguage: function () { return "en" }
    })

    function send(url) {
        const params = { headers: {}, url: function () { return url },
                         addHeader: function (k, v) { this.headers[k] = v } }
        RequestHeaders.add(params, config, settings)
        return params.headers
    }

    function test_identityOnlyToTheServiceHosts_data() {
        return [
            { tag: "api", url: "https://api.example.test/ravcloud/api/user/getUserInfo", identity: true },
            { tag: "automation", url: "https://auto.example.test/orvoauto/api/x", identity: true },
            { tag: "other host", url: "https://cdn.example.test/pkg.bin", identity: false },
            { tag: "look-alike", url: "https://api.example.test.evil.test/ravcloud/api/x", identity: false },
            { tag: "plain http to the api host", url: "http://api.example.test/ravcloud/api/x", identity: false },
            { tag: "api host in the path", url: "https://evil.test/https://api.example.test/", identity: false }
        ]
    }
    function test_identityOnlyToTheServiceHosts(row) {
        const h = send(row.url)
        compare(Object.keys(h).length, row.identity ? 8 : 6)
        compare(h.pcVersion, "100100098")
        compare(h.supplierType, "0")
        compare(h.terminalType, "win")
        compare(h["Accept-Language"], "en")
        compare(h.token, row.identity ? "tk-secret" : undefined)
        compare(h.userId, row.identity ? "10001" : undefined)
    }

    function test_purchaseNoticeIsWebEvenWithAQuery() {
        compare(send(config.apiHost + "/order/selectOrderShow?size=3").clientType, "web")
        compare(send(config.apiHost + "/order/other").clientType, "pc")
    }

    function test_invitationCodeReachesExactlyOneRequest() {
        config.registerChannel = "INV123"
        compare(send(config.apiHost + "/user/login").channel, "INV123")
        compare(send(config.apiHost + "/user/getUserInfo").channel, "mac")
        compare(config.registerChannel, "")
    }
}
