#pragma once
// The MCP handshake's messages, as the bridge writes them.
#include "common/json.hpp"

namespace corvane::bridge {

// "initialize" with the protocol version and our client information; send_request adds
// `jsonrpc` and `id`.
Json initialize_request();

// "notifications/initialized": `jsonrpc` and `method`, no `id`.
Json initialized_notification();

// "tools/list" with empty params.
Json tools_list_request();

}  // namespace corvane::bridge
