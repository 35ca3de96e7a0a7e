import QtQuick
import QtTest
import "../../../../app/qml"
import "../../../../app/qml/UpgradeRules.js" as Rules

// The update popup's course: download with progress, stop and resume, signature download and check, launch.
Item {
    id: root
    width: 800
    height: 600
    Component { id: popupComponent; UpgradePopup {} }

    TestCase {
        name: "UpgradePopup"
        when: windowShown

        property var transfers: []
        property var events: []
        property var folders: []

        function make(info, accepted) {
            transfers = []
            events = []
            folders = []
            const p = createTemporaryObject(popupComponent, root, { upgradeInfo: info })
            p.clock = () => 1000
            p.startTransfer = (url, path, resume, callable) => transfers.push({ url: url, path: path, resume: resume,
                                                                                  callable: callable })
            p.verify = path => { events.push("verify " + path.substring(path.lastIndexOf("/") + 1)); return accepted }
            p.launch = path => events.push("launch")
            p.quit = () => events.push("quit")
            p.removePackage = path => events.push("remove " + path.substring(path.lastIndexOf("/") + 1))
            p.createFolder = path => folders.push(path)
            p.open()
            return p
        }
        function info(extra) {
            return Object.assign({ versionName: "9.9.9", downloadUrl: "http://127.0.0.1:9/pkg/Orvo-9.9.9.dmg?sig=1",
                                   updateContent: "notes", forceUpdate: false }, extra || {})
        }

        function test_file_names_and_sizes() {
            compare(Rules.fileName("http://h/a/Orvo.dmg?x=1", "orvocloud"), "Orvo.dmg")
            compare(Rules.fileName("http://h/a/", "orvocloud"), "orvocloud-update")
            compare(Rules.bytes(0), "0 B")
            compare(Rules.bytes(512), "512 B")
            compare(Rules.bytes(1536), "1.50 KB")
            compare(Rules.bytes(15 * 1024 * 1024), "15.0 MB")
            compare(Rules.bytes(150 * 1024 * 1024), "150 MB")
        }

        // The name is joined to the download folder: only a plain file name may come of it.
        function test_download_names_data() {
            return [
                { tag: "a plain name", url: "http://h/dl/Orvo-9.9.9.dmg?sig=1", name: "Orvo-9.9.9.dmg" },
                { tag: "an escaped space", url: "http://h/dl/Orvo%209.dmg", name: "Orvo 9.dmg" },
                { tag: "no last segment", url: "http://h/dl/", name: "orvocloud-update" },
                { tag: "an escaped parent step", url: "http://h/dl/..%2Fvictim.txt", name: "" },
                { tag: "an escaped slash", url: "http://h/dl/a%2Fb.dmg", name: "" },
                { tag: "an escaped backslash", url: "http://h/dl/..%5Cvictim.txt", name: "" },
                { tag: "escaped dots alone", url: "http://h/dl/%2E%2E", name: "" },
                { tag: "one escaped dot", url: "http://h/dl/%2E", name: "" },
                { tag: "an escaped absolute path", url: "http://h/dl/%2Fetc%2Fpasswd", name: "" },
                { tag: "an escaped NUL", url: "http://h/dl/a%00.dmg", name: "" },
                { tag: "a broken escape", url: "http://h/dl/a%E0%A4%A.dmg", name: "" }
            ]
        }
        function test_download_names(row) {
            compare(Rules.fileName(row.url, "orvocloud"), row.name)
            const p = make(info({ downloadUrl: row.url }), true)
            p.startDownload(false)
            if (row.name !== "") {
                compare(transfers.length, 1, "a download of " + row.url + " starts")
                verify(transfers[0].path.endsWith("/" + row.name), transfers[0].path + " ends in " + row.name)
                return
            }
            compare(transfers.length, 0, "nothing is fetched for " + row.url)
            compare(p.state, 3)
            compare(p.failureMessage, "未获取到有效的更新地址")
            compare(p.downloadPath, "", "no download path is made of " + row.url)
            compare(events, [])
        }

        // The signature comes from beside the package, same host and query, with ".sig" on the path.
        function test_signature_addresses_data() {
            return [
                { tag: "a plain address", url: "http://h/dl/Orvo.dmg", sig: "http://h/dl/Orvo.dmg.sig" },
                { tag: "a query", url: "http://h/dl/Orvo.dmg?t=1&x=/a", sig: "http://h/dl/Orvo.dmg.sig?t=1&x=/a" },
                { tag: "a fragment", url: "http://h/dl/Orvo.dmg#top", sig: "http://h/dl/Orvo.dmg.sig#top" },
                { tag: "a fragment holding a query mark", url: "http://h/dl/Orvo.dmg#a?b",
                  sig: "http://h/dl/Orvo.dmg.sig#a?b" }
            ]
        }
        function test_signature_addresses(row) {
            compare(Rules.signatureUrl(row.url), row.sig)
        }

        function test_download_signature_verify_and_launch() {
            const p = make(info(), true)
            compare(p.state, 0)
            p.startDownload(false)
            compare(p.state, 1)
            verify(transfers[0].path.endsWith("/Orvo-9.9.9.dmg"))
            verify(transfers[0].resume, "the package download resumes")
            compare(folders, [transfers[0].path.substring(0, transfers[0].path.lastIndexOf("/"))],
                    "the download folder is made before the download")
            transfers[0].callable.downloadProgress(60, 100)
            compare(p.progressPercent, 60)
            compare(p.nextProgressMilestone, 75)
            transfers[0].callable.success("")
            compare(p.state, 2)
            compare(transfers.length, 2, "the signature is fetched once the package is there")
            compare(transfers[1].url, "http://127.0.0.1:9/pkg/Orvo-9.9.9.dmg.sig?sig=1")
            compare(transfers[1].path, transfers[0].path + ".sig")
            verify(!transfers[1].resume, "a signature left from an earlier download is never resumed")
            wait(0)
            compare(events, [], "nothing is verified before the signature is there")
            transfers[1].callable.success("")
            tryCompare(p, "state", 5)
            tryVerify(() => events.indexOf("launch") >= 0)
            compare(events, ["verify Orvo-9.9.9.dmg", "remove Orvo-9.9.9.dmg.sig", "launch"])
        }

        // A rejected or missing signature leaves neither file behind and opens nothing.
        function test_refused_packages_data() {
            return [
                { tag: "a rejected signature", accepted: false, signature: c => c.success(""),
                  events: ["verify Orvo-9.9.9.dmg", "remove Orvo-9.9.9.dmg", "remove Orvo-9.9.9.dmg.sig"] },
                { tag: "a missing signature", accepted: true, signature: c => c.error(404, "Not Found", ""),
                  events: ["remove Orvo-9.9.9.dmg", "remove Orvo-9.9.9.dmg.sig"] }
            ]
        }
        function test_refused_packages(row) {
            const p = make(info(), row.accepted)
            p.startDownload(false)
            transfers[0].callable.success("")
            row.signature(transfers[1].callable)
            tryCompare(p, "state", 4)
            compare(p.failureMessage, "更新包未通过安全验证，已阻止安装，请重新下载")
            compare(events, row.events)
            p.startDownload(true)
            compare(p.retryCount, 1)
            compare(p.nextProgressMilestone, 25)
            compare(transfers.length, 3, "a retry downloads the package again")
        }

        function test_stop_and_resume_keeps_milestones() {
            const p = make(info(), true)
            p.startDownload(false)
            transfers[0].callable.downloadProgress(30, 100)
            p.stopDownload()
            p.stopDownload()
            verify(p.stopRequested)
            transfers[0].callable.cancelled()
            compare(p.state, 6)
            p.startDownload(true)
            compare(transfers.length, 2)
            compare(p.nextProgressMilestone, 50)
        }

        function test_stopping_a_forced_update_quits() {
            const p = make(info({ forceUpdate: true }), true)
            p.startDownload(false)
            p.stopDownload()
            transfers[0].callable.cancelled()
            compare(events, ["quit"])
        }

        function test_no_total_reports_no_milestones() {
            const p = make(info(), true)
            p.startDownload(false)
            transfers[0].callable.downloadProgress(5000, 0)
            compare(p.progressPercent, 0)
            compare(p.nextProgressMilestone, 25)
            compare(p.detail(), "已下载 4.88 KB")
        }

        function test_missing_url_and_failed_download() {
            const p = make(info({ downloadUrl: "" }), true)
            p.startDownload(false)
            compare(p.state, 3)
            compare(p.failureMessage, "未获取到有效的更新地址")
            compare(transfers.length, 0)
            const q = make(info(), true)
            q.startDownload(false)
            transfers[0].callable.error(500, "", "")
            compare(q.state, 3)
            compare(q.failureMessage, "更新包下载失败，请检查网络后重试")
        }
    }
}
