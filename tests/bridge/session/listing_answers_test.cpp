// Reading `list_roblox_studios` answers: places, diagnostics, and the no-place explanation.
#include <gtest/gtest.h>

#include <string>

#include "bridge/session/studio_answers.hpp"
#include "bridge/session/studio_list_result.hpp"

namespace corvane::bridge {
namespace {

Json answer_with_content(Json content) {
  return Json{{"id", 3}, {"jsonrpc", "2.0"}, {"result", {{"content", std::move(content)}}}};
}

Json text_item(std::string text) { return Json{{"type", "text"}, {"text", std::move(text)}}; }

TEST(ListingAnswers, RequestIsAToolCallWithEmptyArguments) {
  EXPECT_EQ(to_json_text(list_studios_request()),
            R"({"method":"tools/call","params":{"arguments":{},"name":"list_roblox_studios"}})");
}

TEST(ListingAnswers, StudiosKeepOnlyObjectsWithAStringIdWholeAndInOrder) {
  const Json studios = Json::parse(R"([
    {"id": "b", "name": "Second", "extra": {"deep": [1, 2]}},
    {"id": 7, "name": "numeric id"},
    "not an object",
    {"name": "no id"},
    {"id": "a", "name": "First"}
  ])");
  const auto listed =
      studios_from_answer(answer_with_content(Json::array({text_item(Json{{"studios", studios}}.dump())})));
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0], studios[0]);
  EXPECT_EQ(listed[1], studios[4]);
}

TEST(ListingAnswers, MalformedAnswersListNothing) {
  const std::string listing = R"({"studios":[{"id":"s1"}]})";
  const Json cases[] = {
      Json::array(),
      Json("text"),
      Json{{"result", "not an object"}},
      Json{{"result", {{"content", text_item(listing)}}}},  // content not an array
      Json{{"error", {{"code", -1}}}},
      answer_with_content(Json::array()),
      answer_with_content(Json::array({Json{{"type", "image"}, {"text", listing}}})),
      answer_with_content(Json::array({Json{{"type", "text"}, {"text", 5}}})),
      answer_with_content(Json::array({text_item(listing + " trailing")})),
      // A NUL (written \u0000 in the answer) ends no document: after the listing or inside it.
      answer_with_content(Json::array({text_item(listing + std::string(1, '\0') + "junk")})),
      answer_with_content(Json::array({text_item(R"({"studios":[{"id":"s)" + std::string(1, '\0') + R"("}]})")})),
      answer_with_content(Json::array({text_item(R"({"studios":{"id":"s1"}})")})),
      answer_with_content(Json::array({text_item(R"([{"studios":[]}])")})),
  };
  for (const Json& answer : cases) {
    EXPECT_TRUE(studios_from_answer(answer).empty()) << answer.dump();
  }
}

TEST(ListingAnswers, FirstArrayThatPassesEveryTestWins) {
  const Json content = Json::array({
      Json{{"type", "text"}, {"text", 1}},
      text_item("Looking for Studio..."),
      text_item(R"({"other": true})"),
      text_item(" \n{\"studios\": [{\"id\": \"first\"}]}\t "),
      text_item(R"({"studios": [{"id": "second"}]})"),
  });
  const auto found = studios_from_content(content);
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, Json::parse(R"([{"id":"first"}])"));
  EXPECT_FALSE(studios_from_content(Json::array({text_item("no json")})));
  // One document with white space around it: a byte-order mark is not white space, and a
  // text nested beyond the reader's limit is no document.
  EXPECT_FALSE(studios_from_content(Json::array({text_item("\xEF\xBB\xBF{\"studios\": [{\"id\": \"x\"}]}")})));
  EXPECT_FALSE(studios_from_content(Json::array(
      {text_item(R"({"studios": [{"id": "x", "deep": )" + std::string(200, '[') + std::string(200, ']') + "}]}")})));
  EXPECT_FALSE(studios_from_content(Json::object()));
}

