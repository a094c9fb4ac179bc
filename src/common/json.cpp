#include "common/json.hpp"

namespace corvane {

std::string to_json_text(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::expected<Json, std::string> parse_json(std::string_view text) {
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const Json::exception& error) {  // parse_error, and out_of_range for 1e999
    return std::unexpected(std::string(error.what()));
  }
}

}  // namespace corvane
