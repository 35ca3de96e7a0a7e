import program

# Types 10,000 characters into the sign-in window's address field, 50 a step with a frame
# between steps as fast typing gives, then reads the program's peak memory.
TYPE_LONG_ADDRESS = r"""
        let typed = 0
        function memory() {
            const request = new XMLHttpRequest()
            request.open("GET", "file:///proc/self/status", false)
            request.send(null)
            const peak = /VmHWM:\s+(\d+) kB/.exec(request.responseText)
            return peak ? Number(peak[1]) * 1024 : -1
        }
        run([
            function () { return FluRouter.windows.length > 0 && Driver.find(FluRouter.windows[0].contentItem, "emailField") ? true : 100 },
            function () {
                result.before = memory()
                Driver.find(FluRouter.windows[0].contentItem, "emailField").focusInput()
            },
            function () {
                const input = Driver.find(Driver.find(FluRouter.windows[0].contentItem, "emailField"), "input")
                for (let i = 0; i < 50; ++i) input.insert(input.length, String.fromCharCode(97 + (typed + i) % 26))
                typed += 50
                return typed >= 10000 ? true : 16
            },
            pause(500),
            function () {
                const w = FluRouter.windows[0]
                result.length = Driver.find(w.contentItem, "emailField").text.length
                result.peak = memory()
                w.contentItem.grabToImage(r => r.saveToFile(artifacts + "/sign-in-long-address.png"))
            },
            pause(300),
        ])"""


def test_a_10000_character_address_keeps_memory_small(emulator):
    result, output = program.run(emulator, TYPE_LONG_ADDRESS, extra_env={"QML_XHR_ALLOW_FILE_READ": "1"}, timeout=120)
    assert "error" not in result, result.get("error", "") + "\n" + output[-4000:]
    assert result["length"] == 254
    assert 0 < result["peak"] < 400 * 1024 * 1024, (result["before"], result["peak"])
