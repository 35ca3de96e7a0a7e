/*
 * Exchanges one JSON object a line over the standard streams. start watches descriptor 0, and each
 * dispatch of onReadable takes one line, passing an object to the command handler and reporting
 * anything else as a log event. At end of input or on an error the watch ends and the end handler
 * runs.
 */
#include "CommandChannel.h"

#include <json/reader.h>
#include <json/writer.h>

#include <cstdio>
#include <memory>

namespace {

gboolean runPosted(gpointer data)
{
    // Takes back the heap copy made by postToMain, so it is freed after its single run.
    std::unique_ptr<std::function<void()>> fn(static_cast<std::function<void()>*>(data));
    (*fn)();
    return G_SOURCE_REMOVE;
}

std::string compact(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, value);
}

} // namespace

void postToMain(std::function<void()> fn)
{
    // A caller that already owns the default context runs fn at once, before this returns;
    // otherwise it is queued.
    g_main_context_invoke(nullptr, runPosted, new std::function<void()>(std::move(fn)));
}

CommandChannel::CommandChannel(CommandHandler onCommand, EndHandler onEnd)
    : onCommand_(std::move(onCommand)), onEnd_(std::move(onEnd))
{
}

CommandChannel::~CommandChannel()
{
    // The watch holds a bare pointer to this object, so it must go first.
    if (watch_ != 0)
        g_source_remove(watch_);
    if (input_ != nullptr)
        g_io_channel_unref(input_);
}

void CommandChannel::start()
{
    input_ = g_io_channel_unix_new(0);
    // A null encoding passes raw bytes through, leaving validation to the JSON parser.
    g_io_channel_set_encoding(input_, nullptr, nullptr);
    watch_ = g_io_add_watch(input_, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), &CommandChannel::onReadable, this);
}

void CommandChannel::emit(const Json::Value& event)
{
    const std::string line = compact(event) + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

void CommandChannel::emitLog(const std::string& text)
{
    Json::Value event;
    event["event"] = "log";
    event["text"] = text;
    emit(event);
}

gboolean CommandChannel::onReadable(GIOChannel* source, GIOCondition, gpointer data)
{
    auto* self = static_cast<CommandChannel*>(data);
    gchar* line = nullptr;
    gsize length = 0;
    const GIOStatus status = g_io_channel_read_line(source, &line, &length, nullptr, nullptr);
    if (status == G_IO_STATUS_NORMAL && line != nullptr) {
        Json::Value command;
        Json::CharReaderBuilder builder;
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        std::string errors;
        if (reader->parse(line, line + length, &command, &errors) && command.isObject())
            self->onCommand_(command);
        else
            emitLog("unreadable command");
        g_free(line);
        return G_SOURCE_CONTINUE;
    }
    g_free(line);
    if (status == G_IO_STATUS_AGAIN)
        return G_SOURCE_CONTINUE;
    // Returning G_SOURCE_REMOVE destroys the source, so the id is cleared to keep the destructor
    // from removing it again.
    self->watch_ = 0;
    self->onEnd_();
    return G_SOURCE_REMOVE;
}
