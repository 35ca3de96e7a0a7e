import QtQuick
import QtTest
import "../../../../app/qml"
import "DeviceFixtures.js" as Fx

Item {
    id: root

    QtObject {
        id: fakeSettings
        property var values: ({})
        function save(key, value) { const v = values; v[key] = value; values = v }
        function get(key, fallback) { return values.hasOwnProperty(key) ? values[key] : fallback }
    }

    Component {
        id: loaderComponent
        DeviceListLoader {
            property var sent: []
            settings: fakeSettings
            sendRequest: function (url, callable) { sent.push({ url: url, callable: callable }) }
            sendJson: function (url, callable) { sent.push({ url: url, callable: callable }) }
        }
    }

    TestCase {
        id: tc
        name: "DeviceListLoader"

        SignalSpy { id: appliedSpy; signalName: "listApplied" }
        SignalSpy { id: errorSpy; signalName: "errorShown" }
        SignalSpy { id: hideSpy; signalName: "hideLoadingRequested" }
        SignalSpy { id: expiredSpy; signalName: "signInExpired" }
        SignalSpy { id: tokenSpy; signalName: "corvaneTokenRequestDue" }
        SignalSpy { id: failedSpy; signalName: "tokenCycleFailed" }

        function make(props) {
            Fx.resetModels({ proxyModel, baseModel, treeModel, authTreeModel, treeProxyModel, selectedListModel })
            fakeSettings.values = {}
            const l = createTemporaryObject(loaderComponent, root, props || {})
            for (const spy of [appliedSpy, errorSpy, hideSpy, expiredSpy, tokenSpy, failedSpy]) {
                spy.clear()
                spy.target = l
            }
            return l
        }

        function listRequests(l) { return l.sent.filter(s => s.url.indexOf("/userEquipment/list") >= 0) }

        // Answers the newest list request and waits until the loader is idle again.
        function answer(l, text) {
            const req = listRequests(l).slice(-1)[0]
            req.callable.success(text)
            req.callable.finish()
            tryCompare(l, "listPreparationPending", false)
            // A whole list goes into the models over several turns.
            tryCompare(l, "listApplyPending", false)
        }

        // Lets a token cycle started by a load end, so later counts start from zero.
        function settleToken(l) {
            tryVerify(() => !l.tokenRefreshDebounceTimer.running)
            if (l.tokenRefreshInFlight) l.finishCorvaneTokenRequestAndMaybeRepeat()
            tokenSpy.clear()
        }

        function test_refreshesWhileInFlightCoalesceIntoOne() {
            const l = make({ teamId: 0 })
            l.reqRefreshList()
            l.reqRefreshList()
            l.reqRefreshList(true)
            l.reqRefreshList()
            compare(listRequests(l).length, 1)
            verify(l.listRefreshPending)
            verify(l.listRefreshPendingLoading)
            answer(l, replyFactory.reply(Fx.groups([2]), 200, "ok"))
            tryVerify(() => listRequests(l).length === 2)
            compare(appliedSpy.count, 0, "the superseded reply is not applied")
            wait(50)
            compare(listRequests(l).length, 2)
            verify(l.listRefreshLoading, "the follow-up shows the loading indicator")
            answer(l, replyFactory.reply(Fx.groups([2, 3]), 200, "ok"))
            compare(appliedSpy.count, 1)
            compare(baseModel.size(), 5)
            verify(!l.listRefreshInFlight)
        }

        SignalSpy { id: resumeSpy; signalName: "streamsResumeRequested" }

        // The running phones reach the stream grid as a lookup, not as a converted list of codes.
        function test_streamsResumeWithTheRunningPhones() {
            const l = make({ teamId: 0 })
            resumeSpy.clear()
            resumeSpy.target = l
            const groups = Fx.groups([3])
            groups[0].userPads[1].status = 2
            l.reqRefreshList()
            answer(l, replyFactory.reply(groups, 200, "ok"))
            tryCompare(resumeSpy, "count", 1)
            const running = resumeSpy.signalArguments[0][1]
            compare(running.length, 2)
            verify(running.includes("AC00001"))
            verify(!running.includes("AC00002"))
            verify(running.includes("AC00003"))
        }

        function test_teamQueryAndStaleTeamReply() {
            const l = make({ teamId: 0 })
            l.reqRefreshList()
            verify(listRequests(l)[0].url.endsWith("/userEquipment/list?queryAuthorizedEquipments=true&supplierType=0"))
            answer(l, replyFactory.reply(Fx.groups([1]), 200, "ok"))
            l.teamId = 5
            l.reqRefreshList()
            verify(listRequests(l)[1].url.endsWith("&supplierType=0&teamId=5"))
            l.teamId = 6
            const req = listRequests(l)[1]
            req.callable.error(500, "boom", "")
            req.callable.success(replyFactory.reply(Fx.groups([4]), 200, "ok"))
            req.callable.finish()
            compare(errorSpy.count, 0)
            compare(appliedSpy.count, 1)
            compare(baseModel.size(), 1)
            compare(l.groupListTeamId, 0)
            l.reqRefreshList()
            answer(l, replyFactory.reply(Fx.groups([4, 2]), 200, "ok"))
            compare(baseModel.size(), 6)
            compare(l.groupList.length, 2)
            compare(l.groupListTeamId, 6)
        }

        function test_loadingIndicatorWaitsForPreparation() {
            const l = make()
            l.reqRefreshList(true)
            const req = listRequests(l)[0]
            req.callable.success(replyFactory.reply(Fx.groups([3]), 200, "ok"))
            req.callable.finish()
            compare(hideSpy.count, 0)
            verify(l.listRefreshInFlight)
            tryCompare(hideSpy, "count", 1)
            verify(!l.listRefreshInFlight)
        }

        function test_serviceCodes_data() {
            return [
                { tag: "2017 with loading", loading: true, code: 2017, expired: 1, errors: 0 },
                // the periodic refresh: the sign-in has expired all the same
                { tag: "2017 without loading", loading: false, code: 2017, expired: 1, errors: 0 },
                { tag: "other code", loading: true, code: 500, expired: 0, errors: 1 }
            ]
        }

        function test_serviceCodes(data) {
            const l = make()
            fakeSettings.save("token", "secret")
            baseModel.populateData([Fx.pad("KEEP1", 1)])
            l.reqRefreshList(data.loading)
            answer(l, replyFactory.reply([], data.code, "refused"))
            compare(expiredSpy.count, data.expired)
            compare(errorSpy.count, data.errors)
            if (data.errors) compare(errorSpy.signalArguments[0][0], "refused")
            compare(fakeSettings.get("token"), data.expired ? "" : "secret")
            compare(baseModel.size(), 1, "the models keep their content")
            verify(!l.listRefreshInFlight)
        }

        function test_labels_data() {
            return [
                { tag: "100", fn: "getCvmStatusLabel", arg: 100, want: "正常" },
                { tag: "202", fn: "getCvmStatusLabel", arg: 202, want: "数据还原中" },
                { tag: "unknown state", fn: "getCvmStatusLabel", arg: 150, want: "状态150" },
                { tag: "service label wins", fn: "getCvmStatusLabel", arg: 110, config: { "110": "掉线" }, want: "掉线" },
                { tag: "monthly", fn: "getSupplierTypeLabel", arg: 5, want: "包月设备" },
                { tag: "metered", fn: "getSupplierTypeLabel", arg: "6", want: "计时设备" },
                { tag: "box", fn: "getSupplierTypeLabel", arg: "9", want: "魔盒设备" },
                { tag: "other type", fn: "getSupplierTypeLabel", arg: "1", want: "其它" },
                { tag: "be_authorized", fn: "getAuthorizeStatusLabel", arg: "be_authorized", want: "被授权" },
                { tag: "unknown auth", fn: "getAuthorizeStatusLabel", arg: "weird", want: "weird" }
            ]
        }

        function test_labels(data) {
            const l = make()
            if (data.config) l.cvmStatusConfig = data.config
            compare(l[data.fn](data.arg), data.want)
        }

        function test_cvmStatusConfigSkipsIncompleteItems() {
            const l = make()
            l.applyCvmStatusConfig(JSON.stringify({ code: 200, data: [
                { cvmStatus: 100, name: "运行" }, { cvmStatus: 101 }, { name: "x" }] }))
            compare(l.cvmStatusConfig, { "100": "运行" })
            l.applyCvmStatusConfig("not json")
            compare(l.cvmStatusConfig, { "100": "运行" })
        }

        // A refresh with the same choices keeps the options, unless the status names came meanwhile.
        function test_sameChoicesRelabelOnlyAfterStatusNames() {
            const l = make()
            const text = replyFactory.reply(Fx.groups([2], { cvmStatus: 100 }), 200, "ok")
            l.reqRefreshList()
            answer(l, text)
            const first = l.filterOptions
            compare(first.cvmStatuses.map(e => e.label), ["正常"])
            l.reqRefreshList()
            answer(l, text)
            verify(l.filterOptions === first, "the same choices leave the options as they were")
            l.applyCvmStatusConfig(JSON.stringify({ code: 200, data: [{ cvmStatus: 100, name: "Fine" }] }))
            l.reqRefreshList()
            answer(l, text)
            compare(l.filterOptions.cvmStatuses.map(e => e.label), ["Fine"])
        }

        function test_filterOptionsFromChoices() {
            const l = make()
            l.buildPreparedFilterOptions({
                groups: [{ value: 1, label: "G" }],
                countries: [{ value: "SG", label: "Singapore" }, { value: "US", label: "US" }],
                models: [{ value: "a", label: "Pixel", custom: false }, { value: "__c", label: "x", custom: true }],
                androidVersions: [], types: [{ value: "6", label: "6" }],
                cvmStatuses: [{ value: 100, label: "100" }], authStatuses: [{ value: "authorized", label: "a" }],
                imageVersions: [{ value: "3", label: "3" }], hasTimed: true })
            const o = l.filterOptions
            compare(o.countries[0].label, "SG - Singapore")
            compare(o.countries[1].label, "US")  // a country without a name is not "US - US"
            compare(o.models[1].label, "高端真机")
            compare(o.types[0].label, "计时设备")
            compare(o.cvmStatuses[0].label, "正常")
            compare(o.authStatuses[0].label, "已授权")
            compare(o.imageVersions[0].value, 3)
            compare(o.imageVersions[0].label, "3")
            verify(o.hasTimed)
            verify(l.presentCountries.has("SG"))
        }

        function test_deviceEnteringTokenScopeRequestsOneToken() {
            const l = make()
            fakeSettings.save("corvaneToken", "stored")
            l.reqRefreshList()
            answer(l, replyFactory.reply(Fx.groups([3], { status: 2 }), 200, "ok"))
            settleToken(l)
            const groups = Fx.groups([3], { status: 2 })
            groups[0].userPads[1].status = 1
            l.reqRefreshList()
            answer(l, replyFactory.reply(groups, 200, "ok"))
            tryCompare(tokenSpy, "count", 1)
            tryVerify(() => !l.tokenRefreshDebounceTimer.running)
            wait(100)
            compare(tokenSpy.count, 1)
            verify(l.batchRestartRequiredPods.has("AC00002"))
            verify(l.tokenRefreshInFlight)
        }

        function test_tokenCycleSteps() {
            const l = make()
            l.requestRtcCredentials(["A"])
            l.requestRtcCredentials(["B"])
            tryCompare(tokenSpy, "count", 1)
            l.requestRtcCredentials(["C"])
            verify(l.tokenRefreshQueued)
            verify(l.finishCorvaneTokenRequestAndMaybeRepeat())
            tryCompare(tokenSpy, "count", 2)
            verify(!l.finishCorvaneTokenRequestAndMaybeRepeat())
            verify(l.tokenRefreshPending)
        }

        function test_credentialsRequestMarksItsDevicesForRestart() {
            const l = make()
            l.requestRtcCredentials(["A", "", "B"])
            l.requestRtcCredentials([])
            compare(Array.from(l.batchRestartRequiredPods).sort(), ["A", "B"])
            tryCompare(tokenSpy, "count", 1)
        }

        // A first list goes in over several slices: each one marks its devices.
        function test_firstListMarksEveryDeviceForRestart() {
            const l = make()
            l.reqRefreshList()
            answer(l, replyFactory.generated(1200, 12, 0))
            compare(l.batchRestartRequiredPods.size, 1200)
            verify(l.batchRestartRequiredPods.has("AC000000"), "the first slice's devices are marked")
            verify(l.batchRestartRequiredPods.has("AC001199"), "the last slice's devices are marked")
        }

        function test_codeSetAnswersAsASetWould() {
            const l = make()
            const s = l.newCodeSet()
            verify(s.add("A").add("B").add("A") === s, "add chains as a Set's does")
            s.addAll(["C", "", "D"])
            compare(s.size, 4, "a code added twice and an empty one count nothing")
            verify(s.has("A") && !s.has("E") && !s.has(""))
            verify(s.delete("A"), "a code that was there")
            verify(!s.delete("A"), "a code no longer there")
            compare(Array.from(s).sort(), ["B", "C", "D"])
            s.add(7)
            verify(s.has("7") && s.has(7), "a number is the code of its text")
            verify(!l.newCodeSet().has("B"), "each set holds its own codes")
        }

        function test_teamChangeDropsTheOldTeamsGroups() {
            const l = make({ teamId: 3 })
            l.reqRefreshList()
            answer(l, replyFactory.reply(Fx.groups([2, 2]), 200, "ok"))
            compare(l.groupList.length, 2)
            compare(l.groupListTeamId, 3)
            l.teamId = 4
            l.resetForTeamChange()
            compare(l.groupList, [])
            compare(l.groupListTeamId, -1)
            compare(baseModel.size(), 0)
            compare(treeModel.rowCount(), 0)
            const req = listRequests(l).slice(-1)[0]
            verify(req.url.endsWith("&teamId=4"))
            verify(l.listRefreshLoading, "the new team's list shows the loading indicator")
        }

        // A refresh that kept the groups leaves them out and the loader keeps its own; a new
        // team's list, the same groups or not, brings them again.
        function test_groupsStayThroughARefreshThatKeptThem() {
            const l = make({ teamId: 3 })
            const groups = Fx.groups([2, 2])
            groups.forEach(g => g.groupName = "G" + g.groupId)
            l.reqRefreshList()
            answer(l, replyFactory.reply(groups, 200, "ok"))
            compare(l.groupList.map(g => g.groupName), ["G11", "G12"])
            groups[0].userPads[0].padName = "renamed"
            l.reqRefreshList()
            answer(l, replyFactory.reply(groups, 200, "ok"))
            compare(appliedSpy.count, 2)
            compare(appliedSpy.signalArguments[1][0].groupsChanged, false, "the refresh kept the groups")
            compare(l.groupList.map(g => g.groupName), ["G11", "G12"], "the loader keeps them")
            l.teamId = 4
            l.resetForTeamChange()
            compare(l.groupList, [])
            answer(l, replyFactory.reply(groups, 200, "ok"))
            compare(l.groupList.map(g => g.groupName), ["G11", "G12"], "the new team's groups are shown")
            compare(l.groupListTeamId, 4)
        }

        function test_emptyTokenAnswer_data() {
            return [
                { tag: "device in scope", status: 1, failed: 1, stamped: false },
                { tag: "nothing in scope", status: 2, failed: 0, stamped: true }
            ]
        }

        function test_emptyTokenAnswer(data) {
            const l = make()
            baseModel.populateData([Fx.pad("P1", 1, { status: data.status, cvmStatus: 102 })])
            l.requestRtcCredentials([])
            tryCompare(tokenSpy, "count", 1)
            l.batchRestartRequiredPods.add("P1")
            l.handleEmptyCorvaneTokenResponse("test")
            compare(fakeSettings.get("corvaneToken"), "")
            compare(failedSpy.count, data.failed)
            compare(fakeSettings.get("corvaneTokenTime") !== undefined, data.stamped)
            verify(!l.tokenRefreshPending)
            compare(l.batchRestartRequiredPods.size, data.failed ? 0 : 1)
        }

        function test_populatedAfterSignInWithStoredTokenAsksNothing() {
            const l = make()
            fakeSettings.save("corvaneToken", "stored")
            l.reqRefreshList()
            answer(l, replyFactory.reply(Fx.groups([2]), 200, "ok"))
            verify(!l.tokenRefreshDebounceTimer.running)
            verify(!l.tokenRefreshPending)
            wait(100)
            compare(tokenSpy.count, 0)
        }

        function test_removedDeviceLeavesStreamSets() {
            const l = make()
            l.reqRefreshList()
            answer(l, replyFactory.reply(Fx.groups([2]), 200, "ok"))
            settleToken(l)
            l.batchStartPendingPods.add("AC00002")
            l.batchRestartRequiredPods.add("AC00002")
            const groups = Fx.groups([2])
            groups[0].userPads.pop()
            l.reqRefreshList()
            answer(l, replyFactory.reply(groups, 200, "ok"))
            verify(!l.batchStartPendingPods.has("AC00002"))
            verify(!l.batchRestartRequiredPods.has("AC00002"))
            verify(!l.tokenRefreshDebounceTimer.running, "removal asks for no token")
            compare(tokenSpy.count, 0)
        }

        function test_shutdownDropsEverythingAfter() {
            const l = make()
            l.reqRefreshList()
            const req = listRequests(l)[0]
            l.prepareForShutdown()
            req.callable.success(replyFactory.reply(Fx.groups([2]), 200, "ok"))
            req.callable.finish()
            l.reqRefreshList()
            compare(listRequests(l).length, 1)
            compare(appliedSpy.count, 0)
            compare(treeProxyModel.sourceModel, null)
            l.isShuttingDown = false
            l.resetForAccountSwitch()
            compare(proxyModel.sourceModel, null)
        }
    }
}
