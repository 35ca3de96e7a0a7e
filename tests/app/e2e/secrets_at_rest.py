"""Looks for secrets in the files a run left behind, as text in any of the forms a program writes it:
UTF-8, and UTF-16 as Qt's compiled QML and JavaScript keep their strings."""
import os

ENCODINGS = ("utf-8", "utf-16-le")


def files_holding(root, secret):
    """The files under root that hold secret, as "path (encoding)", relative to root."""
    if not root or not os.path.isdir(root):
        return []
    needles = [(secret.encode(e), e) for e in ENCODINGS]
    found = []
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            if os.path.islink(path) or not os.path.isfile(path):
                continue
            try:
                with open(path, "rb") as f:
                    data = f.read()
            except OSError:
                continue
            found += ["%s (%s)" % (os.path.relpath(path, root), e) for needle, e in needles if needle in data]
    return found
