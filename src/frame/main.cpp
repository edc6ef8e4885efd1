/*
 * Tries the batch commands first, then --help, --version and refusals; only a command line that
 * neither step answers starts the full-screen program.
 */
#include <optional>
#include <span>

#include "batch/batch.h"
#include "batch/batch_args.h"
#include "frame/app.h"
#include "frame/command_line.h"

int main(int argc, char** argv) {
  if (argc > 1 && argv[1] != nullptr && vorrand::IsBatchCommand(argv[1])) {
    return vorrand::RunBatchCommand(
        std::span<const char* const>(argv + 1, static_cast<std::size_t>(argc - 1)));
  }
  if (const std::optional<int> status = vorrand::AnswerCommandLine(argc, argv)) return *status;
  return vorrand::RunVorrand();
}
