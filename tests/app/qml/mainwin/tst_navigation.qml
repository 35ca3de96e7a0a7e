import QtQuick
import QtTest
import "../../../../app/qml"
import "../../../../app/qml/NavigationMenus.js" as Menus

TestCase {
    name: "Navigation"

    function names(list) {
        return list.map(e => e.children ? e.name + "[" + e.children.map(c => c.name).join(",") + "]" : e.name)
    }
    function allow(list, sub, admin) {
        return name => AppUtils.hasLeftMenuPermission(name, list, sub, admin)
    }

    function test_design_data() {
        return [
            { tag: "main", project: "orvocloud", channel: "mac", design: "main" },
            { tag: "sister", project: "quillphone", channel: "mac", design: "sister" },
            { tag: "a001 wins over product", project: "quillphone", channel: "a001", design: "plain" },
            { tag: "tarncloud", project: "orvocloud", channel: "tarncloud", design: "plain" }
        ]
    }
    function test_design(row) {
        compare(Menus.designOf(row.project, row.channel), row.design)
    }

    // What a member sees of the main edition's menu.
    function test_filter_data() {
        return [
            { tag: "sub-account without permissions", list: [], sub: 1, admin: false, benefits: false,
              menu: ["device", "plugin_market[social_account]", "[automation_pro,aigc]", "rom_store", "team", "develop[model_collection]"] },
            { tag: "sub-account with wallet and api", list: ["wallet_view", "other_api_management"], sub: 1, admin: false,
              benefits: false,
              menu: ["device", "plugin_market[social_account]", "wallet", "[automation_pro,mcp_connection,aigc]", "rom_store", "team",
                     "develop[model_collection,api]"] },
            { tag: "owner sees all", list: [], sub: 0, admin: false, benefits: true,
              menu: ["add", "new_user_benefits", "device", "proxy", "store",
                     "plugin_market[code_sms,code_email,cloud_number,social_account,contact_center,cloud_test]",
                     "wallet", "sapce", "[automation,automation_pro,mcp_connection,aigc]", "appstore", "rom_store", "team",
                     "invite", "activation", "develop[model_collection,rom,api]"] }
        ]
    }
    function test_filter(row) {
        const full = Menus.editionMenu("orvocloud", "mac", { isThemeActive: false })
        compare(names(Menus.filterMenu(full, allow(row.list, row.sub, row.admin), row.benefits)), row.menu)
    }

    function test_filterKeepsTheFullMenu() {
        const full = Menus.editionMenu("orvocloud", "mac", null)
        const before = JSON.stringify(full)
        Menus.filterMenu(full, allow([], 1, false), false)
        compare(JSON.stringify(full), before)
    }

    function test_themeEntries_data() {
        const theme = { isThemeActive: true, menuIcon: "m.png", menuTitle: "Fest", topMenuIcon: "t.png", topMenuTitle: "Draw" }
        return [
            { tag: "main: both at the end", project: "orvocloud", channel: "mac", theme: theme,
              at: { theme_menu: 15, lottery_menu: 16 } },
            { tag: "sister: lottery after device, theme after invite", project: "quillphone", channel: "mac", theme: theme,
              at: { lottery_menu: 3, theme_menu: 6 } },
            { tag: "inactive theme adds nothing", project: "orvocloud", channel: "mac",
              theme: Object.assign({}, theme, { isThemeActive: false }), at: { theme_menu: -1, lottery_menu: -1 } },
            { tag: "no title, no entry", project: "orvocloud", channel: "mac",
              theme: Object.assign({}, theme, { menuTitle: "" }), at: { theme_menu: -1, lottery_menu: 15 } },
            { tag: "a001 has no theme entries", project: "orvocloud", channel: "a001", theme: theme,
              at: { theme_menu: -1, lottery_menu: -1 } }
        ]
    }
    function test_themeEntries(row) {
        const list = Menus.editionMenu(row.project, row.channel, row.theme).map(e => e.name)
        for (const name in row.at) compare(list.indexOf(name), row.at[name], name)
    }

    function test_route_data() {
        const web = "https://web.example.com"
        return [
            { tag: "device", name: "device", page: 0, url: undefined, label: "Home" },
            { tag: "buy", name: "add", page: 1, url: web + "/buy", label: "Buy" },
            { tag: "proxy tarncloud", name: "proxy", channel: "tarncloud", page: 1,
              url: web + "/proxy?brandName=tarncloud", label: "Proxy" },
            { tag: "wallet", name: "wallet", page: 1, url: web + "/wallet", label: "Wallet" },
            { tag: "activation tarncloud", name: "activation", channel: "tarncloud", page: 1,
              url: web + "/activation-code/index?brandName=tarncloud", label: "ActivationCode" },
            { tag: "code shop sister", name: "activation_store", project: "quillphone", page: 1,
              url: web + "/activation-code/shop/buy", label: "ActivationCodeShop" },
            { tag: "cloud space", name: "sapce", page: 2, url: undefined, label: "Cloud", action: "cloudRefresh" },
            { tag: "robux shares the shop", name: "robux_market", page: 1, url: web + "/game-shop", label: "QPShop" },
            { tag: "routed without a menu", name: "orvo_ai", page: 1, url: web + "/orvo-ai", label: "ORVOAI" },
            { tag: "team needs a team", name: "team", page: 1, url: web + "/team/settings", label: "Team", action: "team" },
            { tag: "theme route", name: "theme_menu", page: 1, url: web + "/fest", label: "ThemeMenu", action: "theme" },
            { tag: "lottery url", name: "lottery_menu", page: 1, url: "https://x.example.com/draw", label: undefined,
              action: "theme" },
            { tag: "sister empty list shows promotion", name: "device", project: "quillphone", empty: true, page: 4,
              label: "Home" }
        ]
    }
    function test_route(row) {
        const r = Menus.routeFor(row.name, {
            webHost: "https://web.example.com", channel: row.channel || "mac", projectName: row.project || "orvocloud",
            theme: { menuRouter: "fest", topMenuUrl: "https://x.example.com/draw", themeName: "Fest" },
            deviceListEmpty: row.empty === true, newUserBenefitsVisible: false
        })
        compare(r.page, row.page)
        compare(r.url, row.url)
        compare(r.label, row.label)
        compare(r.action, row.action)
    }

    function test_unknownAndHiddenRoutes() {
        const ctx = { webHost: "https://w", channel: "mac", projectName: "orvocloud", theme: {}, newUserBenefitsVisible: false }
        compare(Menus.routeFor("nothing", ctx), null)
        compare(Menus.routeFor("new_user_benefits", ctx), null)
        ctx.newUserBenefitsVisible = true
        compare(Menus.routeFor("new_user_benefits", ctx).url, "https://w/new-user-benefits")
    }
}
