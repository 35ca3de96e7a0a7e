"""Every route of the application root names a document that loads."""
import pytest

import program
from orvo_emulator.harness import EmulatorProcess

# Windows that later work adds; each leaves this list when its document lands.
NOT_BUILT_YET = {"/upgrade"}

ROUTES = ["/", "/main", "/pad", "/webview", "/test", "/clipboard", "/contact", "/upgrade"]


@pytest.fixture(scope="module")
def route_statuses():
    body = r"""
        run([
            function () { return FluRouter.windows.length > 0 ? true : 100 },
            function () {
                const statuses = {}
                for (const route in FluRouter.routes) {
                    const component = Qt.createComponent(FluRouter.routes[route], Component.PreferSynchronous)
                    statuses[route] = component.status === Component.Ready ? "ready" : component.errorString()
                }
                result.statuses = statuses
            },
        ])"""
    with EmulatorProcess() as emulator:
        result, output = program.run(emulator, body, timeout=120)
    assert "error" not in result, result.get("error", "") + "\n" + output[-4000:]
    return result["statuses"]


def test_the_root_declares_exactly_these_routes(route_statuses):
    assert sorted(route_statuses) == sorted(ROUTES)


@pytest.mark.parametrize("route", [
    pytest.param(r, marks=pytest.mark.xfail(reason="window not built yet", strict=True)) if r in NOT_BUILT_YET else r
    for r in ROUTES])
def test_route_loads_its_document(route_statuses, route):
    assert route_statuses[route] == "ready", route_statuses[route]
