import QtQuick
import QtTest
import "../../../../app/qml"

// The back-end choice as the user sees it: one card per group side by side, each with its own
// header, its devices under the header and its start button, however many groups there are.
Item {
    id: root
    width: 1350
    height: 800

    Component { id: popupComponent; EventSyncRtcPopup {} }
    Component { id: areaComponent; EventSyncRtcArea {} }

    function pads(prefix, count) {
        const list = []
        for (let i = 1; i <= count; ++i) list.push({ padCode: prefix + i, status: 1, cvmStatus: 100, supplierType: "1" })
        return list
    }

    TestCase {
        name: "EventSyncRtcPopupLayout"
        when: windowShown

        // Velk, ByteRTC, Vorn and peer-to-peer device counts, in the order `show` takes them.
        function test_each_group_has_its_own_card_data() {
            return [
                { tag: "one group", counts: [3, 0, 0, 0], titles: ["T区推流"] },
                { tag: "two groups", counts: [0, 2, 1, 0], titles: ["H区推流", "P区"] },
                { tag: "three groups", counts: [2, 2, 0, 4], titles: ["T区推流", "H区推流", "P2P"] },
                { tag: "four groups", counts: [2, 3, 2, 2], titles: ["T区推流", "H区推流", "P区", "P2P"] },
                { tag: "four groups, one short", counts: [2, 1, 5, 2], titles: ["T区推流", "H区推流", "P区", "P2P"] },
            ]
        }

        function rect(item) { return item.mapToItem(root, 0, 0, item.width, item.height) }
        function describe(r) { return "(" + [r.x, r.y, r.width, r.height].map(v => Math.round(v)).join(", ") + ")" }
        function inside(inner, outer) {
            return inner.x >= outer.x - 0.5 && inner.y >= outer.y - 0.5 && inner.x + inner.width <= outer.x + outer.width + 0.5
                && inner.y + inner.height <= outer.y + outer.height + 0.5
        }
        function overlap(a, b) {
            return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height
        }
        function shownTexts(item, text) {
            let found = item.visible && item.text === text ? 1 : 0
            for (let i = 0; i < item.children.length; ++i) found += shownTexts(item.children[i], text)
            return found
        }

        // The cards and their lists are placed on the next polish of the popup's items.
        function settle(popup) {
            const row = findChild(popup.contentItem, "eventSyncAreas")
            if (row) waitForItemPolished(row)
            for (const area of popup.areas) {
                const list = findChild(findChild(popup.contentItem, "eventSyncArea_" + area.type), "eventSyncPadList")
                if (list) waitForItemPolished(list)
            }
        }

        function test_each_group_has_its_own_card(data) {
            const popup = createTemporaryObject(popupComponent, root)
            const lists = [pads("T", data.counts[0]), pads("H", data.counts[1]), pads("P", data.counts[2]),
                           pads("Q", data.counts[3])]
            popup.show(lists[0], lists[1], lists[2], lists[3])
            tryVerify(() => popup.opened, 5000, "the popup opens")
            settle(popup)
            compare(popup.areas.map(a => a.title), data.titles, "one card per group with devices, in order")
            const byType = { 3: lists[0], 1: lists[1], 4: lists[2], 2: lists[3] }
            const popupRect = rect(popup.contentItem)
            const cards = []
            for (const area of popup.areas) {
                const card = findChild(popup.contentItem, "eventSyncArea_" + area.type)
                verify(card, "a card for " + area.title)
                const header = findChild(card, "eventSyncTitle")
                const list = findChild(card, "eventSyncPadList")
                const start = findChild(card, "eventSyncStart")
                const cardRect = rect(card), headerRect = rect(header), listRect = rect(list), startRect = rect(start)
                verify(inside(cardRect, popupRect), area.title + " card " + describe(cardRect) + " inside the popup "
                       + describe(popupRect))
                verify(inside(headerRect, cardRect), area.title + " header " + describe(headerRect) + " inside its card "
                       + describe(cardRect))
                verify(inside(listRect, cardRect) && listRect.y >= headerRect.y + headerRect.height,
                       area.title + " devices " + describe(listRect) + " under the header " + describe(headerRect))
                const pods = byType[area.type]
                compare(list.count, pods.length, area.title + " lists its devices")
                for (let i = 0; i < pods.length; ++i) {
                    const row = list.itemAtIndex(i)
                    verify(row && row.visible && inside(rect(row), listRect),
                           area.title + " shows " + pods[i].padCode + " in its list")
                    compare(row.text, pods[i].padCode)
                }
                verify(inside(startRect, cardRect) && startRect.y >= listRect.y + listRect.height,
                       area.title + " start " + describe(startRect) + " under its devices " + describe(listRect))
                compare(start.enabled, pods.length >= 2, area.title + " can start with " + pods.length + " devices")
                cards.push({ title: area.title, card: cardRect, header: headerRect })
            }
            for (let i = 0; i < cards.length; ++i) {
                for (let j = i + 1; j < cards.length; ++j) {
                    verify(!overlap(cards[i].card, cards[j].card), cards[i].title + " card " + describe(cards[i].card)
                           + " overlaps " + cards[j].title + " card " + describe(cards[j].card))
                    verify(!overlap(cards[i].header, cards[j].header), cards[i].title + " header overlaps "
                           + cards[j].title + " header")
                }
            }
            for (const title of data.titles)
                compare(shownTexts(popup.contentItem, title), 1, "\"" + title + "\" is shown once")
        }

        // A title as long as the English ones, in a card a quarter of the popup wide: it takes a second
        // line, and the count, the copy and the start button stay whole inside the card.
        function test_a_long_title_keeps_the_card_whole() {
            const card = createTemporaryObject(areaComponent, root, { width: 249, height: 316, title: "H-zone streaming",
                                                                      pods: pads("H", 12) })
            const row = findChild(card, "eventSyncTitle").parent
            waitForItemPolished(row.parent)
            waitForItemPolished(row)
            const cardRect = rect(card)
            const parts = {}
            for (const name of ["eventSyncTitle", "eventSyncCount", "eventSyncCopy", "eventSyncPadList", "eventSyncStart"]) {
                const item = findChild(card, name)
                parts[name] = rect(item)
                verify(item.visible && inside(parts[name], cardRect), name + " " + describe(parts[name])
                       + " inside its card " + describe(cardRect))
            }
            const names = Object.keys(parts)
            for (let i = 0; i < names.length; ++i)
                for (let j = i + 1; j < names.length; ++j)
                    verify(!overlap(parts[names[i]], parts[names[j]]), names[i] + " " + describe(parts[names[i]])
                           + " overlaps " + names[j] + " " + describe(parts[names[j]]))
            compare(findChild(card, "eventSyncTitle").truncated, false, "the title is shown whole")
        }

        function test_the_start_button_of_a_card_starts_its_group() {
            const popup = createTemporaryObject(popupComponent, root)
            const requests = []
            popup.groupRequested.connect((list, type) => requests.push([list.map(d => d.padCode), type]))
            popup.show(pads("T", 2), pads("H", 2), pads("P", 2), pads("Q", 2))
            tryVerify(() => popup.opened, 5000, "the popup opens")
            settle(popup)
            const start = findChild(findChild(popup.contentItem, "eventSyncArea_4"), "eventSyncStart")
            mouseClick(start)
            compare(requests, [[["P1", "P2"], 4]], "a click on the Vorn card's start asks for the Vorn group")
        }
    }
}
