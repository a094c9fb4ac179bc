#include "bridge/session/mcp_messages.hpp"

#include "bridge/bridge_timings.hpp"

namespace corvane::bridge {

Json initialize_request() {
  return {{"method", "initialize"},
          {"params",
           {{"capabilities", Json::object()},
            {"clientInfo", {{"name", mcp_client_name}, {"version", mcp_client_version}}},
            {"protocolVersion", mcp_protocol_version}}}};
}

Json initialized_notification() { return {{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}}; }

Json tools_list_request() { return {{"method", "tools/list"}, {"params", Json::object()}}; }

}  // namespace corvane::bridge