TEST(ListingAnswers, DiagnosticFromAnswer) {
  const std::string long_error(5000, 'e');
  struct Case {
    const char* what;
    Json answer;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"error member whole, compact, however long",
       Json{{"error", {{"message", long_error}, {"code", -32000}}}, {"result", {}}},
       R"({"code":-32000,"message":")" + long_error + "\"}"},
      {"error member null", Json{{"error", nullptr}}, "null"},
      {"first text item, trimmed",
       answer_with_content(Json::array({Json{{"type", "image"}}, text_item("  Studio is busy\n"), text_item("later")})),
       "Studio is busy"},
      {"unreachable notice gives none",
       answer_with_content(Json::array({text_item("Unable to reach Roblox Studio right now.")})), std::nullopt},
      {"notice letter case matters",
       answer_with_content(Json::array({text_item("unable to reach Roblox Studio right now")})),
       "unable to reach Roblox Studio right now"},
      {"json-looking text gives none", answer_with_content(Json::array({text_item(R"( {"studios": "x"})")})),
       std::nullopt},
      {"white space only gives none", answer_with_content(Json::array({text_item(" \t\n")})), std::nullopt},
      {"only the first text item decides", answer_with_content(Json::array({text_item(" "), text_item("second")})),
       std::nullopt},
      {"no content", Json{{"result", Json::object()}}, std::nullopt},
      {"not an object", Json::array({1}), std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(diagnostic_from_answer(c.answer), c.expected) << c.what;
  }
}

TEST(ListingAnswers, DiagnosticIsCutAtThreeHundredScalarValues) {
  std::string sentence;
  for (int i = 0; i < 250; ++i) sentence += "é€";  // 2 and 3 bytes
  const auto diagnostic = diagnostic_from_answer(answer_with_content(Json::array({text_item(sentence)})));
  ASSERT_TRUE(diagnostic);
  std::string expected;
  for (int i = 0; i < 150; ++i) expected += "é€";
  EXPECT_EQ(*diagnostic, expected);

  const std::string exact(300, 'x');
  EXPECT_EQ(diagnostic_from_answer(answer_with_content(Json::array({text_item(exact)}))), exact);
}

TEST(ListingResult, ConnectionRejectionPatterns) {
  struct Case {
    const char* examined;
    bool rejected;
  };
  const Case cases[] = {
      {"ERROR Rejected WebSocket Request from 127.0.0.1", true},
      {"warn: FAILED to prepare WS authentication token", true},
      {"Failed To Install Authentication Token: denied", true},
      {"Action=Reject", false},
      {"action=reject reason=unknown", false},
      {"ACTION=REJECT Token_Mismatch", true},
      {"action=reject\nstatus=401", true},
      {"status=401 first, then on another line\nAction=reject", true},
      {"x action=reject y NO_AUTH_HEADER", true},
      {"action=reject no_host_token", true},
      {"no_host_token without the action", false},
      {"rejected websocket", false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(connection_rejected(c.examined), c.rejected) << c.examined;
  }
}

TEST(ListingResult, NoStudioObjectJoinsDiagnosticAndTail) {
  struct Case {
    const char* what;
    std::string tail;
    std::optional<std::string> last;
    Json expected;
  };
  const Case cases[] = {
      {"both", "tail text", "Studio busy",
       Json{{"studios", Json::array()}, {"program", "/p/mcp"}, {"diagnostic", "Studio busy | stderr: tail text"}}},
      {"diagnostic alone", "", "Studio busy",
       Json{{"studios", Json::array()}, {"program", "/p/mcp"}, {"diagnostic", "Studio busy"}}},
      {"tail alone", "tail text", std::nullopt,
       Json{{"studios", Json::array()}, {"program", "/p/mcp"}, {"diagnostic", "stderr: tail text"}}},
      {"neither", "", std::nullopt, Json{{"studios", Json::array()}, {"program", "/p/mcp"}}},
      {"rejection in the tail", "Rejected WebSocket request", std::nullopt,
       Json{{"studios", Json::array()},
            {"program", "/p/mcp"},
            {"issue", "auth_rejected"},
            {"diagnostic", "stderr: Rejected WebSocket request"}}},
      {"action in the tail, reason in the diagnostic", "action=reject", "STATUS=401 returned",
       Json{{"studios", Json::array()},
            {"program", "/p/mcp"},
            {"issue", "auth_rejected"},
            {"diagnostic", "STATUS=401 returned | stderr: action=reject"}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(to_json(no_studio_result("/p/mcp", c.tail, c.last)), c.expected) << c.what;
  }
}

TEST(ListingResult, FoundStudiosAreTheOnlyKey) {
  StudioListResult result;
  result.studios = {Json{{"id", "a"}}, Json{{"id", "b"}, {"name", "B"}}};
  EXPECT_EQ(to_json_text(to_json(result)), R"({"studios":[{"id":"a"},{"id":"b","name":"B"}]})");
}

}  // namespace
}  // namespace corvane::bridge
