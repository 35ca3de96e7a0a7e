.pragma library

// The left navigation's menus per edition and the main window's routing of
// a chosen entry to a page and a web address. Pure functions: the callers
// pass in the edition, the theme and the permission check.

// "sister" (quillphone), "main" (orvocloud outside the plain channels) or "plain".
function designOf(projectName, channel) {
    if (channel === "tarncloud" || channel === "a001") return "plain"
    if (projectName === "quillphone") return "sister"
    if (projectName === "orvocloud") return "main"
    return "plain"
}

const measures = {
    sister: { width: 220, iconOnlyWidth: 220, entryHeight: 40, iconSize: 24, margin: 0 },
    main: { width: 192, iconOnlyWidth: 80, entryHeight: 36, iconSize: 20, margin: 16 },
    plain: { width: 160, iconOnlyWidth: 80, entryHeight: 46, iconSize: 24, margin: 8 }
}

function entry(name, text, icon, extra) {
    const e = { name: name, text: text, icon: icon }
    if (extra) for (const k in extra) e[k] = extra[k]
    return e
}

// theme: { isThemeActive, menuIcon, menuTitle, topMenuIcon, topMenuTitle, buyIcon, shareIcon }
function themeMenuEntry(theme) {
    if (!theme || !theme.isThemeActive || !theme.menuIcon || !theme.menuTitle) return null
    return entry("theme_menu", theme.menuTitle, theme.menuIcon, { isThemeMenu: true })
}
function lotteryMenuEntry(theme) {
    if (!theme || !theme.isThemeActive || !theme.topMenuIcon || !theme.topMenuTitle) return null
    return entry("lottery_menu", theme.topMenuTitle, theme.topMenuIcon, { isThemeMenu: true })
}
function themedIcon(theme, field, fallback) {
    return theme && theme.isThemeActive && theme[field] ? theme[field] : fallback
}
function pushIf(list, e) { if (e) list.push(e) }

function plainMenu(channel, theme) {
    if (channel === "a001") {
        return [entry("device", qsTr("云机"), "qrc:/res/main/btn_halvocloud_normal.png"),
                entry("sapce", qsTr("云空间"), "qrc:/res/main/btn_space_normal.png"),
                entry("proxy", qsTr("代理IP"), "qrc:/res/main/btn_proxy.png")]
    }
    const list = [entry("device", qsTr("云机"), "qrc:/res/main/btn_cloud_normal.svg"),
                  entry("proxy", qsTr("代理IP"), "qrc:/res/main/btn_proxy.svg"),
                  entry("sapce", qsTr("云空间"), "qrc:/res/main/btn_space_normal.svg"),
                  entry("activation", qsTr("激活码"), "qrc:/res/main/btn_activation_normal.svg"),
                  entry("automation", qsTr("自动化"), "qrc:/res/main/btn_auto.png")]
    if (channel === "tarncloud") {
        pushIf(list, themeMenuEntry(theme))
        pushIf(list, lotteryMenuEntry(theme))
    }
    list.push(entry("wallet", qsTr("钱包"), "qrc:/res/main/btn_wallet.svg"))
    list.push(entry("appstore", qsTr("应用市场"), "qrc:/res/main/btn_appstore.svg"))
    return list
}

function sisterMenu(theme) {
    const nav = "qrc:/res/quillphone/navigation/"
    const list = [entry("add", qsTr("购买/续费"), themedIcon(theme, "buyIcon", nav + "nav_add.svg")),
                  entry("device", qsTr("我的云机"), nav + "nav_device.svg")]
    pushIf(list, lotteryMenuEntry(theme))
    list.push(entry("quillphone_shop", "QPShop", nav + "nav_shop.svg", {
        badge: "New", emphasized: true, gradientText: true,
        children: [{ name: "activation_store", text: qsTr("激活码商城") }, { name: "robux_market", text: qsTr("Robux 市场") },
                   { name: "script_market", text: qsTr("自动化市场") }, { name: "store", text: qsTr("QP魔盒") }]
    }))
    list.push(entry("invite", qsTr("福利中心"), themedIcon(theme, "shareIcon", "qrc:/res/main/btn_invite.svg")))
    pushIf(list, themeMenuEntry(theme))
    list.push(entry("wallet", qsTr("钱包"), nav + "nav_wallet.svg", { separatorBefore: true }))
    list.push(entry("sapce", qsTr("云盘"), nav + "nav_cloud.svg"))
    list.push(entry("appstore", qsTr("APP市场"), nav + "nav_app.svg"))
    list.push(entry("proxy", qsTr("代理IP"), nav + "nav_proxy.svg"))
    list.push(entry("team", qsTr("团队"), nav + "nav_team.svg", { separatorBefore: true }))
    list.push(entry("tools", qsTr("平台工具"), nav + "nav_tools.svg", {
        separatorBefore: true,
        children: [{ name: "quillphone_ai", text: "Quillphone Agent" }, { name: "activation", text: qsTr("激活码") },
                   { name: "api", text: "API" }]
    }))
    return list
}

