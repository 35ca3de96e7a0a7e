"""A newer version of the program for the update popup: the version check's offer, the package and its
detached signature.

Fixture setting "update" ({"versionCode", "versionName", "forceUpdate", "updateContent"}) makes the
version check offer it (over any "replies" entry), with a download address on the host the check was
asked on. The package is a harmless stand-in installer; `<package>.sig` is its SHA-256 ECDSA signature
(DER) made with the test key in fixtures/update-signing/, whose public half test and demo builds are
configured to trust (-DORVO_TESTS_TRUST_EMULATOR_UPDATE_KEY=ON, which scripts/test and scripts/demo give).
Tampered or missing files are made with faults on their paths.
"""
import functools
import os

from aiohttp import web
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec

SIGNING_DIR = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "fixtures", "update-signing")
PRIVATE_KEY_FILE = os.path.join(SIGNING_DIR, "private.pem")
PUBLIC_KEY_FILE = os.path.join(SIGNING_DIR, "public.pem")

# big enough for the popup to show progress
_PADDING_LINES = 4096


def package_name(version_name):
    return "Orvocloud-%s.run" % version_name


def package_path(version_name):
    return "/updates/" + package_name(version_name)


@functools.lru_cache(maxsize=4)
def signed_package(version_name):
    """(package bytes, signature bytes) of one version; the same bytes on every call."""
    body = ["#!/bin/sh", "# Orvocloud %s test installer: installs nothing." % version_name,
            'echo "Orvocloud %s test installer ran: nothing installed"' % version_name, "exit 0"]
    body += ["# padding %05d ................................................................" % i
             for i in range(_PADDING_LINES)]
    package = ("\n".join(body) + "\n").encode()
    with open(PRIVATE_KEY_FILE, "rb") as f:
        key = serialization.load_pem_private_key(f.read(), password=None)
    return package, key.sign(package, ec.ECDSA(hashes.SHA256()))


def version_reply(request, offer):
    """The version check's data for the fixture's offer, downloadable from where the check was asked."""
    version_name = str(offer.get("versionName", "99.0.0"))
    return {"versionCode": int(offer.get("versionCode", 999999999)), "versionName": version_name,
            "forceUpdate": bool(offer.get("forceUpdate", False)),
            "updateContent": str(offer.get("updateContent", "")),
            "downloadUrl": "%s://%s%s" % (request.scheme, request.host, package_path(version_name))}


async def download(request):
    offer = request.app["state"].setting("update")
    if not offer:
        raise web.HTTPNotFound()
    version_name = str(offer.get("versionName", "99.0.0"))
    package, signature = signed_package(version_name)
    name = request.match_info["name"]
    if name == package_name(version_name):
        return web.Response(body=package, content_type="application/octet-stream")
    if name == package_name(version_name) + ".sig":
        return web.Response(body=signature, content_type="application/octet-stream")
    raise web.HTTPNotFound()


def routes():
    return [("GET", "/updates/{name}", download)]
