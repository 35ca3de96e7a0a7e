import QtQuick
import QtTest
import "../../../../app/qml"

// The relay and the legacy share popups over a recorded request holder.
Item {
    id: root
    width: 500
    height: 500

    Component { id: relayComponent; RelayPopup {} }
    Component { id: shareComponent; SharePopup {} }

    TestCase {
        name: "RelayAndSharePopups"
        when: windowShown

        property var sent: []
        property var replies: []

        function record(popup) {
            sent = []
            replies = []
            popup.requests.start = (params, reply) => {
                sent.push(params.url())
                replies.push(reply)
            }
        }
        function answer(i, text) {
            replies[i].success(text)
            replies[i].finish()
        }

        function test_relay_link_from_the_token() {
            const popup = createTemporaryObject(relayComponent, root, { device: { equipmentId: 5, padCode: "AC 1" } })
            record(popup)
            const generatedSpy = createTemporaryObject(signalSpyComponent, root, { target: popup, signalName: "generated" })
            popup.open()
            compare(sent.length, 1)
            verify(sent[0].endsWith("/padManage/relayGenerate?equipmentId=5&padCode=AC%201"))
            verify(popup.generating)
            answer(0, '{"code":200,"data":{"token":"t/1"}}')
            compare(popup.relayUrl, AppConfig.webHost + "/screen/relay/t%2F1")
            compare(generatedSpy.count, 1)
            compare(generatedSpy.signalArguments[0][0], "AC 1")
        }

        function test_relay_failures_data() {
            return [
                { tag: "service code", reply: '{"code":500,"msg":"busy"}', error: "busy" },
                { tag: "no token", reply: '{"code":200,"data":{}}', error: "生成接力链接失败" },
                { tag: "not json", reply: "<html>", error: "生成接力链接失败" },
            ]
        }
        function test_relay_failures(data) {
            const popup = createTemporaryObject(relayComponent, root, { device: { equipmentId: 5, padCode: "AC1" } })
            record(popup)
            popup.open()
            answer(0, data.reply)
            compare(popup.relayUrl, "")
            compare(popup.errorText, data.error)
        }

        function test_closing_before_the_token_cancels_it() {
            const popup = createTemporaryObject(relayComponent, root, { device: { equipmentId: 5, padCode: "AC1" } })
            record(popup)
            popup.open()
            const first = replies[0]
            popup.close()
            tryCompare(popup, "visible", false)
            verify(!popup.generating)
            popup.open()
            compare(popup.relayUrl, "")
            compare(sent.length, 2)
            answer(1, '{"code":200,"token":"fresh"}')
            compare(popup.relayUrl, AppConfig.webHost + "/screen/relay/fresh")
            verify(first !== replies[1])
        }

        function test_relay_without_device_code() {
            const popup = createTemporaryObject(relayComponent, root, { device: { equipmentId: 5 } })
            record(popup)
            popup.open()
            compare(sent.length, 0)
            compare(popup.errorText, "生成接力链接失败")
        }

        function test_legacy_share_on_and_off() {
            const popup = createTemporaryObject(shareComponent, root, { device: { equipmentId: 7, padCode: "AC7" } })
            record(popup)
            popup.open()
            verify(sent[0].endsWith("/padManage/getShareByEquipmentId?equipmentId=7"))
            answer(0, '{"code":200,"data":null}')
            compare(popup.shareToken, "")
            compare(popup.linkText, "点击开启生成分享链接")
            popup.enableShare()
            verify(sent[1].endsWith("/padManage/getShareUUID?equipmentId=7&padCode=AC7"))
            answer(1, '{"code":200,"data":null,"token":"s1"}')
            compare(popup.linkText, AppConfig.webHost + "/screen/share/s1")
            popup.disableShare()
            verify(sent[2].endsWith("/padManage/getDestroyShareUUID?equipmentId=7"))
            answer(2, '{"code":500,"msg":"no"}')
            compare(popup.shareToken, "s1")
            popup.disableShare()
            answer(3, '{"code":200,"data":true}')
            compare(popup.shareToken, "")
        }
    }
    Component { id: signalSpyComponent; SignalSpy {} }
}
