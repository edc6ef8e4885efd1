// A stand-in for the 7PLUS encoder that gives up on a file too large for
// 255 parts, as 7PLUS does: it writes its reason to standard error, a line of
// progress before it, and ends with a status of 2. With FAILING_ENCODER_PARTS
// set to a number, it first writes that many parts (a.p01, a.p02, ...), as an
// encoder does that fails part of the way; with FAILING_ENCODER_STATUS, it
// ends with that status instead.

#include <cstdio>
#include <cstdlib>
#include <fstream>

int main() {
  const char* parts_text = std::getenv("FAILING_ENCODER_PARTS");
  const char* status_text = std::getenv("FAILING_ENCODER_STATUS");
  const long parts = parts_text != nullptr ? std::strtol(parts_text, nullptr, 10) : 0;
  for (long part = 1; part <= parts; ++part) {
    char name[32];
    std::snprintf(name, sizeof name, "a.p%02lx", part);
    std::ofstream(name, std::ios::binary) << " go_7+. part\r\n/EX\r\n";
  }
  std::fprintf(stderr, "Encoding...\r\n");
  std::fprintf(stderr, "Too many parts: 4002 needed, 255 at most.\n\n");
  return status_text != nullptr ? std::atoi(status_text) : 2;
}
