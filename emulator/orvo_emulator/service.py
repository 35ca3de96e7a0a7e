"""Builds the services and binds them to free ports of 127.0.0.1."""
import asyncio
import os

from aiohttp import web

from . import (byte_public_streams, byte_rooms, control, group_rooms, media_relay, object_storage, picture_stamp, report, rest_devices,
               rest_misc, rest_pad_tools, rest_uploads, rest_user, sdk_batch, sdk_batch_share, sdk_host, signalling,
               velk_accelerator, velk_access, velk_metrics, velk_operator, vorn, vorn_edge, vorn_data_room, vorn_group,
               vorn_stun, web_pages)
from .faults import FaultTable
from .journal import Journal
from .middleware import make_middleware
from .phones import PhoneSpares
from .state import ServiceState
from .tls import ensure_certificates, ensure_wrong_host_certificate, server_context
from .velk_media import VelkMedia

HOST = "127.0.0.1"

# base paths of the REST API: main edition, sister edition, automation service
API_BASES = {"api": ("/ravcloud/api", "/quillphone/api", "/orvoauto/api")}

# service name -> route tables; each of these gets a plain-HTTP and an HTTPS port
_HTTP_SERVICES = {
    "api": lambda: (rest_user.routes() + rest_devices.routes() + rest_pad_tools.routes() + rest_misc.routes()
                    + rest_uploads.routes() + object_storage.api_routes()),
    "web": web_pages.routes,
    "sdk": lambda: (sdk_host.routes() + sdk_batch.routes() + sdk_batch_share.routes() + group_rooms.routes()
                    + vorn_group.routes()),
    "event": lambda: report.routes() + sdk_host.event_routes(),
    "velk": velk_access.routes,
    "velkOperator": velk_operator.routes,
    "velkOperator2": velk_operator.routes,
    "velkMetrics": velk_metrics.routes,
    "vorn": vorn.routes,
    "objectStorage": object_storage.routes,
}


