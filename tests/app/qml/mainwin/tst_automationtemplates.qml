import QtQuick
import QtTest
import "../../../../app/qml"
import "../../../../app/qml/AutomationTemplates.js" as Templates

// The automation templates popup: kept templates, platform rows, card order, icons and the pick.
Item {
    id: root
    width: 1000
    height: 700
    Component { id: popupComponent; AutomationTemplatePopup {} }

    function template(id, name, platform, usage, extra) {
        return Object.assign({ id: id, name: name, description: "", platform: platform, usageCount: usage,
                               icon: "", category: "official", userId: 0 }, extra || {})
    }

    TestCase {
        name: "AutomationTemplates"
        when: windowShown

        property var requests: 0
        function make(pads, match) {
            requests = 0
            const p = createTemporaryObject(popupComponent, root, { pads: pads || [], padsMatchSelection: match !== false })
            p.sendRequest = () => requests++
            p.open()
            return p
        }
        function reply(p, list) { p.applyReply(JSON.stringify({ code: 200, data: { list: list } })) }

        function test_only_official_templates_of_the_service_are_kept() {
            const kept = Templates.kept([
                template(1, "a", "tiktok", 1),
                template(2, "b", "tiktok", 1, { category: " Official " }),
                template(3, "c", "tiktok", 1, { userId: 77 }),
                template(4, "d", "tiktok", 1, { category: "user" }),
                template(5, "e", "tiktok", 1, { userId: null }),
                template(6, "f", "tiktok", 1, { userId: undefined })
            ])
            compare(kept.map(t => t.id), [1, 2, 5, 6])
        }

        function test_rows_follow_usage_and_the_table_breaks_ties() {
            const list = [template(1, "a", "facebook", 5), template(2, "b", " TikTok ", 3), template(3, "c", "tiktok", 2),
                          template(4, "d", "instagram", 5), template(5, "e", "Unknown", 100), template(6, "f", "youtube", "x")]
            const rows = Templates.rows(list, "全部")
            compare(rows.map(r => r.value + ":" + r.count),
                    ["all:6", "instagram:1", "facebook:1", "tiktok:2", "youtube:1"])
            compare(rows[1].icon, "qrc:/res/automation/instagram.svg")
        }

        function test_cards_order_filter_and_titles() {
            const list = [template(1, "Zed", "tiktok", 1), template(2, "alpha", "tiktok", 9),
                          template(3, "Later", "", 50), template(4, "  ", "facebook", 20, { description: " likes " }),
                          template(5, "Other", "Zzz", 1), template(6, "Beta", "tiktok", 9)]
            // tiktok 19 and facebook 20 by usage; "zzz" 1 ties nothing; no platform last
            compare(Templates.cards(list, "all", "", "模板 #%1").map(c => c.title),
                    ["模板 #4", "Beta", "alpha", "Zed", "Other", "Later"])
            compare(Templates.cards(list, "TikTok", "", "模板 #%1").map(c => c.scriptId), [6, 2, 1])
            compare(Templates.cards(list, "all", " LIKE", "模板 #%1").map(c => c.scriptId), [4])
            compare(Templates.cards(list, "all", "", "模板 #%1")[0].desc, "likes")
            compare(Templates.cards([template("x1", "n", "", 0)], "all", "", "模板 #%1")[0].scriptId, 0)
        }

        function test_icons_remote_and_local() {
            const list = [template(1, "a", "tiktok", 1, { icon: "//cdn.example/a.png" }),
                          template(2, "b", "facebook", 1, { icon: "HTTP://cdn.example/b.png" }),
                          template(3, "c", "facebook", 1, { icon: "img/c.png" })]
            const cards = Templates.cards(list, "all", "", "模板 #%1")
            const byId = {}
            for (const c of cards) byId[c.scriptId] = c
            compare(byId[1].remoteIcon, "https://cdn.example/a.png")
            compare(byId[1].localIcon, "qrc:/res/automation/tiktok.svg")
            compare(byId[2].remoteIcon, "HTTP://cdn.example/b.png")
            compare(byId[3].remoteIcon, "")
        }

        function test_task_address_of_a_pick() {
            compare(Templates.taskUrl("https://w", 12, ["A", "B"], true), "https://w/flow-editor/create-task/12?from=store&padsFrom=client")
            compare(Templates.taskUrl("https://w", 12, ["A", "B"], false),
                    "https://w/flow-editor/create-task/12?from=store&padCodes=A%2CB")
            compare(Templates.taskUrl("https://w", 12, [], false), "https://w/flow-editor/create-task/12?from=store")
        }

        function test_opening_loads_and_a_click_picks() {
            const p = make([{ padCode: "P1", equipmentId: 1 }, { padCode: "", equipmentId: 2 }, { padCode: "P3" }], false)
            compare(requests, 1)
            verify(p.loading)
            reply(p, [template(7, "Follow", "tiktok", 3), template(8, "Like", "instagram", 1)])
            verify(!p.loading)
            compare(p.platformRows.map(r => r.value), ["all", "tiktok", "instagram"])
            p.activePlatform = "instagram"
            compare(p.cards.map(c => c.scriptId), [8])
            const picked = []
            p.templatePicked.connect((id, codes) => picked.push([id, codes]))
            p.pick(p.cards[0])
            compare(picked, [[8, ["P1", "P3"]]])
            verify(!p.visible)
            // every opening starts again
            verify(!p.visible)
            p.open()
            compare(requests, 2)
            compare(p.activePlatform, "all")
            compare(p.cards.length, 0)
        }

        function test_failures_and_the_empty_text() {
            const p = make([], true)
            p.applyReply("not json")
            compare(p.loadError, "加载官方模板列表失败，请检查网络或自动化服务。")
            compare(p.platformRows.length, 0)
            p.close()
            p.open()
            compare(p.loadError, "")
            reply(p, [template(1, "a", "tiktok", 1, { userId: 3 })])
            compare(p.cards.length, 0)
            const empty = findChild(p.contentItem, "automationEmpty")
            verify(empty.visible)
            p.query = "nothing"
            verify(empty.visible)
        }

        function test_a_remote_icon_that_fails_shows_the_platform_icon() {
            const p = make([], true)
            reply(p, [template(1, "a", "tiktok", 1, { icon: "http://127.0.0.1:9/none.png" })])
            const grid = findChild(p.contentItem, "automationCards")
            tryVerify(() => grid.itemAtIndex(0) !== null)
            const card = grid.itemAtIndex(0)
            tryCompare(card, "shownIcon", "qrc:/res/automation/tiktok.svg", 10000)
        }
    }
}
