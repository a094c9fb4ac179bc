#include "common/text.hpp"
#include "common/json.hpp"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(Trim, RemovesUnicodeWhiteSpaceButKeepsMultiByteText) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"", ""},
      {" \t\r\n", ""},
      {"  voil\xC3\xA0", "voil\xC3\xA0"},        // ends in a two-byte letter
      {"\xC2\xA0path\xE3\x80\x80", "path"},      // NBSP and ideographic space
      {"\xE2\x80\xA8x y\xC2\x85", "x y"},        // line separator, NEL
      {"\xE2\x80\x8Bword", "\xE2\x80\x8Bword"},  // zero-width space is not White_Space
      {"a\xFF ", "a\xFF"},                       // invalid byte is kept
  };
  for (const auto& c : cases) EXPECT_EQ(trim(c.in), c.out) << c.in;
}

TEST(LossyUtf8, ReplacesEachMaximalInvalidSubpart) {
  struct Case {
    std::string in, out;
  };
  const std::string fffd = "\xEF\xBF\xBD";
  const Case cases[] = {
      {"plain", "plain"},
      {"\xC3\xA9", "\xC3\xA9"},
      {"a\xFF"
       "b",
       "a" + fffd + "b"},
      {"\xE2\x82", fffd},  // truncated three-byte sequence: one
      {"\xE2\x82x", fffd + "x"},
      {"\xED\xA0\x80", fffd + fffd + fffd},  // encoded surrogate: three
      {"\xF0\x9F\x98", fffd},                // cut emoji at the end
      {"\xC0\xAF", fffd + fffd},             // overlong
  };
  for (const auto& c : cases) EXPECT_EQ(lossy_utf8(c.in), c.out);
}

TEST(SplitLines, FeedsEndLinesAndACarriageReturnBeforeOneBelongsToTheBreak) {
  struct Case {
    std::string in;
    std::vector<std::string_view> out;
  };
  const Case cases[] = {
      {"", {}},
      {"\n", {""}},
      {"a", {"a"}},
      {"a\n", {"a"}},  // no empty last line after a final feed
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\n\nb", {"a", "", "b"}},
      {"a\rb\r", {"a\rb\r"}},  // a carriage return alone breaks nothing
      {"a\r\r\n", {"a\r"}},    // only the one just before the feed goes
  };
  for (const auto& c : cases) EXPECT_EQ(split_lines(c.in), c.out) << c.in;
}

