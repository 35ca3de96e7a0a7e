#pragma once

namespace rtc {

// Where a task was posted from. The defaults are taken at the call site, so a
// parameter of this type, left out or given only a name, records its caller's
// file and line.
struct Location {
  constexpr Location(const char* function = __builtin_FUNCTION(),
                     const char* file = __builtin_FILE(), int line = __builtin_LINE())
      : function(function ? function : ""), file(file ? file : ""), line(line) {}

  const char* function;  // static text: a literal or the compiler's
  const char* file;
  int line;
};

}  // namespace rtc
