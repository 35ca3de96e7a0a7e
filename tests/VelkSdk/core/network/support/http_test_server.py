#!/usr/bin/python3
"""Loopback HTTP(S) peer for the network tests of the cloud-rendering library.

Listens on 127.0.0.1 only: one HTTPS port with a certificate for 127.0.0.1 and
localhost, one HTTPS port whose certificate names another host, one plain HTTP
port. Prints {"https": p, "wrong_name": p, "http": p} on one line once ready.
Every request except /journal is journalled.
"""
import argparse
import asyncio
import gzip
import json
import ssl
import sys

from aiohttp import web

journal = []


def record(request, body):
    journal.append({
        "method": request.method,
        "path": request.path,
        "query": request.query_string,
        "headers": {k: v for k, v in request.headers.items()},
        "body_size": len(body),
    })


@web.middleware
async def journalling(request, handler):
    if request.path != "/journal" and not request.path.startswith("/upload"):
        body = await request.read()
        record(request, body)
    return await handler(request)


async def journal_view(request):
    return web.json_response(journal)


async def status(request):
    code = int(request.match_info["code"])
    return web.Response(status=code, text="status %d" % code)


async def delay(request):
    await asyncio.sleep(int(request.match_info["ms"]) / 1000.0)
    return web.Response(text="late")


async def echo(request):
    body = await request.read()
    return web.json_response({
        "method": request.method,
        "headers": {k: v for k, v in request.headers.items()},
        "body_hex": body.hex(),
        "body_size": len(body),
    })


async def gzipped(request):
    text = ("compressible " * 1000).encode()
    return web.Response(body=gzip.compress(text), headers={"Content-Encoding": "gzip",
                                                           "Content-Type": "text/plain"})


async def big(request):
    size = 64 * 1024 * 1024
    chunk = bytes(i % 251 for i in range(1 << 20))
    response = web.StreamResponse(headers={"Content-Length": str(size)})
    await response.prepare(request)
    for _ in range(size // len(chunk)):
        await response.write(chunk)
    await response.write_eof()
    return response


async def redirect(request):
    n = int(request.match_info["n"])
    headers = {"X-Same": str(n), "X-Hop-%d" % n: "yes"}
    if n <= 0:
        return web.Response(text="done", headers=headers)
    headers["Location"] = "/redirect/%d" % (n - 1)
    return web.Response(status=302, headers=headers)


async def redirect_to(request):
    code = int(request.query.get("code", "302"))
    return web.Response(status=code, headers={"Location": request.query["to"]})


async def duplicate(request):
    response = web.Response(text="dup")
    response.headers.add("X-Dup", "one")
    response.headers.add("X-Dup", "two")
    return response


async def upload(request):
    kind = request.match_info.get("kind", "")
    parts = []
    reader = await request.multipart()
    async for part in reader:
        data = await part.read()
        parts.append({"name": part.name, "filename": part.filename,
                      "type": part.headers.get("Content-Type", ""),
                      "data_hex": bytes(data).hex(), "size": len(data)})
    journal.append({"method": request.method, "path": request.path, "query": request.query_string,
                    "headers": {k: v for k, v in request.headers.items()}, "parts": parts})
    if kind == "413":
        return web.Response(status=413, text="too large")
    if kind == "nocode":
        return web.json_response({"Other": 1})
    if kind == "notjson":
        return web.Response(text="<html>oops</html>")
    return web.json_response({"Code": 0, "Msg": "ok", "FileStatus": parts_summary(parts)})


def parts_summary(parts):
    return [{"name": p["name"], "size": p["size"]} for p in parts]


def make_app():
    app = web.Application(middlewares=[journalling], client_max_size=1 << 30)
    app.router.add_get("/journal", journal_view)
    app.router.add_route("*", "/status/{code}", status)
    app.router.add_route("*", "/delay/{ms}", delay)
    app.router.add_route("*", "/echo", echo)
    app.router.add_get("/gzip", gzipped)
    app.router.add_get("/big", big)
    app.router.add_route("*", "/redirect/{n}", redirect)
    app.router.add_route("*", "/redirect-to", redirect_to)
    app.router.add_get("/duplicate", duplicate)
    app.router.add_post("/upload", upload)
    app.router.add_post("/upload/{kind}", upload)
    return app


def tls(cert, key):
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(cert, key)
    return context


async def main(args):
    runner = web.AppRunner(make_app(), access_log=None)
    await runner.setup()
    ports = {}
    for name, context in (("https", tls(args.cert, args.key)),
                          ("wrong_name", tls(args.wrong_cert, args.wrong_key)),
                          ("http", None)):
        site = web.TCPSite(runner, "127.0.0.1", 0, ssl_context=context, backlog=4096)
        await site.start()
        ports[name] = site._server.sockets[0].getsockname()[1]
    print(json.dumps(ports), flush=True)
    # Ends with the test: stdin closes when the test process goes away.
    loop = asyncio.get_running_loop()
    await loop.run_in_executor(None, sys.stdin.read)
    await runner.cleanup()


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    for option in ("--cert", "--key", "--wrong-cert", "--wrong-key"):
        parser.add_argument(option, required=True)
    asyncio.run(main(parser.parse_args()))
