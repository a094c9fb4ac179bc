#include "support.hpp"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sodium.h>

extern char** environ;

namespace corvane::updater::testing {
namespace {

class SpawnActions {
 public:
  SpawnActions() { posix_spawn_file_actions_init(&actions_); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_{};
};

int spawn(const std::vector<std::string>& argv, SpawnActions& actions) {
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int error = posix_spawn(&pid, args[0], actions.get(), nullptr, args.data(), environ);
  if (error != 0) throw std::runtime_error("cannot start " + argv[0]);
  return pid;
}

int wait_for(int pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void check_run(const std::vector<std::string>& argv) {
  if (run(argv) != 0) throw std::runtime_error(argv[0] + " failed");
}

}  // namespace

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "corvane-updater-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

int run(const std::vector<std::string>& argv) {
  SpawnActions actions;
  posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(actions.get(), 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(actions.get(), 2, "/dev/null", O_WRONLY, 0);
  return wait_for(spawn(argv, actions));
}

Bytes read_bytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_bytes(const std::filesystem::path& file, const Bytes& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

std::string base64(const Bytes& bytes) {
  const std::size_t length = sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  std::string text(length, '\0');
  sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  text.resize(length - 1);  // the terminating zero
  return text;
}

Bytes unbase64(const std::string& text) {
  Bytes out(text.size());
  std::size_t length = 0;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), "\n", &length, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0) {
    throw std::runtime_error("not Base64");
  }
  out.resize(length);
  return out;
}

Bytes patterned_bytes(std::size_t size, std::uint8_t seed) {
  Bytes bytes(size);
  std::uint32_t state = 2463534242u ^ seed;
  for (auto& byte : bytes) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    byte = static_cast<std::uint8_t>(state);
  }
  return bytes;
}

ReleaseServer::ReleaseServer(const std::filesystem::path& work)
    : root_(work / "served"), certificate_(work / "server-cert.pem") {
  std::filesystem::create_directories(root_);
  const std::string key = (work / "server-key.pem").string();
  check_run({CORVANE_OPENSSL, "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
             "-keyout", key, "-out", certificate_.string(), "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
             "subjectAltName=IP:127.0.0.1"});

  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  SpawnActions actions;
  posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(actions.get(), pipe_fds[1], 1);
  pid_ = spawn({CORVANE_NODE, CORVANE_UPDATER_SERVER, certificate_.string(), key, root_.string()}, actions);
  ::close(pipe_fds[1]);

  // The server's first line names its port.
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (line.find('\n') == std::string::npos) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd waiting{.fd = pipe_fds[0], .events = POLLIN, .revents = 0};
    if (left.count() <= 0 || ::poll(&waiting, 1, static_cast<int>(left.count())) <= 0) break;
    char buffer[256];
    const ssize_t got = ::read(pipe_fds[0], buffer, sizeof buffer);
    if (got <= 0) break;
    line.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(pipe_fds[0]);
  if (line.rfind("port ", 0) != 0) {
    ::kill(pid_, SIGKILL);
    wait_for(pid_);
    throw std::runtime_error("the release server did not start");
  }
  port_ = std::stoi(line.substr(5));
}

ReleaseServer::~ReleaseServer() {
  ::kill(pid_, SIGKILL);
  wait_for(pid_);
}

std::string ReleaseServer::url(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + path;
}

KeyPair make_key_pair(const std::filesystem::path& folder, const std::string& name) {
  KeyPair pair{folder / (name + ".pub"), folder / (name + ".key"), {}};
  check_run({CORVANE_MINISIGN, "-G", "-W", "-p", pair.public_file.string(), "-s", pair.secret_file.string()});
  pair.pubkey = base64(read_bytes(pair.public_file));
  return pair;
}

std::string sign(const KeyPair& key, const std::filesystem::path& file, bool legacy,
                 const std::string& trusted_comment) {
  std::filesystem::path signature = file;
  signature += ".minisig";
  std::vector<std::string> argv{
      CORVANE_MINISIGN,   "-S", "-s",           key.secret_file.string(), "-m", file.string(), "-x",
      signature.string(), "-t", trusted_comment};
  if (legacy) argv.push_back("-l");
  check_run(argv);
  return base64(read_bytes(signature));
}

void PublishedRelease::SetUp() {
  key_ = make_key_pair(dir_.path(), "release");
  program_ = dir_.path() / "installed" / "corvane";
  std::filesystem::create_directories(program_.parent_path());
  write_bytes(program_, installed_);
  write_bytes(server_.root() / "corvane-0.1.27", release_);
  publish("0.1.27", server_.url("/corvane-0.1.27"), sign(key_, server_.root() / "corvane-0.1.27"));
}

void PublishedRelease::publish(const std::string& version, const std::string& url, const std::string& signature) {
  std::string text = R"({"version":")" + version + R"(","notes":"Fixes",)";
  if (pub_date_) text += R"("pub_date":")" + *pub_date_ + R"(",)";
  text += R"("platforms":{")" + std::string(current_platform()) + R"(":{"url":")" + url + R"(","signature":")" +
          signature + R"("}}})";
  write_manifest(text);
}

void PublishedRelease::write_manifest(const std::string& text) {
  std::filesystem::create_directories(server_.root() / "desktop");
  write_bytes(server_.root() / "desktop" / "latest.json", Bytes(text.begin(), text.end()));
}

UpdaterSettings PublishedRelease::settings() const {
  UpdaterSettings s;
  s.endpoint = server_.url("/desktop/latest.json");
  s.pubkey = key_.pubkey;
  s.current_version = "0.1.26";
  s.program = program_;
  s.ca_file = server_.certificate();
  return s;
}

}  // namespace corvane::updater::testing