TEST(AppendUtf8, EncodesEachLengthAtItsBoundaries) {
  struct Case {
    char32_t scalar;
    std::string bytes;
  };
  const Case cases[] = {
      {0x00, std::string(1, '\0')},   {0x7F, "\x7F"},           {0x80, "\xC2\x80"},       {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},        {0xFFFD, "\xEF\xBF\xBD"}, {0xFFFF, "\xEF\xBF\xBF"}, {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& c : cases) {
    std::string out = "x";
    append_utf8(out, c.scalar);
    EXPECT_EQ(out, "x" + c.bytes) << static_cast<unsigned>(c.scalar);
    EXPECT_TRUE(is_valid_utf8(out)) << static_cast<unsigned>(c.scalar);
  }
  EXPECT_FALSE(is_valid_utf8("ok\xED\xA0\x80"));
}

TEST(Utf16, BothWaysWithReplacementOfWhatCannotBeText) {
  struct Case {
    std::u16string units;
    std::string utf8;
  };
  const std::string fffd = "\xEF\xBF\xBD";
  const Case round_trips[] = {
      {u"", ""},
      {u"C:\\Users\\a", "C:\\Users\\a"},
      {u"caf\u00E9 \u20AC", "caf\xC3\xA9 \xE2\x82\xAC"},
      {u"\U0001F600", "\xF0\x9F\x98\x80"},  // a surrogate pair
      {std::u16string(1, u'\0') + u"x", std::string(1, '\0') + "x"},
  };
  // These rows hold valid text and so must survive in both directions; replacement loses
  // information and is tested one way below.
  for (const auto& c : round_trips) {
    EXPECT_EQ(utf16_to_utf8(c.units), c.utf8);
    EXPECT_EQ(utf8_to_utf16(c.utf8), c.units);
  }
  // Unpaired surrogates, and bytes that are not UTF-8, become U+FFFD each.
  EXPECT_EQ(utf16_to_utf8(std::u16string{0xD800, u'a', 0xDC00}), fffd + "a" + fffd);
  // A high surrogate as the last unit has no partner to read, and the conversion must not look
  // past the end.
  EXPECT_EQ(utf16_to_utf8(std::u16string{u'a', 0xD83D}), "a" + fffd);
  // FF gives one mark and the cut-off E2 82 together another, so three bad bytes become two units.
  EXPECT_EQ(utf8_to_utf16("a\xFF\xE2\x82"), (std::u16string{u'a', 0xFFFD, 0xFFFD}));
  EXPECT_EQ(utf8_to_utf16("\xED\xA0\x80"), (std::u16string{0xFFFD, 0xFFFD, 0xFFFD}));  // an encoded surrogate
}

TEST(Scalars, CountAndCut) {
  // The four characters take 1, 2, 3 and 4 bytes, ten in all, so counting bytes instead of
  // characters would show. The first two characters make three bytes.
  const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // a é € 😀
  EXPECT_EQ(count_scalars(text), 4u);
  EXPECT_EQ(first_scalars(text, 2), "a\xC3\xA9");
  EXPECT_EQ(first_scalars(text, 4), text);
  // Asking for more than there is returns the whole text.
  EXPECT_EQ(first_scalars(text, 9), text);
  EXPECT_EQ(first_scalars(text, 0), "");
}

TEST(JsonText, SortedCompactAndLossy) {
  Json value = {{"zeta", 1}, {"alpha", {{"b", true}, {"a", nullptr}}}, {"mid", "x\xFFy"}};
  EXPECT_EQ(to_json_text(value), R"({"alpha":{"a":null,"b":true},"mid":"x)"
                                 "\xEF\xBF\xBD"
                                 R"(y","zeta":1})");
}

TEST(JsonText, ParseTellsNumberKindsApartAndTakesOneDocument) {
  EXPECT_TRUE(parse_json("7")->is_number_unsigned());
  // The minus sign makes this a signed integer although its value is zero, so it can be told apart
  // from a plain 0.
  EXPECT_TRUE(parse_json("-0")->is_number_integer());
  EXPECT_FALSE(parse_json("-0")->is_number_unsigned());
  EXPECT_TRUE(parse_json("7.0")->is_number_float());
  EXPECT_TRUE(parse_json("1e0")->is_number_float());
  // Anything but white space after the first document is an error, so two documents on one line
  // are refused together.
  EXPECT_FALSE(parse_json("{} {}").has_value());
  EXPECT_FALSE(parse_json("{\"a\":").has_value());
  EXPECT_TRUE(parse_json("  {\"a\":1}\r\n").has_value());
  EXPECT_FALSE(parse_json("1e999").has_value());  // out of range is an error, not a throw
}

