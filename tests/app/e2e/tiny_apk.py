"""A real, tiny Android package made with Debian's aapt2. Debian ships no android.jar, so a stand-in
framework package declares the few manifest attributes the package uses, with their public ids."""
import os
import subprocess

FRAMEWORK_ATTRS = """<resources>
  <attr name="label" format="string|reference"/>
  <attr name="versionCode" format="integer"/>
  <attr name="versionName" format="string"/>
  <public type="attr" name="label" id="0x01010001"/>
  <public type="attr" name="versionCode" id="0x0101021b"/>
  <public type="attr" name="versionName" id="0x0101021c"/>
</resources>
"""

MANIFEST = """<manifest xmlns:android="http://schemas.android.com/apk/res/android" package="%(package)s">
  <application android:label="%(label)s"/>
</manifest>
"""


def _write(path, text):
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def make(folder, name, package="com.orvo.tiny", version_code=7, version_name="1.2.3", label="Tiny Orvo"):
    """Builds `name` in `folder` and returns its path."""
    work = os.path.join(folder, ".tiny-apk")
    values = os.path.join(work, "res", "values")
    os.makedirs(values, exist_ok=True)
    _write(os.path.join(values, "attrs.xml"), FRAMEWORK_ATTRS)
    _write(os.path.join(work, "FrameworkManifest.xml"), '<manifest package="android"/>\n')
    _write(os.path.join(work, "AndroidManifest.xml"), MANIFEST % {"package": package, "label": label})
    framework = os.path.join(work, "framework.apk")
    subprocess.run(["aapt2", "compile", os.path.join(values, "attrs.xml"), "-o", work], check=True)
    subprocess.run(["aapt2", "link", "--manifest", os.path.join(work, "FrameworkManifest.xml"), "-o", framework,
                    os.path.join(work, "values_attrs.arsc.flat")], check=True)
    apk = os.path.join(folder, name)
    subprocess.run(["aapt2", "link", "-I", framework, "--manifest", os.path.join(work, "AndroidManifest.xml"),
                    "-o", apk, "--version-code", str(version_code), "--version-name", version_name], check=True)
    return apk
