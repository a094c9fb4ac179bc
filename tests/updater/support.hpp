#pragma once
// Real parts for the updater tests: a temporary folder, programs run to completion, the
// HTTPS release server, and minisign key pairs and signatures.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/updater/updater.hpp"

namespace corvane::updater::testing {

using Bytes = std::vector<std::uint8_t>;

class TempDir {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Runs a program (absolute path) with no input and its output discarded; its exit status.
int run(const std::vector<std::string>& argv);

Bytes read_bytes(const std::filesystem::path& file);
void write_bytes(const std::filesystem::path& file, const Bytes& bytes);
std::string base64(const Bytes& bytes);
Bytes unbase64(const std::string& text);
Bytes patterned_bytes(std::size_t size, std::uint8_t seed);

// The release server of https_server.mjs on a free port, with a self-signed certificate for
// 127.0.0.1 made for it. Stopped when destroyed.
class ReleaseServer {
 public:
  explicit ReleaseServer(const std::filesystem::path& work);
  ReleaseServer(const ReleaseServer&) = delete;
  ReleaseServer& operator=(const ReleaseServer&) = delete;
  ~ReleaseServer();

  const std::filesystem::path& root() const { return root_; }  // files served
  const std::filesystem::path& certificate() const { return certificate_; }
  std::string url(const std::string& path) const;  // path starts with "/"

 private:
  std::filesystem::path root_;
  std::filesystem::path certificate_;
  int pid_ = -1;
  int port_ = 0;
};

// A key pair made by minisign.
struct KeyPair {
  std::filesystem::path public_file;
  std::filesystem::path secret_file;
  std::string pubkey;  // Base64 of the public-key file, as the configuration holds it
};
KeyPair make_key_pair(const std::filesystem::path& folder, const std::string& name);

// Base64 of the signature file minisign makes for `file`, as a manifest carries it.
std::string sign(const KeyPair& key, const std::filesystem::path& file, bool legacy = false,
                 const std::string& trusted_comment = "corvane test release");

// A release server publishing 0.1.27 for this platform, signed by a fresh key, beside an
// installed 0.1.26 program.
class PublishedRelease : public ::testing::Test {
 protected:
  PublishedRelease(Bytes installed, Bytes release, std::optional<std::string> pub_date)
      : installed_(std::move(installed)), release_(std::move(release)), pub_date_(std::move(pub_date)) {}

  void SetUp() override;

  // Writes the manifest offering `version` at `url`.
  void publish(const std::string& version, const std::string& url, const std::string& signature);
  void write_manifest(const std::string& text);
  // Settings that trust the server and install over the installed program.
  UpdaterSettings settings() const;

  TempDir dir_;
  ReleaseServer server_{dir_.path()};
  KeyPair key_;
  std::filesystem::path program_;
  const Bytes installed_;
  const Bytes release_;

 private:
  const std::optional<std::string> pub_date_;
};

}  // namespace corvane::updater::testing