function mainMenu(theme) {
    const nav = "qrc:/res/navigation/"
    const list = [
        entry("add", qsTr("购买/续费"), themedIcon(theme, "buyIcon", nav + "nav_add.svg"), { badge: qsTr("75折") }),
        entry("device", qsTr("我的云机"), nav + "nav_cloud_phone.svg"),
        entry("proxy", qsTr("代理IP"), nav + "nav_proxy.svg"),
        entry("store", qsTr("ORVO魔盒"), nav + "nav_orvo_box.svg", { badge: qsTr("永久") }),
        entry("plugin_market", qsTr("插件市场"), nav + "nav_plugin_market.svg", {
            parentNavigable: true, showChevron: true,
            children: [{ name: "code_sms", text: qsTr("短信接码") }, { name: "code_email", text: qsTr("邮箱接码") },
                       { name: "cloud_number", text: qsTr("云号码"), showNewBadge: true },
                       { name: "social_account", text: qsTr("社媒账号") },
                       { name: "contact_center", text: qsTr("通讯录中心"), showNewBadge: true },
                       { name: "cloud_test", text: qsTr("真机测试") }]
        }),
        entry("wallet", qsTr("钱包"), nav + "nav_wallet.svg", { separatorBefore: true }),
        entry("sapce", qsTr("云盘"), nav + "nav_cloud_disk.svg"),
        entry("", qsTr("自动化 + AI"), nav + "nav_automation_ai.svg", {
            preserveIconColor: true,
            children: [{ name: "automation", text: qsTr("自动化") }, { name: "automation_pro", text: qsTr("自动化Pro") },
                       { name: "mcp_connection", text: qsTr("MCP连接") },
                       { name: "aigc", text: qsTr("AI创作中心"), showNewBadge: true }]
        }),
        entry("appstore", qsTr("APP市场"), nav + "nav_app_market.svg"),
        entry("rom_store", qsTr("镜像市场"), nav + "nav_rom_market.svg"),
        entry("team", qsTr("团队"), nav + "nav_team.svg", { separatorBefore: true }),
        entry("invite", qsTr("推荐奖励"), themedIcon(theme, "shareIcon", nav + "nav_reward.svg"), { separatorBefore: true }),
        entry("activation", qsTr("激活码"), nav + "nav_activation.svg"),
        entry("develop", qsTr("开发者"), nav + "nav_developer.svg", {
            children: [{ name: "model_collection", text: qsTr("机型采集") }, { name: "rom", text: qsTr("ROM社区") },
                       { name: "api", text: "API" }]
        })
    ]
    pushIf(list, themeMenuEntry(theme))
    pushIf(list, lotteryMenuEntry(theme))
    return list
}

// The edition's full menu, before the permission filter.
function editionMenu(projectName, channel, theme) {
    const design = designOf(projectName, channel)
    const list = design === "sister" ? sisterMenu(theme) : design === "main" ? mainMenu(theme) : plainMenu(channel, theme)
    if (design !== "plain")
        list.splice(1, 0, entry("new_user_benefits", qsTr("新手福利"), "qrc:/res/navigation/nav_reward.svg"))
    return list
}

// Keeps what hasPermission(name) allows; a parent keeps its allowed children
// and goes when none is left. "new_user_benefits" only while it is shown.
function filterMenu(list, hasPermission, newUserBenefitsVisible) {
    const out = []
    for (const e of list) {
        if (e.name === "new_user_benefits" && !newUserBenefitsVisible) continue
        if (Array.isArray(e.children) && e.children.length > 0) {
            const children = e.children.filter(c => hasPermission(c.name))
            if (children.length === 0) continue
            const copy = Object.assign({}, e)
            copy.children = children
            out.push(copy)
        } else if (hasPermission(e.name)) {
            out.push(e)
        }
    }
    return out
}

