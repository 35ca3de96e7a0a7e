"""Helpers shared by the REST handlers."""
import json

from . import envelope


async def json_body(request):
    """The JSON object of a request body; {} when there is none or it is not an object."""
    try:
        raw = await request.read()
        value = json.loads(raw) if raw else {}
    except ValueError:
        return {}
    return value if isinstance(value, dict) else {}


def signed_in(request):
    """The account of the request's token header, or None."""
    state = request.app["state"]
    return state.account_by_token(request.headers.get("token", ""))


def with_account(handler):
    """Answers 2017 unless the request carries a valid sign-in token."""
    async def wrapped(request):
        account = signed_in(request)
        if account is None:
            return envelope.token_expired()
        return await handler(request, account)
    return wrapped


def as_list(value):
    if value is None:
        return []
    if isinstance(value, list):
        return value
    if isinstance(value, str):
        return [v for v in value.split(",") if v]
    return [value]
