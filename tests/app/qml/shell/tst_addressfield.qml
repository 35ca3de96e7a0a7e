import QtQuick
import QtTest
import "../../../../app/qml"
import "../../../../app/qml/EmailSuggestions.js" as EmailSuggestions

Item {
    width: 800
    height: 600

    Component { id: fieldComponent; IconTextField { width: 300; emailSuggestionEnabled: true } }

    TestCase {
        name: "AddressField"
        when: windowShown

        function test_offers_data() {
            return [
                { tag: "empty", text: "  ", name: "", domains: [] },
                { tag: "name only", text: "ann", name: "ann", domains: EmailSuggestions.domains },
                { tag: "partial domain", text: "ann@h", name: "ann", domains: ["hotmail.com"] },
                { tag: "whole domain", text: "ann@qq.com", name: "ann", domains: [] },
                { tag: "no name", text: "@gmail", name: "", domains: [] },
            ]
        }
        function test_offers(data) {
            const o = EmailSuggestions.offer(data.text)
            compare(o.domains, data.domains)
            if (o.domains.length > 0) compare(o.name, data.name)
            compare(EmailSuggestions.offers(data.text), data.domains.map(d => data.name + "@" + d))
        }

        function suggestions(field) {
            for (let i = 0; i < field.data.length; ++i) {
                const child = field.data[i]
                if (child.rows !== undefined && child.handleKey !== undefined) return child
            }
            return null
        }

        // A long address is cut at the longest one mail systems accept, and a key adds no new rows.
        function test_longAddressIsLimitedAndRowsAreKept() {
            const field = createTemporaryObject(fieldComponent, parent)
            field.focusInput()
            const input = findChild(field, "input")
            const list = suggestions(field)
            input.insert(0, "a")
            tryCompare(list, "opened", true)
            const view = list.contentItem
            tryVerify(() => view.itemAtIndex(0) !== null)
            const firstRow = view.itemAtIndex(0)
            for (let i = 0; i < 400; ++i) input.insert(input.length, "b")
            compare(field.text.length, EmailSuggestions.addressLength)
            wait(0)
            verify(view.itemAtIndex(0) === firstRow, "the rows were rebuilt")
            compare(list.address(0), field.text + "@" + EmailSuggestions.domains[0])
            field.text = "ann@ic"
            compare(list.rows, ["icloud.com"])
            compare(list.address(0), "ann@icloud.com")
        }

        function test_enterTakesTheHighlightedAddress() {
            const field = createTemporaryObject(fieldComponent, parent)
            field.focusInput()
            field.text = "ann@o"
            const list = suggestions(field)
            tryCompare(list, "opened", true)
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Return)
            compare(field.text, "ann@outlook.com")
        }
    }
}
