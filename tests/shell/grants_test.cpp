#include <gtest/gtest.h>

#include <string>

#include "common/app_identity.hpp"
#include "shell/app_config.hpp"
#include "shell/grants.hpp"

namespace corvane::shell {
namespace {

TEST(GrantTable, GrantsOnlyWhatThePageMayCall) {
  const GrantTable& table = grant_table();
  struct Case {
    const char* command;
    bool granted;
  };
  for (const Case& c : {
           Case{"plugin:process|restart", true},
           Case{"plugin:process|exit", false},
           Case{"plugin:window|set_size", false},
           Case{"plugin:window|set_theme", true},
           Case{"plugin:window|start_dragging", true},
           Case{"plugin:window|internal_toggle_maximize", true},
           Case{"plugin:window|toggle_maximize", false},
           Case{"plugin:window|close", false},
           Case{"plugin:deep-link|register", false},
           Case{"plugin:deep-link|get_current", true},
           Case{"plugin:opener|open_url", true},
           Case{"plugin:opener|open_path", false},
           Case{"plugin:app|version", true},
           Case{"plugin:app|exit", false},
           Case{"plugin:event|listen", true},
           Case{"plugin:event|unlisten", true},
           Case{"plugin:updater|download_and_install", true},
           Case{"plugin:webview|create_webview_window", false},
           Case{"plugin:Process|restart", false},
           Case{"plugin:process|restart ", false},
           Case{"studio_rpc", false},  // the program's own commands are not in the table
       }) {
    EXPECT_EQ(is_granted(table, c.command, "main", true), c.granted) << c.command;
  }
}

TEST(GrantTable, GrantedCommandIsRefusedToAnotherOriginOrWindow) {
  const GrantTable& table = grant_table();
  EXPECT_FALSE(is_granted(table, "plugin:app|version", "main", false));
  EXPECT_FALSE(is_granted(table, "plugin:app|version", "other", true));
  EXPECT_FALSE(is_granted(table, "plugin:app|version", "", true));
}

TEST(GrantTable, NamesAreSortedForLookup) {
  const GrantTable& table = grant_table();
  EXPECT_TRUE(std::is_sorted(table.commands.begin(), table.commands.end()));
  for (std::string_view name : table.commands) EXPECT_TRUE(name.starts_with("plugin:")) << name;
}

TEST(Glob, StarMatchesAnyRun) {
  struct Case {
    const char* pattern;
    const char* text;
    bool match;
  };
  for (const Case& c :
       {Case{"main", "main", true}, Case{"main", "mains", false}, Case{"https://*", "https://a.b/c", true},
        Case{"https://*", "http://a", false}, Case{"*", "", true}, Case{"a*b*c", "axxbyyc", true},
        Case{"a*b*c", "axxbyy", false}, Case{"tel:*", "tel:", true}}) {
    EXPECT_EQ(glob_match(c.pattern, c.text), c.match) << c.pattern << " / " << c.text;
  }
}

TEST(Opener, ChecksTheSchemeOnTheParsedLink) {
  const GrantTable& table = grant_table();
  struct Case {
    const char* url;
    const char* opened;  // nullptr: refused
  };
  for (const Case& c : {
           Case{"https://roblox.com/oauth?x=1", "https://roblox.com/oauth?x=1"},
           Case{"http://example.com", "http://example.com"},
           Case{"HTTPS://Example.com/A", "https://Example.com/A"},
           Case{"mailto:help@corvane.app", "mailto:help@corvane.app"},
           Case{"tel:+15551234", "tel:+15551234"},
           Case{"file:///etc/passwd", nullptr},
           Case{"javascript:alert(1)", nullptr},
           Case{"robloxdev://oauth/callback", nullptr},
           Case{"https:", nullptr},
           Case{"https:///path", nullptr},
           Case{"https:example.com", nullptr},
           Case{" https://example.com", nullptr},
           Case{"https://example.com/a b", nullptr},
           Case{"https://example.com/\n", nullptr},
           Case{"/relative/path", nullptr},
           Case{"", nullptr},
           Case{"--help", nullptr},
       }) {
    const auto checked = check_external_url(table, c.url);
    if (c.opened) {
      ASSERT_TRUE(checked) << c.url;
      EXPECT_EQ(*checked, c.opened);
    } else {
      EXPECT_FALSE(checked) << c.url;
    }
  }
}

TEST(Caller, EveryPartMustMatch) {
  const Caller good{"main", true, "corvane://localhost", true};
  EXPECT_TRUE(check_caller(good, "corvane://localhost"));
  Caller c = good;
  c.window_label = "other";
  EXPECT_FALSE(check_caller(c, "corvane://localhost"));
  c = good;
  c.top_frame = false;
  EXPECT_FALSE(check_caller(c, "corvane://localhost"));
  c = good;
  c.origin = "https://evil.example";
  EXPECT_FALSE(check_caller(c, "corvane://localhost"));
  c = good;
  c.key_matches = false;
  EXPECT_FALSE(check_caller(c, "corvane://localhost"));
}

TEST(Configuration, OneCloudOriginServesPolicyAndUpdater) {
  const AppConfig& config = app_config();
  EXPECT_EQ(config.product_name, "Corvane");
  EXPECT_EQ(config.version, app_version);        // the two generated copies agree
  EXPECT_EQ(config.identifier, app_identifier);  // the two generated copies agree
  EXPECT_EQ(config.content_security_policy, "default-src 'self'; img-src 'self' data: blob:; connect-src 'self' " +
                                                std::string(config.cloud_origin) +
                                                "; style-src 'self' 'unsafe-inline'");
  ASSERT_EQ(config.updater_endpoints.size(), 1u);
  EXPECT_EQ(config.updater_endpoints[0], std::string(config.cloud_origin) + "/desktop/latest.json");
  ASSERT_EQ(config.deep_link_schemes.size(), 1u);
  EXPECT_EQ(config.deep_link_schemes[0], "robloxdev");
  EXPECT_EQ(config.updater_pubkey.size(), 152u);
  EXPECT_EQ(config.window.label, "main");
  EXPECT_EQ(config.window.width, 1280);
  EXPECT_EQ(config.window.height, 820);
  EXPECT_EQ(config.window.min_width, 760);
  EXPECT_EQ(config.window.min_height, 540);
}

}  // namespace
}  // namespace corvane::shell
