import QtQuick
import QtTest
import "../../../../app/qml/MainWindowRules.js" as Rules
import "../../../../app/qml/SessionCookies.js" as Cookies

TestCase {
    name: "MainWindowRules"

    function test_closeAction_data() {
        return [
            { tag: "prompt unset", prompt: undefined, app: 1, action: "dialog" },
            { tag: "prompt false", prompt: false, app: 0, action: "dialog" },
            { tag: "prompt as text, exit", prompt: "true", app: "0", action: "exit" },
            { tag: "remembered exit", prompt: true, app: 0, action: "exit" },
            { tag: "remembered tray", prompt: true, app: 1, action: "tray" },
            { tag: "tray as text", prompt: "true", app: "1", action: "tray" }
        ]
    }
    function test_closeAction(row) {
        compare(Rules.closeAction(row.prompt, row.app), row.action)
    }

    function test_trayFallback() {
        compare(Rules.trayHideMode(true), "hide")
        compare(Rules.trayHideMode(false), "minimize")
    }

    function test_cookieDomain_data() {
        return [
            { tag: "web host", host: "https://web.orvocloud.com", domain: ".orvocloud.com" },
            { tag: "deeper with port and path", host: "https://a.b.example.org:8443/x", domain: ".example.org" },
            { tag: "loopback address: host-only", host: "http://127.0.0.1:9", domain: "127.0.0.1" },
            { tag: "one-label host: host-only", host: "http://localhost:8080/", domain: "localhost" },
            { tag: "user part and upper case", host: "https://me@Web.Orvo.Test", domain: ".orvo.test" }
        ]
    }
    // The sign-in windows and the main window set their cookies through the same rule.
    function test_cookieDomain(row) {
        compare(Cookies.cookieDomain(row.host), row.domain)
        const set = []
        const domain = Cookies.setAll({ setCookie: (d, n, v) => set.push([d, n, v]) }, row.host,
                                      { lang: "en", userId: 7, token: "t", deviceKey: "k", client: "mac" })
        compare(domain, row.domain)
        compare(set, [[row.domain, "lang", "en"], [row.domain, "userId", "7"], [row.domain, "token", "t"],
                      [row.domain, "deviceKey", "k"], [row.domain, "client", "mac"]])
    }

    function test_securityBanner_data() {
        return [
            { tag: "main edition, nothing bound", project: "orvocloud", on: false, bound: false, reminder: true, shown: true },
            { tag: "bound but off", project: "orvocloud", on: false, bound: true, reminder: true, shown: true },
            { tag: "on and bound", project: "orvocloud", on: true, bound: true, reminder: true, shown: false },
            { tag: "reminder off", project: "orvocloud", on: false, bound: false, reminder: false, shown: false },
            { tag: "reminder stored as text", project: "orvocloud", on: false, bound: false, reminder: "false", shown: false },
            { tag: "sister edition", project: "quillphone", on: false, bound: false, reminder: true, shown: false }
        ]
    }
    function test_securityBanner(row) {
        compare(Rules.securityBannerVisible(row.project, row.on, row.bound, row.reminder), row.shown)
    }

    function test_cloudPercent_data() {
        return [
            { tag: "half", used: 50, limit: 100, share: 0.5 },
            { tag: "no limit", used: 50, limit: 0, share: 0 },
            { tag: "missing limit", used: 50, limit: undefined, share: 0 },
            { tag: "text numbers", used: "30", limit: "40", share: 0.75 },
            { tag: "nothing used", used: null, limit: 40, share: 0 }
        ]
    }
    function test_cloudPercent(row) {
        compare(Rules.cloudUsedPercent(row.used, row.limit), row.share)
    }

    function test_activityTarget_data() {
        const web = "https://web.orvocloud.com"
        return [
            { tag: "buy", item: { targetPage: "3", selectPage: "2" }, expect: { entry: "add", page: 1, url: web + "/buy" } },
            { tag: "cloud space", item: { targetPage: 3, selectPage: 3 },
              expect: { entry: "sapce", page: 2, script: "onCloudSpaceRefresh()" } },
            { tag: "wallet", item: { targetPage: "3", selectPage: "5" },
              expect: { entry: "wallet", page: 1, url: web + "/wallet?recharge=true" } },
            { tag: "dynamic proxy", item: { targetPage: "3", selectPage: "7" },
              expect: { entry: "proxy", page: 1, url: web + "/proxy?buy=true&dynamic=true" } },
            { tag: "unknown page", item: { targetPage: "3", selectPage: "9" }, expect: null },
            { tag: "own host", item: { targetPage: "4", targetUrl: web + "/event" },
              expect: { entry: "", page: 1, url: web + "/event" } },
            { tag: "sub-domain", item: { targetPage: "4", targetUrl: "https://m.web.orvocloud.com/a" },
              expect: { entry: "", page: 1, url: "https://m.web.orvocloud.com/a" } },
            { tag: "other domain", item: { targetPage: "4", targetUrl: "https://evil.example/x" },
              expect: { external: "https://evil.example/x" } },
            { tag: "domain only in the query", item: { targetPage: "4", targetUrl: "https://evil.example/?web.orvocloud.com" },
              expect: { external: "https://evil.example/?web.orvocloud.com" } },
            { tag: "look-alike suffix", item: { targetPage: "4", targetUrl: "https://xweb.orvocloud.com/x" },
              expect: { external: "https://xweb.orvocloud.com/x" } },
            { tag: "user info trick", item: { targetPage: "4", targetUrl: "https://web.orvocloud.com@evil.example/" },
              expect: { external: "https://web.orvocloud.com@evil.example/" } },
            { tag: "plain http", item: { targetPage: "4", targetUrl: "http://web.orvocloud.com/x" },
              expect: { external: "http://web.orvocloud.com/x" } },
            { tag: "no url", item: { targetPage: "4" }, expect: null },
            { tag: "other target", item: { targetPage: "1" }, expect: null }
        ]
    }
    function test_activityTarget(row) {
        compare(Rules.activityTarget(row.item, "https://web.orvocloud.com"), row.expect)
    }

    function test_bannerImage() {
        const b = { pcBannerUrl: "en.png", pcBannerUrlZh: "  zh.png " }
        compare(Rules.bannerImage(b, "zh"), "zh.png")
        compare(Rules.bannerImage(b, "en"), "en.png")
        compare(Rules.bannerImage({ pcBannerUrl: "en.png", pcBannerUrlZh: "  " }, "zh"), "en.png")
    }

    function test_fitToScreen() {
        compare(Rules.fitToScreen(1350, 800, 1000, 600, { x: 0, y: 0, width: 0, height: 0 }), null)
        compare(Rules.fitToScreen(1350, 800, 1000, 600, { x: 10, y: 20, width: 1920, height: 1050 }),
                { width: 1350, height: 800, minimumWidth: 1000, minimumHeight: 600, x: 295, y: 145 })
        compare(Rules.fitToScreen(1350, 800, 1000, 600, { x: 0, y: 0, width: 901, height: 500 }),
                { width: 901, height: 500, minimumWidth: 901, minimumHeight: 500, x: 0, y: 0 })
    }

    function test_purchaseUrl() {
        compare(Rules.purchaseUrl("https://w", "/proxy", "mac"), "https://w/proxy?from=pay_success_dialog")
        compare(Rules.purchaseUrl("https://w", "/proxy?buy=true", "tarncloud"),
                "https://w/proxy?buy=true&from=pay_success_dialog&brandName=tarncloud")
    }

    function test_teamSettings() {
        const personal = Rules.teamSettings(0, ["wallet_view"], 1, true)
        compare(personal.stored, { permissionList: "[]", isTeamSubUser: 0, isSuperAdminGroup: 0 })
        compare(personal.permissionList, [])
        const team = Rules.teamSettings(7, ["wallet_view"], 1, true)
        compare(team.stored, { permissionList: "[\"wallet_view\"]", isTeamSubUser: 1, isSuperAdminGroup: 1 })
        compare(team.isSuperAdminGroup, true)
        compare(Rules.teamSettings(7, null, 0, 1).stored, { permissionList: "[]", isTeamSubUser: 0, isSuperAdminGroup: 0 })
    }

    function test_query() {
        compare(Rules.query("/user/getUserInfo", { mobilePhone: "a+b@x.com" }), "/user/getUserInfo?mobilePhone=a%2Bb%40x.com")
        compare(Rules.query("/p", {}), "/p")
        compare(Rules.query("/p", { a: 1, b: "x y" }), "/p?a=1&b=x%20y")
    }

    function test_shortcutTable() {
        compare(Rules.shortcuts.map(s => s.key + "=" + s.sequence),
                ["shortcutProjection=Ctrl+Shift+S", "shortcutSort=Ctrl+Shift+O", "shortcutClose=Ctrl+Shift+Q",
                 "shortcutPrev=Ctrl+Left", "shortcutNext=Ctrl+Right", "shortcutScreenshot=Ctrl+Shift+C"])
    }
}
