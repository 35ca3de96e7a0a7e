"""The service's AES-256-GCM text form: base64(iv) ":" base64(ciphertext + tag), key = SHA-256(password)."""
import base64
import hashlib
import os

from cryptography.hazmat.primitives.ciphers.aead import AESGCM


def encrypt(plaintext, password):
    if not plaintext or not password:
        return ""
    key = hashlib.sha256(password.encode("utf-8")).digest()
    iv = os.urandom(12)
    sealed = AESGCM(key).encrypt(iv, plaintext.encode("utf-8"), None)
    return base64.b64encode(iv).decode() + ":" + base64.b64encode(sealed).decode()


def decrypt(text, password):
    """Returns the plaintext, or "" when the text does not verify."""
    if not text or not password:
        return ""
    iv_part, sep, data_part = text.partition(":")
    if not sep:
        data_part = iv_part
    try:
        key = hashlib.sha256(password.encode("utf-8")).digest()
        plain = AESGCM(key).decrypt(base64.b64decode(iv_part), base64.b64decode(data_part), None)
        return plain.decode("utf-8")
    except Exception:  # any failure of the cipher means "no plaintext"
        return ""
