// quellin-host: the stand-in host of the Quellin plug-in. Dispatches to its commands.
#include "Commands.h"
#include "Options.h"

#include "validate/Validate.h"

#include <cstdio>
#include <cstring>
#include <string>

// Picks the command from the first argument and returns its status as the program's own. A missing
// or unknown command gives 2 with a message on stderr, while help goes to stdout and gives 0.
int main(int argc, char** argv) {
  using namespace quellin::host;
  if (argc < 2) {
    std::fputs("quellin-host: no command given (commands: measure, gui, screenshot, offline, report, analyze, params, room, plan, validate; see --help)\n", stderr);
    return 2;
  }
  const std::string command = argv[1];
  // Help is recognised only as the first argument; a later --help is passed on to the command.
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(MainHelp(), stdout);
    return 0;
  }
  // Each command sees its own name as argv[0]: "quellin-host measure --rate 48000" arrives with a
  // count of 3, starting at "measure".
  if (command == "measure") return RunMeasure(argc - 1, argv + 1);
  if (command == "params") return RunParams(argc - 1, argv + 1);
  if (command == "room") return RunRoom(argc - 1, argv + 1);
  if (command == "plan") return RunPlan(argc - 1, argv + 1);
  if (command == "screenshot") return RunScreenshot(argc - 1, argv + 1);
  if (command == "gui") return RunGui(argc - 1, argv + 1);
  if (command == "offline") return RunOffline(argc - 1, argv + 1);
  if (command == "report") return RunReport(argc - 1, argv + 1);
  if (command == "analyze") return RunAnalyze(argc - 1, argv + 1);
  if (command == "validate") return RunValidate(argc - 1, argv + 1);
  std::fprintf(stderr, "quellin-host: unknown command '%s' (commands: measure, gui, screenshot, offline, report, analyze, params, room, plan, validate; see --help)\n",
               command.c_str());
  return 2;
}
