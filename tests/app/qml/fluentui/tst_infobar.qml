import QtQuick
import QtTest
import FluentUI

// How long a window's notices stay.
TestCase {
    name: "FluInfoBar"
    when: windowShown

    Component {
        id: windowComponent
        FluWindow { width: 360; height: 420 }
    }

    // A refusal is still there to be read when the confirmation shown with it has gone, and goes by itself.
    function test_an_error_outlasts_a_confirmation() {
        const w = createTemporaryObject(windowComponent, null)
        w.show()
        w.showError("至少选择2台云机")
        w.showSuccess("复制成功")
        tryVerify(() => findChild(w.contentItem, "notice_success") !== null, 5000, "the confirmation is shown")
        tryVerify(() => findChild(w.contentItem, "notice_success") === null, 5000, "the confirmation goes")
        verify(findChild(w.contentItem, "notice_error") !== null, "the error is still shown")
        tryVerify(() => findChild(w.contentItem, "notice_error") === null, 15000, "the error goes by itself")
    }
}
