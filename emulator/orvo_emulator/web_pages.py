"""Pages of the web host for the embedded web views: captcha, cookie echo, bridge exercise,
stand-in browser sign-in, and a plain page for every other path the program opens."""
import html
import json

from aiohttp import web

from . import screenshot_png

_BRIDGE_HEAD = """<!doctype html><html><head><meta charset="utf-8"><title>{title}</title>
<script src="qrc:///qtwebchannel/qwebchannel.js"></script>
<script>
function withBridge(fn) {{
  if (typeof qt === "undefined" || !qt.webChannelTransport) {{ document.title = "no-bridge"; return; }}
  new QWebChannel(qt.webChannelTransport, function (channel) {{ fn(channel.objects.qmlBridge); }});
}}
</script></head>"""

_CAPTCHA = _BRIDGE_HEAD + """<body><h3>验证码</h3>
<button id="ok" onclick="verify()">verify</button>
<script>
function verify() {{
  withBridge(function (b) {{
    b.setCaptchaVerifyParam({{captchaVerifyParam: "emu-captcha-ok"}}, function () {{ document.title = "captcha-sent"; }});
  }});
}}
if (location.search.indexOf("auto=1") >= 0) verify();
</script></body></html>"""

_BRIDGE_TEST = _BRIDGE_HEAD + """<body><pre id="out"></pre><script>
var calls = [
  ["getToken", {{}}], ["jumpToMainItem", {{}}], ["openUrl", {{url: "about:blank"}}],
  ["copyText", {{text: "emulator-copy"}}], ["setRefreshStatus", {{}}],
  ["setCaptchaVerifyParam", {{captchaVerifyParam: "emu-captcha-ok"}}], ["getSelectedPhone", {{}}],
  ["getTeamId", {{}}], ["updateSetting", {{action: "emulatorProbe", value: "1"}}],
  ["closePadWindow", {{padCode: "none"}}], ["downloadFile", {{}}], ["closeChatWindow", {{}}]
];
withBridge(function (b) {{
  var results = {{}}, left = calls.length;
  calls.forEach(function (c) {{
    b[c[0]](c[1], function (answer) {{
      results[c[0]] = answer;
      if (--left === 0) {{
        document.getElementById("out").textContent = JSON.stringify(results);
        document.title = "bridge-done";
      }}
    }});
  }});
}});
</script></body></html>"""


def _page(title, body):
    return web.Response(text=f"<!doctype html><html><head><meta charset='utf-8'><title>{html.escape(title)}"
                             f"</title></head><body>{body}</body></html>", content_type="text/html")


async def captcha(request):
    return web.Response(text=_CAPTCHA.format(title="captcha"), content_type="text/html")


async def bridge_test(request):
    return web.Response(text=_BRIDGE_TEST.format(title="bridge-test"), content_type="text/html")


async def cookies(request):
    text = json.dumps(dict(request.cookies), ensure_ascii=False, sort_keys=True)
    return _page("cookies", f"<pre id='cookies'>{html.escape(text)}</pre>")


async def login_complete(request):
    """Stand-in for the browser sign-in: finishes a one-time code for an account of the fixture."""
    state = request.app["state"]
    code = request.query.get("uuid", "")
    account = state.account_by_address(request.query.get("account", ""))
    if code not in state.third_party or account is None:
        return _page("login-failed", "<p>unknown sign-in code or account</p>")
    state.third_party[code] = account["mobilePhone"].lower()
    return _page("login-done", "<p>signed in, return to the program</p>")


async def screenshot(request):
    # /screenshot/<padCode>.png: a picture of that device's own
    name = request.match_info["name"]
    pad_code = name[:-4] if name.endswith(".png") else name
    return web.Response(body=screenshot_png.device_picture(pad_code), content_type="image/png")


async def any_page(request):
    return _page(request.path, f"<h3 id='path'>{html.escape(request.path_qs)}</h3>")


def routes():
    return [
        ("GET", "/captcha/", captcha),
        ("GET", "/bridge-test", bridge_test),
        ("GET", "/cookies", cookies),
        ("GET", "/login/complete", login_complete),
        ("GET", "/screenshot/{name}", screenshot),
        ("GET", "/{tail:.*}", any_page),
    ]
