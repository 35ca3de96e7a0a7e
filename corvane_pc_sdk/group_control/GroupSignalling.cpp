/*
 * Opens one websocket on construction and passes sends, closing and the open check to it; its
 * events change nothing here, so callers ask isOpen for the state.
 */
#include "group_control/GroupSignalling.h"

#include "core/engine/Log.h"

namespace corvane {

GroupSignalling::GroupSignalling(const std::string& url, Websocket::Poster poster)
    : socket_(std::make_unique<Websocket>(this, std::move(poster))) {
  // The address must be in place before the connection starts.
  socket_->setUrl(url);
  socket_->start();
}

GroupSignalling::~GroupSignalling() { socket_.reset(); }

void GroupSignalling::send(const std::string& text) { socket_->send(text); }

void GroupSignalling::close() { socket_->close(); }

bool GroupSignalling::isOpen() const { return socket_->isConnected(); }

void GroupSignalling::OnOpen() { debug("GroupControl::OnOpen"); }
void GroupSignalling::OnMessage(const std::string&) {}
void GroupSignalling::OnClose() {}
void GroupSignalling::OnFail() {}

}  // namespace corvane
