#pragma once
// The screen tests' view of the terminal screen's key reader. When
// VORRAND_TEST_READY_FD names a stream socket, a test asks on it, one byte
// per question, to be told when the program waits for a key with nothing left
// to read: 'I' for the idle wait of ReadKey alone, 'W' for that or a timed
// wait. The reader answers each question with the same byte once it finds,
// after reading the question, no key queued and no input from the terminal;
// so keys a test sent before its question have all been taken and acted on.
// Without the variable nothing here runs.

#include <cstddef>
#include <cstdint>

namespace vorrand {

// How the key reader waits: for the next key whenever it comes (ReadKey), or
// for a limited time (ReadKeyWithin, such as the second after an Esc).
enum class KeyWait : std::uint8_t { kIdle, kTimed };

class ReadyReports {
 public:
  // Takes the descriptor from the environment; the variable goes, so that
  // children neither see it nor inherit the descriptor. Without the variable,
  // or with one that names no descriptor, the reports stay closed.
  void Open();
  // Whether a test asks; false once it has gone.
  bool open() const { return fd_ >= 0; }
  // The socket's descriptor, to wait on beside the terminal; -1 when closed.
  int fd() const { return fd_; }

  // Reads the questions that have come, without waiting. A test that has
  // closed its end closes the reports.
  void TakeQuestions();

  // Answers the questions that `wait` satisfies: every 'W', and every 'I'
  // for an idle wait.
  void Answer(KeyWait wait);

 private:
  int fd_ = -1;
  std::size_t idle_questions_ = 0;
  std::size_t timed_questions_ = 0;
};

}  // namespace vorrand
