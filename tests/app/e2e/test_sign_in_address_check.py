"""An address that cannot be an e-mail address is refused on the first page: no service check, no captcha."""
import program

INVALID = "请输入正确的邮箱地址"

# Submits each address in turn and reads the window's texts after each.
SUBMIT_EACH = r"""
        const addresses = %(addresses)s
        result.pages = []
        result.shown = []
        let at = 0
        const w = () => FluRouter.windows[0]
        run([
            function () { return FluRouter.windows.length > 0 && Driver.find(w().contentItem, "emailField") ? true : 100 },
            function () {
                Driver.find(w().contentItem, "emailField").text = addresses[at]
                Driver.find(w().contentItem, "checkEmailButton").clicked()
            },
            function () {
                const texts = Driver.shownTexts(w()).join("\n")
                if (texts.indexOf("%(invalid)s") < 0) return 100
                result.pages.push(w().currentPage)
                result.shown.push(texts.indexOf("%(invalid)s") >= 0)
                if (++at < addresses.length) {
                    Driver.find(w().contentItem, "emailField").text = addresses[at]
                    Driver.find(w().contentItem, "checkEmailButton").clicked()
                    return 100
                }
                w().contentItem.grabToImage(r => r.saveToFile(artifacts + "/sign-in-invalid-address.png"))
            },
            pause(300),
        ])"""


def test_an_address_without_an_at_sign_is_called_invalid(emulator):
    addresses = ["tester.orvo.test", "@orvo.test", "tester@"]
    body = SUBMIT_EACH % {"addresses": repr(addresses).replace("'", '"'), "invalid": INVALID}
    result, output = program.run(emulator, body)
    assert "error" not in result, result.get("error", "") + "\n" + output[-4000:]
    assert result["pages"] == [0, 0, 0], "the window stayed on the address page, it showed pages %s" % result["pages"]
    checks = emulator.journal(path="/ravcloud/api/user/checkEmail")
    assert checks == [], "no invalid address was sent to the service, but %d were" % len(checks)
    codes = emulator.journal(path="/ravcloud/api/sms/smsSend")
    assert codes == [], "no code was asked for, but %d were" % len(codes)
