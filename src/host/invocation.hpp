#pragma once
// The shell hands each command of the page to the host as an Invocation. Its Responder is
// one-shot and may be answered from any thread; the shell marshals the answer back to the page.
#include <expected>
#include <functional>
#include <string>

#include "common/json.hpp"

namespace corvane::host {

using Reply = std::expected<Json, std::string>;

class Responder {
 public:
  using Deliver = std::function<void(Reply)>;

  explicit Responder(Deliver deliver);
  Responder(Responder&& other) noexcept;
  Responder& operator=(Responder&& other) noexcept;
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;
  // A responder dropped without an answer rejects, so no call of the page can hang.
  ~Responder();

  void resolve(Json value);
  void reject(std::string error);
  void answer(Reply reply);

 private:
  Deliver deliver_;
};

struct Invocation {
  std::string command;
  Json arguments;  // the page's JSON arguments object
  Responder responder;
};

}  // namespace corvane::host
