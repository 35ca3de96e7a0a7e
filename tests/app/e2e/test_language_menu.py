import program

# Opens the sign-in window's language menu, scrolls it to its end and keeps a screenshot of each half.
OPEN_THE_MENU = r"""
        let menu = null
        function list() {
            const kids = menu.contentItem.children
            for (let i = 0; i < kids.length; ++i) if (kids[i].positionViewAtEnd) return kids[i]
            return null
        }
        run([
            function () { return FluRouter.windows.length > 0 && Driver.find(FluRouter.windows[0].contentItem, "languagePicker") ? true : 100 },
            function () {
                const picker = Driver.find(FluRouter.windows[0].contentItem, "languagePicker")
                for (let i = 0; i < picker.data.length; ++i) if (picker.data[i].open) menu = picker.data[i]
                menu.open()
            },
            function () { return menu.opened && list() ? true : 100 },
            pause(300),
            function () { FluRouter.windows[0].contentItem.grabToImage(r => r.saveToFile(artifacts + "/language-menu-top.png")) },
            function () { list().positionViewAtEnd() },
            pause(300),
            function () {
                result.count = list().count
                FluRouter.windows[0].contentItem.grabToImage(r => r.saveToFile(artifacts + "/language-menu-end.png"))
            },
            pause(300),
        ])"""


def test_every_language_of_the_menu_renders_without_font_warnings(emulator):
    result, output = program.run(emulator, OPEN_THE_MENU, timeout=120)
    assert "error" not in result, result.get("error", "") + "\n" + output[-4000:]
    assert result["count"] == 21
    assert [line for line in output.splitlines() if "OpenType support missing" in line] == []