class Emulator:
    def __init__(self, state_dir, fixture_path, phone_media):
        os.makedirs(state_dir, exist_ok=True)
        if phone_media:
            picture_stamp.share_plugin(phone_media)
        self.state_dir = state_dir
        self.state = ServiceState.from_file(fixture_path)
        self.journal = Journal(os.path.join(state_dir, "journal.jsonl"))
        self.faults = FaultTable()
        self.rooms = signalling.Rooms(self.journal, phone_media)
        self.byte_rooms = byte_rooms.ByteRooms(self.journal, phone_media)
        # Devices whose phones are rebooting, shared by both kinds of rooms.
        self.rebooting = {}
        self.rooms.down = self.byte_rooms.down = self.rebooting
        # The phones' spares on standby, shared by both kinds of rooms.
        self.phone_spares = PhoneSpares()
        self.rooms.spares = self.byte_rooms.spares = self.phone_spares
        self.public_streams = byte_public_streams.PublicStreams(self.journal, phone_media)
        self.group_rooms = group_rooms.GroupRooms(self.journal)
        self.vorn_groups = vorn_group.VornGroups()
        self.vorn = vorn.VornState(vorn_edge.VornEdge(self.journal),
                                   vorn_data_room.DataRooms(self.vorn_groups, self.journal))
        self.accelerator = velk_accelerator.Accelerator()
        self.velk_media = VelkMedia(self.journal)
        # Off until a test shapes it; then the phones' and the clients' candidates name its ports.
        self.relay = media_relay.MediaRelay()
        self.byte_rooms.relay = self.velk_media.relay = self.vorn.edge.relay = self.relay
        self.velk_metrics = velk_metrics.MetricsState()
        self.object_store = object_storage.ObjectStore()
        self.addresses = {}
        self.runners = []
        self._stun_transport = None

    def reboot_phones(self, pad_codes):
        """A reboot or reset: the devices' phones leave their rooms and come back after "rebootDownMs";
        rooms opened meanwhile wait for them."""
        loop = asyncio.get_running_loop()
        for pad in set(pad_codes) - set(self.rebooting):
            self.rebooting[pad] = asyncio.Event()
            loop.create_task(self._reboot(pad, self.state.setting("rebootDownMs", 3000)))

    async def _reboot(self, pad, down_ms):
        self.journal.record("phone", "phone", padCode=pad, event={"event": "reboot", "phase": "down"})
        p2p = await self.rooms.drop(pad)
        byte = await self.byte_rooms.drop(pad)
        await asyncio.sleep(down_ms / 1000.0)
        self.rebooting.pop(pad).set()
        self.journal.record("phone", "phone", padCode=pad, event={"event": "reboot", "phase": "up"})
        await self.rooms.rejoin(p2p)
        await self.byte_rooms.rejoin(byte)

    def _app(self, name, routes, journalled=True):
        # object bodies are not journalled: the store records what it received
        skip = "/" if name == "objectStorage" else None
        middlewares = [make_middleware(name, self.journal, self.faults, skip)] if journalled else []
        app = web.Application(middlewares=middlewares, client_max_size=64 * 1024 * 1024)
        app["restart_phones"] = self.reboot_phones
        app["state"] = self.state
        app["journal"] = self.journal
        app["faults"] = self.faults
        app["rooms"] = self.rooms
        app["byteRooms"] = self.byte_rooms
        app["publicStreams"] = self.public_streams
        app["groupRooms"] = self.group_rooms
        app["vornGroups"] = self.vorn_groups
        app["browsers"] = self.rooms.browsers
        app["vorn"] = self.vorn
        app["accelerator"] = self.accelerator
        app["velkMedia"] = self.velk_media
        app["relay"] = self.relay
        app["velkMetrics"] = self.velk_metrics
        app["objectStore"] = self.object_store
        app["addresses"] = self.addresses
        for method, path, handler in routes:
            app.router.add_route(method, path, handler)
            # The program reaches the REST API under its editions' base paths.
            for base in API_BASES.get(name, ()):
                app.router.add_route(method, base + path, handler)
        return app

    async def _serve(self, app, ssl_context=None):
        runner = web.AppRunner(app, handle_signals=False, access_log=None)
        await runner.setup()
        site = web.TCPSite(runner, HOST, 0, ssl_context=ssl_context, shutdown_timeout=1.0)
        await site.start()
        self.runners.append(runner)
        return site._server.sockets[0].getsockname()[1]

    async def start(self):
        ca_file, cert, key = ensure_certificates(self.state_dir)
        tls = server_context(cert, key)
        http_ports, https_ports = {}, {}
        for name, routes in _HTTP_SERVICES.items():
            app = self._app(name, routes())
            http_ports[name] = await self._serve(app)
            https_ports[name] = await self._serve(app, tls)
            self.addresses[name] = f"https://{HOST}:{https_ports[name]}"
            self.addresses[name + "Http"] = f"http://{HOST}:{http_ports[name]}"
        signalling_port = await self._serve(
            self._app("signalling", byte_rooms.routes() + byte_public_streams.routes() + signalling.routes(), journalled=False))
        accelerator = self._app("velkAccelerator", velk_accelerator.routes(), journalled=False)
        accelerator_port = await self._serve(accelerator, tls)
        wrong_host_port = await self._serve(
            accelerator, server_context(*ensure_wrong_host_certificate(self.state_dir)))
        self.addresses["velkAccelerator"] = f"wss://{HOST}:{accelerator_port}/"
        self.addresses["velkAcceleratorWrongHost"] = f"wss://{HOST}:{wrong_host_port}/"
        control_routes = (control.routes() + velk_access.control_routes() + velk_metrics.control_routes() + velk_accelerator.control_routes()
                          + byte_rooms.control_routes() + rest_uploads.control_routes()
                          + media_relay.control_routes())
        control_port = await self._serve(self._app("control", control_routes, journalled=False))
        self._stun_transport, self.vorn.stun = await vorn_stun.start(HOST, self.vorn)
        stun_port = self._stun_transport.get_extra_info("sockname")[1]
        self.rooms.browsers.address = f"{HOST}:{signalling_port}"
        self.addresses.update({
            "signalling": f"{HOST}:{signalling_port}",
            "byteRoom": f"ws://{HOST}:{signalling_port}/bytertc/room",
            "bytePublic": f"ws://{HOST}:{signalling_port}/bytertc/public",
            "automation": self.addresses["api"],
            "control": f"http://{HOST}:{control_port}",
            "httpPorts": http_ports, "httpsPorts": https_ports,
            "signallingPort": signalling_port, "controlPort": control_port,
            "vornStun": f"{HOST}:{stun_port}",
            "caFile": ca_file, "stateDir": self.state_dir,
            "journalFile": os.path.join(self.state_dir, "journal.jsonl"),
            "pid": os.getpid(),
        })
        return self.addresses

    async def stop(self):
        await self.rooms.close_all()
        await self.byte_rooms.close_all()
        await self.phone_spares.close_all()
        await self.public_streams.close_all()
        if self._stun_transport:
            self._stun_transport.close()
            self._stun_transport = None
        await self.group_rooms.close_all()
        await self.velk_media.close()
        await self.vorn.edge.stop()
        await self.relay.stop()
        for runner in reversed(self.runners):
            await runner.cleanup()
        self.runners.clear()
