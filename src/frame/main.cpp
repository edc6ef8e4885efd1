#include <optional>

#include "frame/app.h"
#include "frame/command_line.h"

int main(int argc, char** argv) {
  if (const std::optional<int> status = vorrand::AnswerCommandLine(argc, argv)) return *status;
  return vorrand::RunVorrand();
}
