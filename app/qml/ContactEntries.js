.pragma library

// The support contacts of each edition. type: 1 online chat, 2 copy the detail, 3 open the address.
// image: a picture instead of the icon letter, for signs the fonts may not have.
// The addresses and numbers are the editions' published ones; change them here only.

function main() {
    return [
        { title: qsTr("在线客服"), icon: "", image: "../res/contact/chat.svg", type: 1, detail: "" },
        { title: qsTr("邮箱"), icon: "✉", type: 2, detail: "support@orvocloud.com" },
        { title: "Discord", icon: "D", type: 3, url: "https://discord.gg/orvocloud" },
        { title: "Facebook", icon: "f", type: 3, url: "https://www.facebook.com/orvocloud" },
        { title: "Telegram", icon: "T", type: 3, url: "https://t.me/orvocloud" },
        { title: "WhatsApp", icon: "W", type: 3, url: "https://wa.me/8613800000000" },
        { title: qsTr("QQ群"), icon: "Q", type: 2, detail: "735210466" }
    ]
}

function sister() {
    return [
        { title: qsTr("在线客服"), icon: "", image: "../res/contact/chat.svg", type: 1, detail: "" },
        { title: qsTr("邮箱"), icon: "✉", type: 2, detail: "support@quillphone.com" },
        { title: "Discord", icon: "D", type: 3, url: "https://discord.gg/quillphone" },
        { title: "Facebook", icon: "f", type: 3, url: "https://www.facebook.com/quillphone" },
        { title: "Telegram", icon: "T", type: 3, url: "https://t.me/quillphone" },
        { title: "Youtube", icon: "▶", type: 3, url: "https://www.youtube.com/@quillphone" },
        { title: "X[Twitter]", icon: "X", type: 3, url: "https://x.com/quillphone" },
        { title: "WhatsApp", icon: "W", type: 3, url: "https://wa.me/8613900000000" },
        { title: qsTr("QQ群"), icon: "Q", type: 2, detail: "735210467" }
    ]
}

function forEdition(projectName) { return projectName === "quillphone" ? sister() : main() }
