"""The program quits with work in flight: a phone window playing, live grid tiles and a device-list
reply that lands while it quits (tests/app/e2e/quit_loop.py does it again and again)."""
import quit_loop


def test_a_list_reply_landing_during_the_quit_goes_nowhere_and_the_program_ends_with_0(emulator):
    # The quit starts as the reply comes in, before the list has been prepared.
    problem, applied_late, output = quit_loop.quit_once(emulator, delay_ms=300, quit_after_ms=-1)
    assert not problem, "%s\n%s" % (problem, output[-4000:])
    assert not applied_late, "a device list went into the models after the quit began:\n" + output[-4000:]
