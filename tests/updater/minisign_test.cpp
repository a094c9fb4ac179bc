#include "shell/updater/minisign.hpp"

#include <functional>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support.hpp"

namespace corvane::updater {
namespace {

using ::testing::HasSubstr;
using namespace corvane::updater::testing;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Rewrites one line of a Base64-wrapped minisign file.
std::string edit_line(const std::string& wrapped, std::size_t index,
                      const std::function<std::string(const std::string&)>& edit) {
  const Bytes raw = unbase64(wrapped);
  auto lines = lines_of(std::string(raw.begin(), raw.end()));
  lines.at(index) = edit(lines.at(index));
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return base64(Bytes(text.begin(), text.end()));
}

// Replaces bytes [offset, offset+size) of a Base64 line's payload with `with`.
std::string splice_blob(const std::string& line, std::size_t offset, const Bytes& with) {
  Bytes blob = unbase64(line);
  std::copy(with.begin(), with.end(), blob.begin() + static_cast<std::ptrdiff_t>(offset));
  return base64(blob);
}

Bytes key_id_bytes(const KeyPair& key) {
  const Bytes raw = unbase64(key.pubkey);
  const auto lines = lines_of(std::string(raw.begin(), raw.end()));
  const Bytes blob = unbase64(lines.at(1));
  return Bytes(blob.begin() + 2, blob.begin() + 10);
}

// The key line alone, as minisign prints it for -P.
std::string key_line(const KeyPair& key) {
  const Bytes raw = unbase64(key.pubkey);
  return lines_of(std::string(raw.begin(), raw.end())).at(1);
}

class Minisign : public ::testing::Test {
 protected:
  void SetUp() override {
    key_ = make_key_pair(dir_.path(), "release");
    other_ = make_key_pair(dir_.path(), "other");
    data_ = patterned_bytes(70'000, 1);
    file_ = dir_.path() / "corvane-0.1.27";
    write_bytes(file_, data_);
  }

  std::expected<void, std::string> check(const std::string& pubkey, const std::string& signature, const Bytes& data) {
    const auto key = parse_public_key(pubkey);
    if (!key) return std::unexpected(key.error());
    const auto parsed = parse_signature(signature);
    if (!parsed) return std::unexpected(parsed.error());
    return verify(*key, *parsed, data);
  }

  TempDir dir_;
  KeyPair key_;
  KeyPair other_;
  Bytes data_;
  std::filesystem::path file_;
};

TEST_F(Minisign, AcceptsPrehashedAndLegacySignaturesFromMinisign) {
  for (const bool legacy : {false, true}) {
    const std::string signature = sign(key_, file_, legacy);
    const auto parsed = parse_signature(signature);
    ASSERT_TRUE(parsed.has_value()) << parsed.error();
    EXPECT_EQ(parsed->prehashed, !legacy);
    EXPECT_EQ(parsed->trusted_comment, "corvane test release");
    const auto verified = check(key_.pubkey, signature, data_);
    EXPECT_TRUE(verified.has_value()) << (legacy ? "legacy: " : "prehashed: ") << verified.error();
  }
}

TEST_F(Minisign, KeyIdReadsAsMinisignPrintsIt) {
  const auto key = parse_public_key(key_.pubkey);
  ASSERT_TRUE(key.has_value());
  const Bytes raw = read_bytes(key_.public_file);
  const std::string comment = lines_of(std::string(raw.begin(), raw.end())).at(0);
  EXPECT_THAT(comment, HasSubstr("public key " + key_id_text(key->key_id)));
}

TEST(MinisignKeyId, ReadsAsAHexNumberWithoutLeadingZeros) {
  EXPECT_EQ(key_id_text({0xA0, 0x95, 0x54, 0x84, 0x3C, 0x70, 0xCD, 0x01}), "1CD703C845495A0");
  EXPECT_EQ(key_id_text({0xF2, 0x3D, 0x49, 0x6F, 0x56, 0x56, 0xFB, 0x37}), "37FB56566F493DF2");
  EXPECT_EQ(key_id_text({0, 0, 0, 0, 0, 0, 0, 0}), "0");
}

TEST_F(Minisign, RefusesEveryMismatch) {
  const std::string good = sign(key_, file_);
  const std::string legacy = sign(key_, file_, true);
  // Signed by another key whose id was then made to read as the release key's.
  const std::string other_signed = sign(other_, file_);
  const std::string forged_id =
      edit_line(other_signed, 1, [&](const std::string& line) { return splice_blob(line, 2, key_id_bytes(key_)); });
  Bytes flipped = data_;
  flipped[flipped.size() / 2] ^= 0x01;
  const Bytes truncated(data_.begin(), data_.end() - 1);

  struct Case {
    const char* name;
    std::string pubkey;
    std::string signature;
    Bytes data;
    const char* error;
  };
  const Case cases[] = {
      {"another key id", key_.pubkey, other_signed, data_, "signed with a different key (key id"},
      {"another key with the release key id", key_.pubkey, forged_id, data_, "signature does not match the download"},
      {"a flipped byte", key_.pubkey, good, flipped, "signature does not match the download"},
      {"a flipped byte, legacy", key_.pubkey, legacy, flipped, "signature does not match the download"},
      {"a truncated download", key_.pubkey, good, truncated, "signature does not match the download"},
      {"an empty download", key_.pubkey, good, Bytes{}, "signature does not match the download"},
      {"an edited trusted comment", key_.pubkey,
       edit_line(good, 2, [](const std::string&) { return std::string("trusted comment: version 9.9.9"); }), data_,
       "trusted comment is not signed"},
      {"an edited global signature", key_.pubkey,
       edit_line(good, 3,
                 [](const std::string& line) {
                   return splice_blob(line, 0, Bytes{0, 0, 0});
                 }),
       data_, "trusted comment is not signed"},
      {"an unknown algorithm", key_.pubkey,
       edit_line(good, 1,
                 [](const std::string& line) {
                   return splice_blob(line, 0, Bytes{'E', 'x'});
                 }),
       data_, "not a valid minisign signature"},
      {"a signature that is not Base64", key_.pubkey, "untrusted comment: x", data_, "not a valid minisign signature"},
      {"a signature file without its trusted comment", key_.pubkey,
       edit_line(good, 2, [](const std::string&) { return std::string("comment: x"); }), data_,
       "not a valid minisign signature"},
      {"the bare key line instead of the key file", key_line(key_), good, data_, "not a valid minisign public key"},
      {"an empty key", "", good, data_, "not a valid minisign public key"},
  };
  for (const auto& c : cases) {
    const auto verified = check(c.pubkey, c.signature, c.data);
    ASSERT_FALSE(verified.has_value()) << c.name;
    EXPECT_THAT(verified.error(), HasSubstr(c.error)) << c.name;
  }
}

}  // namespace
}  // namespace corvane::updater
