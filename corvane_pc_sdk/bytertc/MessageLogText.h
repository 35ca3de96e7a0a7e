#pragma once

#include <string>

namespace corvane {

// What a log line may say of a room or user message: its "kind" member when it
// is a JSON object that has one, else "-", and its length. Never the text.
std::string messageLogText(const std::string& message);

}  // namespace corvane
