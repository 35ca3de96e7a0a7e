pragma Singleton
import QtQuick

// The fixed colours of the edition.
QtObject {
    readonly property bool sister: AppConfig.projectName === "quillphone"
    readonly property color primary: "#596380"
    readonly property color grayLine: "#b8bdcc"
    readonly property color leftText: "#26304d"
    readonly property color bkcolor: "#007aff"
    readonly property color blueColor: "#007aff"
    readonly property color blackColor: "black"
    readonly property color grayColor: "#e5e5e5"
    readonly property color primaryColor: sister ? "#F4AE22" : "#007aff"
    readonly property color primaryBgColor: sister ? "#1AF4AE22" : "#0D007AFF"
    readonly property color textColor: sister ? "black" : "white"
    readonly property color backgroundColor: sister ? "#262626" : "#d6e6ff"
    readonly property color selectColor: sister ? "#F4AE22" : "#c4dcfe"
    readonly property color titleColor: sister ? "#F4AE22" : "white"
    readonly property color listTextColor: sister ? "#B2FFFFFF" : "#26304d"

    function loadRes(src) {
        return sister ? "qrc:/res/quillphone/" + src : "qrc:/res/" + src
    }
}