// The library's reader stops at a NUL byte as at the end of its input; the whole text counts here.
TEST(JsonText, ANulByteAnywhereMakesTheTextNoJson) {
  using namespace std::string_literals;
  for (const std::string& text : {"{\"id\":7,\"result\":{}}\0garbage"s, "{\"a\":1}\0"s, "\0{\"a\":1}"s,
                                  "{\"a\":\"x\0y\"}"s, "[1,\0 2]"s, " {} \0 "s, "\0"s}) {
    const auto parsed = parse_json(text);
    ASSERT_FALSE(parsed.has_value()) << escaped_for_display(text);
    EXPECT_EQ(parsed.error().kind, JsonError::Kind::syntax) << escaped_for_display(text);
  }
  // Written as an escape, U+0000 is text like any other character.
  const auto escaped = parse_json(R"({"a":"x\u0000y"})");
  ASSERT_TRUE(escaped.has_value());
  EXPECT_EQ((*escaped)["a"].get<std::string>(), "x\0y"s);
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

// The opening and closing texts are repeated equally often: nested(2) gives [[]].
std::string nested(std::size_t depth, std::string_view open = "[", std::string_view close = "]") {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += open;
  for (std::size_t i = 0; i < depth; ++i) text += close;
  return text;
}

// {"a":{"a":...1...}} with `depth` objects.
std::string objects(std::size_t depth) {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += "{\"a\":";
  return text + "1" + std::string(depth, '}');
}

// The limit itself is accepted and one level more is refused, for arrays and objects alike. In the
// last row the string holds one escaped backslash, so the quote after it really closes the string;
// the outer array plus limit - 1 inner ones then come to exactly the limit.
TEST(JsonText, DepthBeyondTheLimitIsRefusedBeforeAnythingIsBuilt) {
  struct Case {
    std::string text;
    bool accepted;
  } cases[] = {
      {nested(json_depth_limit), true},
      {nested(json_depth_limit + 1), false},
      {objects(json_depth_limit), true},
      {objects(json_depth_limit + 1), false},
      {R"({"id":)" + nested(60000) + R"(,"method":"tools/call"})", false},
      {R"({"params":)" + objects(60000) + "}", false},
      {nested(1000000), false},
      {std::string(1000000, '['), false},  // unclosed: refused for its depth all the same
      // Brackets inside strings, escaped quotes included, are text.
      {"[\"" + std::string(1000, '[') + "\\\"" + std::string(1000, '{') + "\"]", true},
      {"[\"\\\\\"," + nested(json_depth_limit - 1) + "]", true},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_json(c.text);
    EXPECT_EQ(parsed.has_value(), c.accepted) << c.text.substr(0, 60);
    // The error is read only where a refusal was both expected and given; a wrong outcome has
    // already been reported by the line above.
    if (!parsed && !c.accepted) {
      EXPECT_EQ(parsed.error().kind, JsonError::Kind::too_deep);
      EXPECT_NE(parsed.error().text.find("128"), std::string::npos);
    }
  }
  // The object, the array and the inner object make 3; the brackets inside the string do not
  // count.
  EXPECT_EQ(json_nesting_depth(R"({"a":[1,{"b":"]]]"}]})"), 3u);
  EXPECT_EQ(json_nesting_depth("[[[[", 3), 3u);  // counting stops where asked
}

TEST(JsonText, ByteOrderMarkIsNoWhiteSpaceAndErrorsAreEscaped) {
  // The JSON library would skip a leading byte-order mark by itself, so parse_json has to refuse
  // it on its own account.
  const auto marked = parse_json("\xEF\xBB\xBF{\"a\":1}");
  ASSERT_FALSE(marked.has_value());
  EXPECT_EQ(marked.error().kind, JsonError::Kind::syntax);
  EXPECT_TRUE(parse_json(" {\"a\":\"\xEF\xBB\xBF\"}").has_value());  // inside a string it is text

  const auto broken = parse_json("{\"a\":\"\xFF\x01\x1B[31m\"}");
  ASSERT_FALSE(broken.has_value());
  EXPECT_EQ(broken.error().kind, JsonError::Kind::syntax);
  for (const char c : broken.error().text) {
    // A byte from 80 up is negative where char is signed and above 7F where it is not, so it fails
    // this check on either kind of platform.
    EXPECT_TRUE(c >= 0x20 && c < 0x7F) << static_cast<int>(static_cast<unsigned char>(c));
  }
  EXPECT_NE(broken.error().text.find("\\xff"), std::string::npos) << broken.error().text;
  // A backslash is left as it is and not doubled, so the result is meant for display and cannot be
  // turned back without doubt.
  EXPECT_EQ(escaped_for_display("a\\b\n\xC3\xA9"), "a\\b\\x0a\\xc3\\xa9");
  // A number too large to hold is well-formed JSON, so it has a kind of its own, apart from
  // syntax.
  EXPECT_EQ(parse_json("1e999").error().kind, JsonError::Kind::out_of_range);
}

}  // namespace
}  // namespace corvane
