import QtQuick
import QtQuick.Controls
import QtTest
import FluentUI
import "../../../../app/qml"

// The activity popup: its pages, the picture by language, the click that hands the activity on and
// reports it, and the only two ways it closes.
Item {
    id: root
    width: 800
    height: 600
    Component { id: popupComponent; ActivityPopup {} }
    property var posted: []
    FluEvent { name: "activityEvent"; onTriggered: function (data) { root.posted.push(data) } }

    TestCase {
        name: "ActivityPopup"
        when: windowShown

        function init() {
            root.posted = []
            ReportHelper.reports = []
            Logger.lines = []
            SettingsHelper.clear()
        }

        function make(model) {
            const p = createTemporaryObject(popupComponent, root, { model: model })
            p.open()
            tryVerify(() => p.opened)
            return p
        }
        function pages(p) {
            const out = []
            const walk = item => {
                for (let i = 0; i < item.children.length; ++i) {
                    const c = item.children[i]
                    if (c.objectName === "activityPage") out.push(c)
                    walk(c)
                }
            }
            walk(p.contentItem)
            return out
        }
        function find(item, name) {
            for (let i = 0; i < item.children.length; ++i) {
                const c = item.children[i]
                if (c.objectName === name) return c
                const inner = find(c, name)
                if (inner) return inner
            }
            return null
        }

        function test_only_plain_objects_make_pages() {
            const p = make([null, [1], "x", 3, { name: "A" }, { name: "B", popImgUrl: null }])
            tryCompare(find(p.contentItem, "activityCarousel"), "currentIndex", 0)
            const shown = pages(p)
            compare(shown.length, 2)
            compare(shown[0].row.name, "A")
            compare(shown[1].row.popImgUrl, "")
            const carousel = find(p.contentItem, "activityCarousel")
            compare(carousel.loopTime, 4000)
            compare(carousel.showIndicator, false)
            compare(carousel.width, 280)
            compare(carousel.height, 358)
            compare(p.implicitWidth, 280)
            compare(p.implicitHeight, 400)
        }

        function test_picture_by_language_data() {
            return [
                { tag: "zh with its own picture", lang: "zh", zh: " http://127.0.0.1:9/zh.png ", plain: "http://127.0.0.1:9/en.png", want: "http://127.0.0.1:9/zh.png" },
                { tag: "zh without one", lang: "zh", zh: "  ", plain: " http://127.0.0.1:9/en.png", want: "http://127.0.0.1:9/en.png" },
                { tag: "en", lang: "en", zh: "http://127.0.0.1:9/zh.png", plain: "http://127.0.0.1:9/en.png ", want: "http://127.0.0.1:9/en.png" },
            ]
        }
        function test_picture_by_language(data) {
            SettingsHelper.save("language", data.lang)
            const p = make([{ name: "A", popImgUrl: data.plain, popImgUrlZh: data.zh }])
            compare(String(pages(p)[0].source), data.want)
        }

        function test_a_page_click_hands_the_activity_on_data() {
            return [
                { tag: "named", row: { name: "Spring", targetPage: "/main", selectPage: "2", targetUrl: "https://orvo.test/a" }, label: "Spring" },
                { tag: "no name", row: { targetUrl: "https://orvo.test/b" }, label: "" },
            ]
        }
        function test_a_page_click_hands_the_activity_on(data) {
            const p = make([data.row])
            const page = pages(p)[0]
            mouseClick(find(page, "activityPageMouse"))
            tryVerify(() => !p.visible)
            compare(root.posted.length, 1)
            compare(root.posted[0].targetUrl, data.row.targetUrl)
            compare(root.posted[0].targetPage, data.row.targetPage || "")
            compare(ReportHelper.reports.length, 1)
            compare(ReportHelper.reports[0].eventId, "popup_img_click")
            compare(ReportHelper.reports[0].params, { label: data.label })
            verify(Logger.lines.some(l => l.indexOf(data.row.targetUrl) >= 0), JSON.stringify(Logger.lines))
        }

        function test_only_a_page_or_close_closes_it() {
            const p = make([{ name: "A" }, { name: "B" }])
            keyClick(Qt.Key_Escape)
            mouseClick(root, 5, 5)
            verify(p.opened)
            const close = find(p.contentItem, "activityCloseButton")
            compare(close.text, "关闭")
            compare(close.width, 80)
            compare(close.height, 32)
            mouseClick(close)
            tryVerify(() => !p.visible)
            compare(ReportHelper.reports.length, 0)
            compare(root.posted.length, 0)
            if (typeof artifactDir !== "undefined") {
                const shown = make([{ name: "Spring sale" }])
                tryVerify(() => shown.opened)
                let saved = false
                // The popup sits in the window's overlay, outside this item.
                root.Window.window.contentItem.grabToImage(r => { saved = r.saveToFile(artifactDir + "/activity-popup.png") })
                tryVerify(() => saved)
            }
        }
    }
}
