import QtQuick
import QtTest
import "../../../../app/qml"
import "../../../../app/qml/ActivityModel.js" as ActivityModel

TestCase {
    name: "AppUtils"

    function test_permissions_data() {
        return [
            { tag: "no entry", menu: "copy", list: [], sub: 1, admin: false, allowed: true },
            { tag: "admin", menu: "reset", list: [], sub: 1, admin: true, allowed: true },
            { tag: "owner", menu: "reset", list: [], sub: 0, admin: false, allowed: true },
            { tag: "sub without list", menu: "reset", list: [], sub: 1, admin: false, allowed: false },
            { tag: "sub with it", menu: "reset", list: ["cloud_phone_reset"], sub: 1, admin: false, allowed: true },
            { tag: "sub with other", menu: "share", list: ["cloud_phone_reset"], sub: 1, admin: false, allowed: false },
            { tag: "admin flag not exactly true", menu: "share", list: [], sub: 1, admin: 1, allowed: false }
        ]
    }
    function test_permissions(row) {
        compare(AppUtils.hasMenuPermission(row.menu, row.list, row.sub, row.admin), row.allowed)
    }

    function test_leftMenu_data() {
        return [
            { tag: "device always", menu: "device", list: [], allowed: true },
            { tag: "no permission needed", menu: "aigc", list: [], allowed: true },
            { tag: "one of several", menu: "proxy", list: ["proxy_ip_export"], allowed: true },
            { tag: "missing", menu: "wallet", list: ["proxy_ip_export"], allowed: false },
            { tag: "empty list", menu: "add", list: [], allowed: false }
        ]
    }
    function test_leftMenu(row) {
        compare(AppUtils.hasLeftMenuPermission(row.menu, row.list, 1, false), row.allowed)
    }

    function test_remainingTime_data() {
        const s = 1000, m = 60 * s, h = 60 * m, d = 24 * h
        return [
            { tag: "day keeps zero hour", ahead: d + 5 * m + 500, text: "1天0时" },
            { tag: "minutes and seconds", ahead: 3 * m + 7 * s + 500, text: "3分7秒" },
            { tag: "past", ahead: -1000, text: "云机已过期" }
        ]
    }
    function test_remainingTime(row) {
        if (row.ahead < 0) ignoreWarning(/formatRemainingTime/)
        compare(AppUtils.formatRemainingTime(Date.now() + row.ahead), row.text)
    }

    function test_startupAndInvalidTimes() {
        compare(AppUtils.formatStartupTime(Date.now() - 30500), "30秒")
        compare(AppUtils.formatStartupTime(Date.now() + 10000), "已关机")
        compare(AppUtils.formatRemainingTime("soon"), "时间无效")
        const t = new Date(2024, 0, 2, 3, 4, 5).getTime()
        compare(AppUtils.formatTime(t), "2024-01-02 03:04:05")
    }

    function test_expiry() {
        const past = Date.now() - 1000
        verify(!AppUtils.isExpired({ supplierType: "6", signExpirationTimeTamp: past }))
        verify(AppUtils.isExpired({ supplierType: "5", signExpirationTimeTamp: past }))
        verify(!AppUtils.isExpired({ supplierType: "5", signExpirationTimeTamp: "x" }))
        verify(!AppUtils.isEffectivelyExpired({ cvmStatus: 102, supplierType: "5", signExpirationTimeTamp: past }))
        verify(AppUtils.isEffectivelyExpired({ cvmStatus: 100, supplierType: "5", signExpirationTimeTamp: past }))
        verify(AppUtils.isLessThan3Days(Date.now() + 1000))
        verify(!AppUtils.isLessThan3Days(Date.now() + 4 * 86400000))
        verify(AppUtils.isMonthlyDevice("9") && !AppUtils.isMonthlyDevice("6") && AppUtils.isMonthlyDevice("x"))
    }

    function test_standbyFallsBackTo7200() {
        compare(AppUtils.getStandbyDurationSeconds(), 7200)  // no settings store here: default 5
    }

    function test_addressChecks() {
        verify(AppUtils.isValidIp("10.0.255.1"))
        verify(!AppUtils.isValidIp("256.1.1.1"))
        verify(AppUtils.isValidDomain("proxy.example.com."))
        verify(!AppUtils.isValidDomain("-bad.com"))
    }

    function test_activityRows() {
        const rows = ActivityModel.bannerItems([{ bannerName: "x", targetPage: 3 }, null, [1], "s"])
        compare(rows.length, 1)
        compare(rows[0].targetPage, "3")
        compare(rows[0].pcBannerUrl, "")
        compare(ActivityModel.popupItems("nope").length, 0)
    }
}
