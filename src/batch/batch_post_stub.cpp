#include "batch/batch_commands.h"
namespace vorrand { int BatchPost(LineScreen&, const PostArgs&) { return 1; } }