function brandQuery(path, channel, separator) {
    return channel === "tarncloud" ? path + separator + "brandName=" + channel : path
}

// ctx: { webHost, channel, projectName, theme ({ menuUrl, menuRouter, topMenuUrl, topMenuRouter, themeName }),
//        deviceListEmpty, newUserBenefitsVisible }.
// Answers null for an unknown name, else { page, url?, label?, str1?, action? } where action is
// "cloudRefresh" (run the cloud page's refresh), "team" (needs a team) or "theme" (log the theme entry).
function routeFor(name, ctx) {
    const web = ctx.webHost
    const page1 = (path, label) => ({ page: 1, url: web + path, label: label })
    const fixed = {
        "add": ["/buy", "Buy"], "cloud_test": ["/cloud-test", "CloudTest"], "invite": ["/share", "Share"],
        "code": ["/code", "BuyCode"], "cloud_number": ["/cloud-number", "CloudNumber"],
        "plugin_market": ["/plugin-market", "PluginMarket"], "code_sms": ["/code-sms", "CodeSms"],
        "code_email": ["/code-email", "CodeEmail"], "social_account": ["/social-account", "SocialAccount"],
        "contact_center": ["/contact-center", "ContactCenter"], "appstore": ["/app-store/", "AppStore"],
        "store": ["/shop/list", "Store"], "automation": ["/flow-editor", "Automation"],
        "automation_pro": ["/automation-pro", "AutomationPro"], "mcp_connection": ["/mcp", "MCPConnection"],
        "api": ["/openapi/", "OpenApi"], "rom": ["/rom", "ROM"], "ai": ["/ai/image", "AI"],
        "aigc": ["/aigc/home", "AigcHome"], "orvo_ai": ["/orvo-ai", "ORVOAI"], "agent": ["/agent-market", "AgentMarket"],
        "mcp": ["/mcp-market", "MCPMarket"], "quillphone_ai": ["/quillphone-agent", "QUILLPHONEAI"],
        "quillphone_shop": ["/game-shop", "QPShop"], "robux_market": ["/game-shop", "QPShop"],
        "script_market": ["/script-market", "ScriptMarket"], "rom_store": ["/img-market", "ROMStore"],
        "model_collection": ["/model-collect", "ModelCollection"]
    }
    if (fixed[name] !== undefined) return page1(fixed[name][0], fixed[name][1])
    const theme = ctx.theme || {}
    switch (name) {
    case "device":
        if (ctx.projectName === "quillphone" && ctx.deviceListEmpty) return { page: 4, label: "Home", emptyList: true }
        return { page: 0, label: "Home" }
    case "new_user_benefits":
        return ctx.newUserBenefitsVisible ? page1("/new-user-benefits", "NewUserBenefits") : null
    case "proxy":
        return page1(ctx.channel === "tarncloud" ? "/proxy?brandName=" + ctx.channel : "/proxy", "Proxy")
    case "sapce":
        return { page: 2, label: "Cloud", action: "cloudRefresh" }
    case "activation":
        return page1(brandQuery("/activation-code/index", ctx.channel, "?"), "ActivationCode")
    case "activation_store":
        return page1(ctx.projectName === "quillphone" ? "/activation-code/shop/buy" : "/activation-code/shop",
                     "ActivationCodeShop")
    case "wallet":
        return page1(brandQuery("/wallet", ctx.channel, "?"), "Wallet")
    case "theme_menu":
        return { page: 1, url: theme.menuUrl ? theme.menuUrl : web + "/" + (theme.menuRouter || ""),
                 label: "ThemeMenu", str1: theme.themeName || "", action: "theme", title: theme.menuTitle || "" }
    case "lottery_menu":
        return { page: 1, url: theme.topMenuUrl ? theme.topMenuUrl : web + "/" + (theme.topMenuRouter || ""),
                 action: "theme", title: theme.topMenuTitle || "" }
    case "team":
        return { page: 1, url: web + "/team/settings", label: "Team", action: "team" }
    }
    return null
}
