#pragma once

#include <json/value.h>

#include <functional>
#include <glib.h>
#include <string>

// JSON lines with the emulator service: commands on stdin, events on stdout.
// Everything runs on the main loop's thread; other threads post first (postToMain).
class CommandChannel {
public:
    using CommandHandler = std::function<void(const Json::Value&)>;
    using EndHandler = std::function<void()>;

    CommandChannel(CommandHandler onCommand, EndHandler onEnd);
    ~CommandChannel();

    void start();
    static void emit(const Json::Value& event);
    static void emitLog(const std::string& text);

private:
    static gboolean onReadable(GIOChannel* source, GIOCondition condition, gpointer self);

    CommandHandler onCommand_;
    EndHandler onEnd_;
    GIOChannel* input_ = nullptr;
    guint watch_ = 0;
};

// Runs fn on the default main context; safe from any thread.
void postToMain(std::function<void()> fn);
