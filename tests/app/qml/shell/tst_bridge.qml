import QtQuick
import QtTest
import "../../../../app/qml"

TestCase {
    name: "WebEngineBridge"

    Component { id: bridgeComponent; WebEngineBridge {} }

    // The test's web host is the closed loopback port of the test setup.
    function test_onlyTheServicePagesGetAnswers_data() {
        return [
            { tag: "service page", url: AppConfig.webHost + "/setting/totp-bind", trusted: true },
            { tag: "other port", url: "http://127.0.0.1:8/x", trusted: false },
            { tag: "other host with the service host in its path", url: "http://evil.test/127.0.0.1:9/", trusted: false },
            { tag: "look-alike host", url: "http://127.0.0.1.evil.test:9/", trusted: false },
            { tag: "file page", url: "file:///tmp/x.html", trusted: false }
        ]
    }
    function test_onlyTheServicePagesGetAnswers(row) {
        const bridge = createTemporaryObject(bridgeComponent, this, { pageUrl: row.url })
        compare(bridge.trusted, row.trusted)
        compare(bridge.getToken({}), row.trusted ? true : undefined)
        compare(bridge.openUrl({ url: "file:///etc/passwd" }), row.trusted ? true : undefined)
    }

    function test_downloadWithoutUrlAnswersFalse() {
        const bridge = createTemporaryObject(bridgeComponent, this, { pageUrl: AppConfig.webHost + "/shop" })
        compare(bridge.downloadFile({}), false)
    }

    SignalSpy { id: captcha; signalName: "captchaVerify" }
    function test_captchaAnswerReachesTheOwnerButNotTheLog() {
        const bridge = createTemporaryObject(bridgeComponent, this, { pageUrl: AppConfig.webHost + "/captcha/" })
        captcha.target = bridge
        compare(bridge.setCaptchaVerifyParam({ captchaVerifyParam: "SECRET-ANSWER" }), true)
        compare(captcha.count, 1)
        compare(captcha.signalArguments[0][0].captchaVerifyParam, "SECRET-ANSWER")
        verify(Logger.lines.join("\n").indexOf("SECRET-ANSWER") < 0)
    }
}
