// phone-media --pad-code CODE [--width W --height H] [--tiers N] [--no-audio] [--capture-stamp]
//             [--no-data-channel] [--fps N] [--encoder-threads N] [--video-off] [--receive-only]
//             [--config-every-slice] [--standby]
// Driven over JSON lines: commands on stdin, events on stdout (see the emulator's phones.py).
#include "CommandChannel.h"
#include "PhoneMedia.h"

#include <gst/gst.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Returns false for an unknown option, a value out of range or an option whose value is missing.
// With "--width" as the last argument hasValue is false, so no branch matches and the final else
// rejects it.
bool parseArguments(int argc, char** argv, MediaOptions& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--pad-code" && hasValue)
            options.padCode = argv[++i];
        else if (arg == "--width" && hasValue)
            options.width = std::atoi(argv[++i]);
        else if (arg == "--height" && hasValue)
            options.height = std::atoi(argv[++i]);
        else if (arg == "--tiers" && hasValue)
            options.tiers = std::atoi(argv[++i]);
        else if (arg == "--no-audio")
            options.audio = false;
        else if (arg == "--capture-stamp")
            options.captureStamp = true;
        else if (arg == "--no-data-channel")
            options.dataChannel = false;
        else if (arg == "--fps" && hasValue)
            options.fps = std::atoi(argv[++i]);
        else if (arg == "--encoder-threads" && hasValue)
            options.encoderThreads = std::atoi(argv[++i]);
        else if (arg == "--video-off")
            options.videoOff = true;
        else if (arg == "--receive-only")
            options.receiveOnly = true;
        else if (arg == "--config-every-slice")
            options.configEverySlice = true;
        else if (arg == "--standby")
            options.standby = true;
        else
            return false;
    }
    // atoi gives 0 for text that is not a number, and these lower limits turn that down: "--fps
    // abc" becomes 0 and fails. The pad code is the one required option.
    return !options.padCode.empty() && options.width >= 16 && options.height >= 16 && options.tiers >= 1
        && options.tiers <= 4 && options.fps >= 1 && options.fps <= 60 && options.encoderThreads >= 1;
}

} // namespace

int main(int argc, char** argv)
{
    // Runs before the parsing because it removes GStreamer's own options from argv, which
    // parseArguments would reject as unknown.
    gst_init(&argc, &argv);
    MediaOptions options;
    if (!parseArguments(argc, argv, options)) {
        std::fputs("usage: phone-media --pad-code CODE [--width W --height H] [--tiers 1-4] [--no-audio]\n"
                   "       [--capture-stamp] [--no-data-channel] [--fps N] [--encoder-threads N] [--video-off]\n"
                   "       [--config-every-slice] [--standby]\n"
                   "       [--receive-only]\n", stderr);
        // Exit codes: 2 for wrong arguments, 1 when the phone did not start, 0 after a normal run.
        return 2;
    }
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    int exitCode = 0;
    {
        // The block makes the channel and the phone go before the loop is released. The channel is
        // declared last and so destroyed first, as its callbacks refer to the phone and the loop.
        PhoneMedia phone(options);
        CommandChannel channel(
            [&](const Json::Value& command) {
                // "stop" is dealt with here because it ends the loop, which the phone does not
                // know about; the other commands go to handle().
                if (command.get("cmd", "").asString() == "stop")
                    g_main_loop_quit(loop);
                else
                    phone.handle(command);
            },
            [&] { g_main_loop_quit(loop); });
        channel.start();
        // The loop runs only after a successful start; a failed one still passes through stop()
        // below.
        if (phone.start())
            g_main_loop_run(loop);
        else
            exitCode = 1;
        // Stop before the channel and the phone go: joins GStreamer's threads first.
        phone.stop();
    }
    g_main_loop_unref(loop);
    return exitCode;
}
