import json
import os
import subprocess
import tempfile
import urllib.parse

from conftest import ROOT

PUBLIC_KEY = os.path.join(ROOT, "emulator", "fixtures", "update-signing", "public.pem")
CHECK = "/pcVersion/pcCheckForceUpdateInfo?channelName=mac&versionCode=1"


def _with_fixture(emulator, **settings):
    with open(os.path.join(ROOT, "emulator", "fixtures", "default.json"), encoding="utf-8") as f:
        fixture = json.load(f)
    emulator.control("PUT", "/state/fixture", dict(fixture, **settings))
    return fixture


def test_an_offered_update_downloads_with_a_signature_of_the_test_key(emulator):
    fixture = _with_fixture(emulator, update={"versionCode": 500, "versionName": "5.0.0", "updateContent": "new"})
    try:
        offer = emulator.api("GET", CHECK, plain=True).json()["data"]
        url = urllib.parse.urlsplit(offer["downloadUrl"])
        assert (offer["versionCode"], offer["versionName"], url.scheme) == (500, "5.0.0", "http"), offer
        assert url.netloc == urllib.parse.urlsplit(emulator.addresses["apiHttp"]).netloc, offer
        package = emulator.request("api", "GET", url.path, plain=True)
        signature = emulator.request("api", "GET", url.path + ".sig", plain=True)
        assert (package.status, signature.status) == (200, 200)
        assert emulator.request("api", "GET", "/updates/Orvocloud-4.0.0.run", plain=True).status == 404
        work = tempfile.mkdtemp(prefix="orvo-update-")
        paths = {name: os.path.join(work, name) for name in ("package", "package.sig")}
        for name, reply in (("package", package), ("package.sig", signature)):
            with open(paths[name], "wb") as f:
                f.write(reply.body)

        def verified():
            done = subprocess.run(["openssl", "dgst", "-sha256", "-verify", PUBLIC_KEY, "-signature",
                                   paths["package.sig"], paths["package"]], capture_output=True, text=True)
            return done.returncode == 0
        assert verified(), "the emulator's package does not verify with " + PUBLIC_KEY
        with open(paths["package"], "ab") as f:
            f.write(b"#")
        assert not verified(), "a changed package still verifies"
    finally:
        emulator.control("PUT", "/state/fixture", fixture)


def test_without_an_offer_nothing_is_offered_or_served(emulator):
    offer = emulator.api("GET", CHECK, plain=True).json()["data"]
    assert offer["versionCode"] == 0 and offer["downloadUrl"] == "", offer
    assert emulator.request("api", "GET", "/updates/Orvocloud-99.0.0.run", plain=True).status == 404
