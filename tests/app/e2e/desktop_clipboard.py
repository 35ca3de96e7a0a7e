"""Another program on the desktop that copies a text: owns the X clipboard of $DISPLAY and hands
the text to whoever asks, until stopped. Through Xlib directly (ctypes), as no clipboard tool is
installed here."""
import ctypes
import ctypes.util
import threading

Atom = Window = Time = ctypes.c_ulong
SELECTION_REQUEST, SELECTION_NOTIFY, PROP_MODE_REPLACE, XA_ATOM = 30, 31, 0, 4


class _SelectionRequest(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("owner", Window), ("requestor", Window), ("selection", Atom),
                ("target", Atom), ("property", Atom), ("time", Time)]


class _Selection(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("requestor", Window), ("selection", Atom), ("target", Atom),
                ("property", Atom), ("time", Time)]


class _Event(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("request", _SelectionRequest), ("notify", _Selection),
                ("pad", ctypes.c_long * 24)]


class DesktopClipboard:
    """`with DesktopClipboard(text):` the text is on the clipboard, copied by this other program."""

    def __init__(self, text):
        self.text = text.encode("utf-8")
        self.x = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XInternAtom.restype = Atom
        self.x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        self.x.XDefaultRootWindow.restype = Window
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XCreateSimpleWindow.restype = Window
        self.x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, Window] + [ctypes.c_int] * 2 + [ctypes.c_uint] * 3 \
            + [ctypes.c_ulong] * 2
        self.x.XSetSelectionOwner.argtypes = [ctypes.c_void_p, Atom, Window, Time]
        self.x.XGetSelectionOwner.restype = Window
        self.x.XGetSelectionOwner.argtypes = [ctypes.c_void_p, Atom]
        self.x.XChangeProperty.argtypes = [ctypes.c_void_p, Window, Atom, Atom, ctypes.c_int, ctypes.c_int,
                                           ctypes.c_void_p, ctypes.c_int]
        self.x.XSendEvent.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
        self.x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        self.x.XPending.argtypes = [ctypes.c_void_p]
        self.x.XFlush.argtypes = [ctypes.c_void_p]
        self.x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.stopping = threading.Event()
        self.thread = None

    def __enter__(self):
        x = self.x
        self.display = x.XOpenDisplay(None)
        if not self.display:
            raise AssertionError("no X display to copy on")
        atom = lambda name: x.XInternAtom(self.display, name, 0)
        self.clipboard, self.targets, self.utf8 = atom(b"CLIPBOARD"), atom(b"TARGETS"), atom(b"UTF8_STRING")
        self.texts = {self.utf8, atom(b"STRING"), atom(b"TEXT"), atom(b"text/plain;charset=utf-8"),
                      atom(b"text/plain")}
        self.window = x.XCreateSimpleWindow(self.display, x.XDefaultRootWindow(self.display), 0, 0, 1, 1, 0, 0, 0)
        x.XSetSelectionOwner(self.display, self.clipboard, self.window, 0)
        if x.XGetSelectionOwner(self.display, self.clipboard) != self.window:
            raise AssertionError("the clipboard could not be taken")
        x.XFlush(self.display)
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.stopping.set()
        self.thread.join(5)
        self.x.XCloseDisplay(self.display)

    def _serve(self):
        x, event = self.x, _Event()
        while not self.stopping.is_set():
            if not x.XPending(self.display):
                self.stopping.wait(0.02)
                continue
            x.XNextEvent(self.display, ctypes.byref(event))
            if event.type == SELECTION_REQUEST:
                self._answer(event.request)

    def _answer(self, request):
        x = self.x
        reply = _Event()
        reply.notify.type = SELECTION_NOTIFY
        reply.notify.requestor, reply.notify.selection = request.requestor, request.selection
        reply.notify.target, reply.notify.time = request.target, request.time
        reply.notify.property = request.property or request.target
        if request.target == self.targets:
            offered = (Atom * (len(self.texts) + 1))(self.targets, *self.texts)
            x.XChangeProperty(self.display, request.requestor, reply.notify.property, XA_ATOM, 32,
                              PROP_MODE_REPLACE, offered, len(offered))
        elif request.target in self.texts:
            x.XChangeProperty(self.display, request.requestor, reply.notify.property, request.target, 8,
                              PROP_MODE_REPLACE, self.text, len(self.text))
        else:
            reply.notify.property = 0
        x.XSendEvent(self.display, request.requestor, 0, 0, ctypes.byref(reply))
        x.XFlush(self.display)
