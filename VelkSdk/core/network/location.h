#pragma once

namespace velksdk {

// Names the place a task was posted from, for diagnostics.
struct Location {
  const char* function_name = "";
  explicit Location(const char* name) : function_name(name ? name : "") {}
};

}  // namespace velksdk
