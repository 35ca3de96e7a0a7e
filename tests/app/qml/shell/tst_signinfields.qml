import QtQuick
import QtTest
import "../../../../app/qml"
import "../../../../app/qml/EmailSuggestions.js" as EmailSuggestions

// The one sign-in field, in both editions' styles: address completion and its buttons.
Item {
    id: root
    width: 600
    height: 500

    Component { id: iconField; IconTextField { width: 360; emailSuggestionEnabled: true } }
    Component { id: quillField; QuillphoneLoginField { width: 360; emailSuggestionEnabled: true } }

    TestCase {
        name: "SignInFields"
        when: windowShown

        function test_offers_data() {
            return [
                { tag: "name only: every domain in order", text: " ann ",
                  offers: EmailSuggestions.domains.map(d => "ann@" + d) },
                { tag: "the typed start of a domain", text: "ann@gm", offers: ["ann@gmail.com"] },
                { tag: "a start that several share", text: "bo@h", offers: ["bo@hotmail.com"] },
                { tag: "a complete listed domain offers nothing for it", text: "ann@gmail.com", offers: [] },
                { tag: "at sign first", text: "@gm", offers: [] },
                { tag: "blank", text: "   ", offers: [] },
                { tag: "unknown domain", text: "ann@zz", offers: [] },
                { tag: "second at sign stays in the domain part", text: "a@b@c", offers: [] }
            ]
        }
        function test_offers(row) {
            compare(EmailSuggestions.offers(row.text, EmailSuggestions.domains), row.offers)
        }

        function make(component) {
            const f = createTemporaryObject(component, root, { x: 20, y: 20 })
            const input = findChild(f, "input")
            input.forceActiveFocus()
            return { field: f, input: input, list: findChild(f, "emailSuggestions") }
        }

        function test_keysAndTaking_data() {
            return [{ tag: "main edition", component: iconField }, { tag: "sister edition", component: quillField }]
        }
        function test_keysAndTaking(row) {
            // the pointer stays off the list, whose rows highlight under it
            mouseMove(root, root.width - 2, root.height - 2)
            const h = make(row.component)
            verify(h.list, "the field has its completion list")
            let entered = []
            h.field.enterPressed.connect(text => entered.push(text))
            h.input.text = "ann@"
            // a loaded machine's X server can take seconds to open the popup and give the
            // window its focus: the bounds only end a broken test
            tryCompare(h.list, "opened", true, 30000)
            // the list never takes the focus; keys go to the field once the popup is up
            tryVerify(() => h.input.activeFocus, 30000, "the field has the focus with the list open")
            compare(h.list.rows.length, EmailSuggestions.domains.length)
            keyClick(Qt.Key_Return)
            compare(entered, ["ann@"], "Return without a highlighted row is the field's own")
            tryVerify(() => h.input.activeFocus, 30000, "the field has the focus after Return")
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Up)
            compare(h.list.highlighted, 0)
            keyClick(Qt.Key_Up)
            compare(h.list.highlighted, 0, "stops at the first row")
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Return)
            compare(h.input.text, "ann@" + EmailSuggestions.domains[1])
            compare(h.input.cursorPosition, h.input.text.length)
            tryCompare(h.list, "opened", false)
            verify(h.input.activeFocus, "the focus stays in the field")
            compare(entered.length, 1, "taking a row is not Enter")
            h.input.text = "bo"
            tryCompare(h.list, "opened", true)
            keyClick(Qt.Key_Escape)
            tryCompare(h.list, "opened", false)
            h.input.text = "@"
            verify(!h.list.opened)
        }

        // Buttons of the two styles: the main edition clears passwords too; the sister
        // edition shows the eye for an empty password and never clears one.
        function test_buttons_data() {
            return [
                { tag: "main edition, empty password", component: iconField, text: "", eye: false, clear: false },
                { tag: "main edition, password", component: iconField, text: "pw", eye: true, clear: true },
                { tag: "sister edition, empty password", component: quillField, text: "", eye: true, clear: false },
                { tag: "sister edition, password", component: quillField, text: "pw", eye: true, clear: false }
            ]
        }
        function test_buttons(row) {
            const f = createTemporaryObject(row.component, root, { password: true, emailSuggestionEnabled: false })
            f.text = row.text
            compare(findChild(f, "visibilityButton").visible, row.eye)
            compare(findChild(f, "clearButton").visible, row.clear)
            if (row.component === quillField) compare(findChild(f, "input").passwordCharacter, "\u2022")
            f.readonly = true
            verify(!findChild(f, "visibilityButton").visible)
            verify(!findChild(f, "clearButton").visible)
        }

        function test_eyeTogglesAndClearEmpties() {
            const f = createTemporaryObject(iconField, root, { emailSuggestionEnabled: false })
            f.text = "plain"
            compare(findChild(f, "visibilityButton").visible, false, "no eye for a plain field")
            mouseClick(findChild(f, "clearButton"))
            compare(f.text, "")
            f.password = true
            f.text = "secret"
            const input = findChild(f, "input")
            compare(input.echoMode, TextInput.Password)
            const eye = findChild(f, "visibilityButton")
            const clear = findChild(f, "clearButton")
            tryVerify(() => eye.x + eye.width <= clear.x, 5000, "the button row is laid out again")
            mouseClick(eye)
            verify(f.passwordVisible)
            compare(input.echoMode, TextInput.Normal)
        }
    }
}
