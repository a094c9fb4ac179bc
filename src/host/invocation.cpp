#include "host/invocation.hpp"

#include <utility>

namespace corvane::host {

namespace {
constexpr const char* kDroppedWithoutAnswer = "The command ended without an answer";
}

Responder::Responder(Deliver deliver) : deliver_(std::move(deliver)) {}

Responder::Responder(Responder&& other) noexcept : deliver_(std::exchange(other.deliver_, nullptr)) {}

Responder& Responder::operator=(Responder&& other) noexcept {
  if (this != &other) {
    if (deliver_) answer(std::unexpected(std::string(kDroppedWithoutAnswer)));
    deliver_ = std::exchange(other.deliver_, nullptr);
  }
  return *this;
}

Responder::~Responder() {
  if (deliver_) answer(std::unexpected(std::string(kDroppedWithoutAnswer)));
}

void Responder::resolve(Json value) { answer(std::move(value)); }

void Responder::reject(std::string error) { answer(std::unexpected(std::move(error))); }

void Responder::answer(Reply reply) {
  if (auto deliver = std::exchange(deliver_, nullptr)) deliver(std::move(reply));
}

}  // namespace corvane::host
