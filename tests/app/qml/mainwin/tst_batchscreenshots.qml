import QtQuick
import QtTest
import "../../../../app/qml"

Item {
    id: root

    Component {
        id: shotsComponent
        BatchScreenshots {
            property var posts: []
            property var downloads: []
            folder: "/pictures/orvocloud"
            now: function () { return new Date(2026, 0, 2, 15, 4, 5, 6) }
            sendJson: function (url, padCodes, callable) { posts.push({ url: url, padCodes: padCodes, callable: callable }) }
            property var made: []
            download: function (url, path, callable) { downloads.push({ url: url, path: path, made: made.slice(), callable: callable }) }
            createDirectory: function (path) { made.push(path); return true }
            fileInside: function (dir, name) { return name.indexOf("/") >= 0 ? "" : dir + "/" + name }
        }
    }

    TestCase {
        name: "BatchScreenshots"

        function test_formats_data() {
            return [
                { tag: "query", url: "http://h/a.png?format=jpg", file: "jpg" },
                { tag: "after another key", url: "http://h/a?x=1&format=webp&y=2", file: "webp" },
                { tag: "none", url: "http://h/a.png", file: "png" },
                { tag: "climbing", url: "http://h/a?format=..%2F..%2Fx", file: "png" },
                { tag: "too long", url: "http://h/a?format=abcdefghi", file: "png" },
                { tag: "dot", url: "http://h/a?format=p.ng", file: "png" }
            ]
        }
        function test_formats(data) {
            const s = createTemporaryObject(shotsComponent, root)
            compare(s.fileFormat(data.url), data.file)
        }

        function test_replyIsDownloadedAfterTheDelay() {
            const s = createTemporaryObject(shotsComponent, root)
            s.reqBatchScreenshot([])
            compare(s.posts.length, 0)
            s.reqBatchScreenshot(["A", "B"])
            compare(s.posts.length, 1)
            verify(s.posts[0].url.endsWith("/padManage/padScreenshotsNew"))
            compare(s.posts[0].padCodes, ["A", "B"])
            s.posts[0].callable.success(JSON.stringify({ code: 200, data: [
                { padCode: "A", accessUrl: "http://127.0.0.1:9/a?format=jpg" },
                { padCode: "B", accessUrl: "http://127.0.0.1:9/b" }] }))
            verify(s.screenshotDelayTimer.running)
            compare(s.downloads.length, 0)
            tryCompare(s.downloads, "length", 2, 5000)
            // Both entries share the millisecond; the index keeps them apart.
            compare(s.downloads[0].path, "/pictures/orvocloud/202601021504050060.jpg")
            compare(s.downloads[1].path, "/pictures/orvocloud/202601021504050061.png")
            compare(s.downloads[1].url, "http://127.0.0.1:9/b")
        }

        function test_thePicturesFolderIsMadeBeforeItsSubfolder() {
            const s = createTemporaryObject(shotsComponent, root)
            s.reqBatchScreenshot(["A"])
            s.posts[0].callable.success(JSON.stringify({ code: 200, data: [{ padCode: "A", accessUrl: "http://127.0.0.1:9/a" }] }))
            tryCompare(s.downloads, "length", 1, 5000)
            compare(s.downloads[0].made, ["/pictures", "/pictures/orvocloud"],
                    "the pictures folder and then the edition's folder exist before the download starts")
        }

        function test_theRequesterIsToldWhereThePicturesWent() {
            const s = createTemporaryObject(shotsComponent, root)
            const saved = []
            s.saved.connect((folder, count, requester) => saved.push([folder, count, requester]))
            s.reqBatchScreenshot(["A", "B", "C"], "A")
            s.posts[0].callable.success(JSON.stringify({ code: 200, data: [
                { padCode: "A", accessUrl: "http://127.0.0.1:9/a" }, { padCode: "B", accessUrl: "http://127.0.0.1:9/b" },
                { padCode: "C", accessUrl: "http://127.0.0.1:9/c" }] }))
            tryCompare(s.downloads, "length", 3, 5000)
            s.downloads[0].callable.success("/pictures/orvocloud/a.png")
            s.downloads[0].callable.finish()
            s.downloads[1].callable.error(404, "not found", "")
            s.downloads[1].callable.finish()
            compare(saved, [], "told only once every picture has ended")
            s.downloads[2].callable.success("/pictures/orvocloud/c.png")
            s.downloads[2].callable.finish()
            compare(saved, [["/pictures/orvocloud", 2, "A"]])
        }

        function test_failedReplyDownloadsNothing() {
            const s = createTemporaryObject(shotsComponent, root)
            s.reqBatchScreenshot(["A"])
            s.posts[0].callable.success(JSON.stringify({ code: 500, msg: "no" }))
            verify(!s.screenshotDelayTimer.running)
            s.posts[0].callable.success("<html>")
            verify(!s.screenshotDelayTimer.running)
        }
    }
}
