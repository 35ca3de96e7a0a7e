/*
 * Reads JSON through JsonCpp under the caller's rules, turning parse errors and exceptions alike
 * into false. Parsing fills a local value, which is moved out only on success.
 */
#include "core/engine/JsonRead.h"

#include <json/reader.h>

#include <exception>
#include <memory>

namespace corvane {

bool parseJson(const std::string& text, Json::Value& out, const JsonReadRules& rules, std::string* errors) {
  Json::CharReaderBuilder builder;
  if (rules.strict) Json::CharReaderBuilder::strictMode(&builder.settings_);
  // Set after strictMode, which writes a stackLimit of its own.
  builder["stackLimit"] = rules.maxDepth;
  Json::Value parsed;
  std::string why;
  try {
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    if (!reader->parse(text.data(), text.data() + text.size(), &parsed, &why)) {
      if (errors) *errors = why;
      return false;
    }
  } catch (const std::exception& e) {
    if (errors) *errors = e.what();
    return false;
  }
  out = std::move(parsed);
  return true;
}

}  // namespace corvane
