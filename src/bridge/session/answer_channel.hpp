#pragma once
// The channel of one MCP request's answer. The sender sits in the session's pending table; the
// receiver stays with the waiting request. What the sender delivers:
// - answer lines left unread, in order: the request reads each on its own thread, and the
//   first that reads as its answer is the outcome (the reader of StudioMCP's output only finds
//   out whom a line is for). A request holds at most unread_lines_limit lines and
//   unread_bytes_limit bytes not yet read (one line whatever its size); a line beyond them is
//   refused as full, and the reader of the pipe reads it itself;
// - or, once, an outcome read already: an answer or why the answer could not be taken.
// Dropping the sender closes the channel, which wakes the waiter.
//
// What arrives in one read from StudioMCP goes out through an AnswerBatch: everything is handed
// over first, then the receivers that sleep are woken, the first by the batch and each of the
// others by one woken before it. Waking a sleeping thread costs the waker more than routing an
// answer, so the reader pays for one wake-up per read and the rest spread over the woken
// requests; each wakes about half of those handed to it, so the last one wakes after a few
// steps, not after all the others.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/error.hpp"
#include "common/json.hpp"
#include "common/mutex.hpp"

namespace corvane::bridge {

namespace detail {
struct AnswerSlot;
using SleeperList = std::vector<std::shared_ptr<AnswerSlot>>;

struct AnswerSlot {
  Mutex lock{LockRank::channel};
  std::condition_variable changed;                          // something arrived, or the sender went
  std::vector<std::string> lines CORVANE_GUARDED_BY(lock);  // handed over unread, in order
  // The lines handed over and not yet read, those the receiver is reading among them.
  std::size_t unread_lines CORVANE_GUARDED_BY(lock) = 0;
  std::size_t unread_bytes CORVANE_GUARDED_BY(lock) = 0;
  // The answer read already, or why the answer that came could not be taken.
  std::optional<std::expected<Json, Error>> outcome CORVANE_GUARDED_BY(lock);
  bool sent CORVANE_GUARDED_BY(lock) = false;
  bool sender_gone CORVANE_GUARDED_BY(lock) = false;
  bool receiver_gone CORVANE_GUARDED_BY(lock) = false;
  bool sleeping CORVANE_GUARDED_BY(lock) = false;  // the receiver waits on `changed`
  bool listed CORVANE_GUARDED_BY(lock) = false;    // in a batch's list of sleepers to wake
  // Receivers of the same batch that this one's receiver wakes once it is awake.
  SleeperList to_wake CORVANE_GUARDED_BY(lock);
  std::atomic<bool> arrived{false};  // something was handed over or the sender went: lets a waiter spin unlocked
};

// Wakes the receivers of `sleepers`, handing each woken one a share of the rest to wake in
// turn; with `hand_all`, the first still asleep gets all the others.
void wake_sleepers(SleeperList& sleepers, bool hand_all);
}  // namespace detail

// What became of a line handed to a request: it holds it now; it holds as much unread as it may
// (the line stays with the caller); it takes nothing more (it has gone, or has its outcome).
enum class LineHanded { handed, full, refused };

class AnswerSender {
 public:
  AnswerSender() = default;
  explicit AnswerSender(std::shared_ptr<detail::AnswerSlot> slot) : slot_(std::move(slot)) {}
  AnswerSender(AnswerSender&&) noexcept = default;
  AnswerSender& operator=(AnswerSender&& other) noexcept;
  AnswerSender(const AnswerSender&) = delete;
  AnswerSender& operator=(const AnswerSender&) = delete;
  ~AnswerSender() { close(); }

  // Delivers the answer (once; a second send is refused). Never blocks. False when the
  // receiver has gone.
  [[nodiscard]] bool send(Json answer);
  // Delivers, instead of an answer, why the answer could not be taken. Same rules as send.
  [[nodiscard]] bool fail(Error reason);

 private:
  friend class AnswerBatch;
  // A receiver asleep is woken now, or with `sleepers` given, added to them for the caller.
  [[nodiscard]] bool settle(std::expected<Json, Error> outcome, detail::SleeperList* sleepers);
  LineHanded hand_line(std::string& line, detail::SleeperList& sleepers);
  void close() noexcept;
  std::shared_ptr<detail::AnswerSlot> slot_;
  bool settled_ = false;  // this sender delivered an outcome: its going closes nothing
};

// What arrives in one read, delivered together (see above). The receivers are woken by wake(),
// at the latest when the batch goes.
class AnswerBatch {
 public:
  AnswerBatch() = default;
  AnswerBatch(const AnswerBatch&) = delete;
  AnswerBatch& operator=(const AnswerBatch&) = delete;
  ~AnswerBatch() { wake(); }

  // Same rules as AnswerSender::send and fail, but a receiver asleep waits for wake().
  [[nodiscard]] bool send(AnswerSender& sender, std::expected<Json, Error> outcome);
  // Hands over a line for the receiver to read, moving it out of `line` when handed (see
  // LineHanded); never blocks.
  LineHanded hand_line(AnswerSender& sender, std::string& line);
  // Wakes the receivers asleep; the batch can then take the next (its buffer stays).
  void wake();

 private:
  detail::SleeperList sleepers_;
};

class AnswerReceiver {
 public:
  enum class Outcome { answered, failed, closed, timed_out };
  // Reads a line handed over: the outcome when the line is this request's answer, else none
  // (the line is dropped and the wait goes on).
  using LineReader = std::function<std::optional<std::expected<Json, Error>>(std::string_view line)>;

  explicit AnswerReceiver(std::shared_ptr<detail::AnswerSlot> slot) : slot_(std::move(slot)) {}
  AnswerReceiver(AnswerReceiver&&) noexcept = default;
  AnswerReceiver(const AnswerReceiver&) = delete;
  AnswerReceiver& operator=(const AnswerReceiver&) = delete;
  ~AnswerReceiver();

  // Waits for the outcome until `deadline` (without one: until there is one or the sender
  // goes), reading each line handed over with `read_line`, outside the channel's lock. The
  // deadline ends the wait whatever keeps being handed over: the lines held once it has
  // passed are the last read (a request holds a bounded number, see above). On answered,
  // `answer` holds the answer; on failed, `failure` holds the reason. Before it returns it
  // wakes whatever receivers its waker handed it.
  Outcome wait(std::optional<std::chrono::steady_clock::time_point> deadline, Json& answer, Error& failure,
               const LineReader& read_line = {});

 private:
  std::shared_ptr<detail::AnswerSlot> slot_;
};

struct AnswerChannel {
  AnswerSender sender;
  AnswerReceiver receiver;
};
AnswerChannel make_answer_channel();

}  // namespace corvane::bridge
