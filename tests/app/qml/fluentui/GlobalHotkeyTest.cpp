// Hot keys pressed while another program has the focus, on a virtual X display of the test's own.
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <dlfcn.h>
#include <sys/prctl.h>
#include <csignal>
#include <xcb/xcb.h>

#include <memory>

#include "FluHotkey.h"

namespace {

// Another X client on the same display: a focused window of its own, its own
// grabs, and keys typed through the XTest extension as a keyboard would.
class OtherProgram {
 public:
  OtherProgram() : display_(XOpenDisplay(nullptr)), xcb_(xcb_connect(nullptr, nullptr)) {
    xtst_ = dlopen("libXtst.so.6", RTLD_NOW);
    if (xtst_) fakeKey_ = reinterpret_cast<FakeKey>(dlsym(xtst_, "XTestFakeKeyEvent"));
  }
  ~OtherProgram() {
    if (xcb_) xcb_disconnect(xcb_);
    if (display_) XCloseDisplay(display_);
    if (xtst_) dlclose(xtst_);
  }
  bool usable() const { return display_ && xcb_ && !xcb_connection_has_error(xcb_) && fakeKey_; }

  void takeFocus() {
    const Window root = DefaultRootWindow(display_);
    window_ = XCreateSimpleWindow(display_, root, 0, 0, 200, 100, 0, 0, 0);
    XMapWindow(display_, window_);
    XSync(display_, False);
    XSetInputFocus(display_, window_, RevertToPointerRoot, CurrentTime);
    XSync(display_, False);
  }
  Window focus() const {
    Window window = 0;
    int revert = 0;
    XGetInputFocus(display_, &window, &revert);
    return window;
  }
  Window window() const { return window_; }

  // Presses the modifiers, then the key, and lets them all go.
  void type(KeySym key, std::initializer_list<KeySym> modifiers) {
    for (KeySym m : modifiers) fakeKey_(display_, XKeysymToKeycode(display_, m), True, 0);
    fakeKey_(display_, XKeysymToKeycode(display_, key), True, 0);
    fakeKey_(display_, XKeysymToKeycode(display_, key), False, 0);
    for (KeySym m : modifiers) fakeKey_(display_, XKeysymToKeycode(display_, m), False, 0);
    XSync(display_, False);
  }

  // True when this client could grab the combination on the root window (and keeps it).
  bool grab(KeySym key, uint16_t modifiers) {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(xcb_)).data->root;
    xcb_generic_error_t* error = xcb_request_check(
        xcb_, xcb_grab_key_checked(xcb_, 1, root, modifiers, XKeysymToKeycode(display_, key), XCB_GRAB_MODE_ASYNC,
                                   XCB_GRAB_MODE_ASYNC));
    free(error);
    return error == nullptr;
  }
  void ungrab(KeySym key, uint16_t modifiers) {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(xcb_)).data->root;
    xcb_ungrab_key(xcb_, XKeysymToKeycode(display_, key), root, modifiers);
    xcb_flush(xcb_);
  }

 private:
  using FakeKey = int (*)(Display*, unsigned int, Bool, unsigned long);
  Display* display_;
  xcb_connection_t* xcb_;
  void* xtst_ = nullptr;
  FakeKey fakeKey_ = nullptr;
  Window window_ = 0;
};

constexpr uint16_t kCtrlShift = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT;

}  // namespace

class GlobalHotkeyTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QCOMPARE(QGuiApplication::platformName(), QString("xcb"));
    QVERIFY2(other.usable(), "a second X client with the XTest extension on the test's display");
    other.takeFocus();
    QCOMPARE(other.focus(), other.window());
  }

  void aKeyTypedInAnotherProgramFires() {
    FluHotkey hotkey;
    QSignalSpy spy(&hotkey, &FluHotkey::activated);
    hotkey.setSequence("Ctrl+Shift+S");
    QVERIFY2(hotkey.isGlobal(), "the desktop took the combination");
    QCOMPARE(QGuiApplication::focusWindow(), nullptr);
    other.type(XK_s, {XK_Control_L, XK_Shift_L});
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 10000);
    QCOMPARE(other.focus(), other.window());
    // Other combinations of the key stay the other program's. Events arrive in order:
    // once the marker fired, the ones before it were seen.
    FluHotkey marker;
    QSignalSpy markerSpy(&marker, &FluHotkey::activated);
    marker.setSequence("Ctrl+Shift+Right");
    QVERIFY(marker.isGlobal());
    other.type(XK_s, {XK_Control_L});
    other.type(XK_s, {XK_Shift_L});
    other.type(XK_t, {XK_Control_L, XK_Shift_L});
    other.type(XK_Right, {XK_Control_L, XK_Shift_L});
    QTRY_COMPARE_WITH_TIMEOUT(markerSpy.count(), 1, 10000);
    QCOMPARE(spy.count(), 1);
    hotkey.setSequence("Ctrl+Shift+Left");
    QVERIFY2(other.grab(XK_s, kCtrlShift), "a changed sequence lets the old combination go");
    other.ungrab(XK_s, kCtrlShift);
    other.type(XK_Left, {XK_Control_L, XK_Shift_L});
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 2, 10000);
  }

  void aDeletedHotkeyLetsItsCombinationGo() {
    auto hotkey = std::make_unique<FluHotkey>();
    hotkey->setSequence("Ctrl+Shift+O");
    QVERIFY(hotkey->isGlobal());
    QVERIFY2(!other.grab(XK_o, kCtrlShift), "held by the hot key");
    hotkey.reset();
    QVERIFY2(other.grab(XK_o, kCtrlShift), "free once the hot key is gone");
    other.ungrab(XK_o, kCtrlShift);
  }

  // When another program holds the combination, the hot key still works in the program's windows.
  void aCombinationHeldElsewhereWorksInsideTheProgram() {
    QVERIFY(other.grab(XK_F8, kCtrlShift));
    FluHotkey hotkey;
    QSignalSpy spy(&hotkey, &FluHotkey::activated);
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^FluHotkey: Ctrl\\+Shift\\+F8 works only inside the program: another "
                                            "program holds the combination$"));
    hotkey.setSequence("Ctrl+Shift+F8");
    QVERIFY(!hotkey.isGlobal());
    QVERIFY(hotkey.isRegistered());
    QWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::keyClick(&window, Qt::Key_F8, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(spy.count(), 1);
    other.ungrab(XK_F8, kCtrlShift);
    other.takeFocus();
  }

 private:
  OtherProgram other;
};

// A display of the test's own: keys typed through XTest reach no other test's windows.
int main(int argc, char** argv) {
  QTemporaryDir dir;
  QProcess server;
  server.setStandardErrorFile(dir.filePath("xvfb.log"));
  // The server goes with the test, even when the test is killed.
  server.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
  server.start("Xvfb", {"-displayfd", "1", "-screen", "0", "640x480x24", "-nolisten", "tcp"});
  if (!server.waitForStarted()) {
    qCritical("Xvfb did not start: %s", qPrintable(server.errorString()));
    return 1;
  }
  QByteArray number;
  while (!number.endsWith('\n')) {
    if (!server.waitForReadyRead(-1)) {
      qCritical("Xvfb named no display");
      return 1;
    }
    number += server.readAllStandardOutput();
  }
  qputenv("DISPLAY", ":" + number.trimmed());
  qputenv("QT_QPA_PLATFORM", "xcb");
  int status = 0;
  {
    QGuiApplication app(argc, argv);
    GlobalHotkeyTest test;
    status = QTest::qExec(&test, argc, argv);
  }
  server.terminate();
  server.waitForFinished();
  return status;
}

#include "GlobalHotkeyTest.moc"
