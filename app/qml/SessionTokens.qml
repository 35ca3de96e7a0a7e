import QtQuick

// Takes the signed-in account's session token out of every store: the settings' credential
// entries, the account list's entry and the web profile's cookies. Run at sign-out, and at exit
// when the sign-in is not remembered.
QtObject {
    function forget() {
        const account = String(SettingsHelper.get("mobilePhone", ""))
        SettingsHelper.save("token", "")
        SettingsHelper.save("corvaneToken", "")
        if (account !== "") accountModel.forgetToken(account)
        Utils.deleteCookies("token")
    }

    // At exit: a restart keeps the session; otherwise only a remembered sign-in does.
    function forgetAtExit(exitCode) {
        if (exitCode === 931 || String(SettingsHelper.get("isRemember", "0")) === "1") return
        if (String(SettingsHelper.get("token", "")) === "") return
        forget()
    }
}
