import QtQuick
import QtTest
import "../../../../app/qml/MainReplies.js" as Replies

TestCase {
    name: "MainReplies"

    function body(o) { return JSON.stringify(o) }

    function test_userInfo_data() {
        const data = { userId: 42, token: "t0k", mobilePhone: "a+b@x.com", nickName: "Ann", replacementCount: 3,
                       storageUsedAvail: 25, storageCapacityLimit: 100 }
        return [
            { tag: "stored", text: body({ code: 200, data: data }), down: false,
              expect: { action: "store", settings: { userId: "42", token: "t0k", mobilePhone: "a+b@x.com", nickName: "Ann",
                                                     replacementCount: "3" }, cloudUsedPercent: 0.25 } },
            { tag: "user type when present", text: body({ code: 200, data: { userId: 1, userType: 2, storageCapacityLimit: 0 } }),
              down: false,
              expect: { action: "store", settings: { userId: "1", token: "", mobilePhone: "", nickName: "",
                                                     replacementCount: "", userType: "2" }, cloudUsedPercent: 0 } },
            { tag: "shutting down changes nothing", text: body({ code: 200, data: data }), down: true, expect: { action: "ignore" } },
            { tag: "expired", text: body({ code: 2017, msg: "x" }), down: false, expect: { action: "expired" } },
            { tag: "other code", text: body({ code: 500, msg: "busy" }), down: false, expect: { action: "error", msg: "busy" } },
            { tag: "not json", text: "<html>", down: false, expect: { action: "ignore" } },
            { tag: "json but not an object", text: "[1]", down: false, expect: { action: "ignore" } }
        ]
    }
    function test_userInfo(row) {
        compare(Replies.userInfo(row.text, row.down), row.expect)
    }

    function test_activityList_data() {
        const act = { popType: 1, name: "a", popImgUrl: "http://127.0.0.1/a.png" }
        const note = { popType: 2, id: 7, name: "n", popContent: "c" }
        return [
            { tag: "notice and activity", data: [act, note, { popType: 2, name: "n2", popContent: "d" }], activities: 1,
              notice: "n" },
            { tag: "notice only", data: [note], activities: 0, notice: "n" },
            { tag: "activities only", data: [act, act], activities: 2, notice: null },
            { tag: "no list", data: null, activities: 0, notice: null },
            { tag: "junk entries", data: [null, 3, act], activities: 1, notice: null },
            { tag: "a notice without text", data: [{ popType: 2, name: "系统公告", popContent: " " }, note], activities: 0,
              notice: "n" },
            { tag: "a notice read before", data: [note, { popType: 2, name: "n2", popContent: "d" }], read: ["id:7"],
              activities: 0, notice: "n2" },
            { tag: "a notice without id read before", data: [{ popType: 2, name: "n2", popContent: "d" }],
              read: ["text:n2\nd"], activities: 0, notice: null }
        ]
    }
    function test_activityList(row) {
        const r = Replies.activityList(body({ code: 200, data: row.data }), row.read)
        compare(r.action, "show")
        compare(r.activities.length, row.activities)
        compare(r.notice ? r.notice.name : null, row.notice)
    }

    function test_activitiesToShow_data() {
        return [
            { tag: "a picture", item: { popType: 1, name: "a", popImgUrl: "http://127.0.0.1/a.png" }, shown: 1 },
            { tag: "a Chinese picture only", item: { popType: 1, name: "a", popImgUrlZh: "http://127.0.0.1/z.png" }, shown: 1 },
            { tag: "only a name", item: { popType: 1, name: "活动" }, shown: 0 },
            { tag: "blank pictures", item: { popType: 1, name: "a", popImgUrl: " ", popImgUrlZh: "" }, shown: 0 }
        ]
    }
    function test_activitiesToShow(row) {
        compare(Replies.activitiesToShow([row.item]).length, row.shown)
    }

    function test_checkVersion_data() {
        return [
            { tag: "newer", code: 200, version: 100100099, action: "update" },
            { tag: "same", code: 200, version: 100100098, action: "latest" },
            { tag: "older", code: 200, version: "100000000", action: "latest" },
            { tag: "missing", code: 200, version: undefined, action: "latest" },
            { tag: "error", code: 500, version: 1, action: "error" }
        ]
    }
    function test_checkVersion(row) {
        compare(Replies.checkVersion(body({ code: row.code, msg: "m", data: { versionCode: row.version } }), 100100098).action,
                row.action)
    }

    function test_twoFactor_data() {
        return [
            { tag: "bound and open", data: { bind2FA: true, open2FA: true }, expect: { action: "store", bound: true, enabled: true } },
            { tag: "open without binding is off", data: { bind2FA: false, open2FA: true },
              expect: { action: "store", bound: false, enabled: false } },
            { tag: "missing fields", data: {}, expect: { action: "store", bound: false, enabled: false } },
            { tag: "no data", data: null, expect: { action: "ignore" } }
        ]
    }
    function test_twoFactor(row) {
        compare(Replies.twoFactorStatus(body({ code: 200, data: row.data })), row.expect)
        compare(Replies.twoFactorStatus(body({ code: 2017 })).action, "expired")
        compare(Replies.twoFactorStatus(body({ code: 1, msg: "no" })), { action: "failed", msg: "no" })
    }

    function test_imageCheck_data() {
        return [
            { tag: "upgrade", data: { hasUploadImage: true, updateImageId: 9, title: "T", msg: "M" },
              expect: { action: "dialog", title: "T", msg: "M", imageId: "9" } },
            { tag: "nothing to upload", data: { hasUploadImage: false, updateImageId: 9 }, expect: { action: "none" } },
            { tag: "no image id", data: { hasUploadImage: true }, expect: { action: "none" } }
        ]
    }
    function test_imageCheck(row) {
        compare(Replies.checkImageToUpload(body({ code: 200, data: row.data })), row.expect)
    }

    function test_imageCheckOncePerDay() {
        verify(Replies.imageCheckDue("", "20261219"))
        verify(!Replies.imageCheckDue("20261219", "20261219"))
        verify(Replies.imageCheckDue("20261218", "20261219"))
        compare(Replies.checkImageToUpload("nope").action, "unreadable")
    }

    function test_smallReplies() {
        compare(Replies.androidUrl(body({ code: 200, data: { downloadUrl: "https://d/app.apk" } })),
                { action: "store", url: "https://d/app.apk" })
        compare(Replies.activeBanner(body({ code: 200, data: [{ a: 1 }] })).banners.length, 1)
        compare(Replies.activeBanner(body({ code: 200, data: {} })).banners, [])
        compare(Replies.updateLocale(body({ code: 200 })).action, "restart")
        compare(Replies.updateLocale(body({ code: 400, msg: "bad" })), { action: "error", msg: "bad" })
        compare(Replies.createTeam(body({ code: 200 })).action, "done")
        compare(Replies.checkinStatus(body({ code: 200, data: { todayChecked: true } })).action, "skip")
        compare(Replies.checkinStatus(body({ code: 200, data: { checkinReminder: false } })).action, "skip")
        compare(Replies.checkinStatus(body({ code: 200, data: {} })), { action: "show", reward: 0 })
        compare(Replies.checkinStatus(body({ code: 200, data: { sapphireReward: 5 } })), { action: "show", reward: 5 })
    }
}
