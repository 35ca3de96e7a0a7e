"""Local stand-in of the cloud-phone service, for tests and the demo (loopback only)."""
