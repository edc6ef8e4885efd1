// Opens the send dialog for TEST.ZIP (or the name given as the argument)
// again and again with one SendOptions,
// for the screen tests of the dialog: after each dialog row 2 shows how it
// ended and the options, and a key opens the next ("q" ends the program).

#include <cstdio>
#include <string>

#include "dos/program_end.h"
#include "screen/screen.h"
#include "send/send.h"

int main(int argc, char** argv) {
  using namespace vorrand;
  std::string problem;
  std::unique_ptr<Screen> screen = OpenTerminalScreen(&problem);
  if (screen == nullptr) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return 1;
  }
  constexpr Colour kText{pc::kLightGrey, pc::kBlack};
  const std::string name = argc > 1 ? argv[1] : "TEST.ZIP";
  SendOptions options;
  for (int dialog = 1;; ++dialog) {
    screen->Clear(kText);
    screen->Put(1, 1, "Dialog " + std::to_string(dialog), kText);
    const bool accepted = AskSendOptions(*screen, name, options);
    screen->Put(1, 2,
                std::string(accepted ? "Accepted" : "Cancelled") + " [" + options.destination +
                    "] [" + options.type + "] [" + std::to_string(options.chunk_size) + "]",
                kText);
    if (screen->ReadKey() == CharKey('q')) break;
  }
  EndProgram(0);
}
