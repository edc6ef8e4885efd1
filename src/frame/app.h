#pragma once
// The program frame: the start-up order, the main flow into the browser and
// the quit sequence. main() answers the command line (command_line.h) and
// then calls RunVorrand.

namespace vorrand {

// Writes the start notice, opens the screen, reads the configuration, enters
// the file area, loads and sorts the labels, scans the first directory and
// runs the browser. It ends the process (F10, a start-up failure, Ctrl-C);
// it returns only when no terminal could be opened, with the exit status.
int RunVorrand();

}  // namespace vorrand
