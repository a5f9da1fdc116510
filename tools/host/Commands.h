// The commands of quellin-host. Each takes its own argv (argv[0] is the command's name) and
// returns the exit status: 0 success, 1 failure, 2 bad arguments; messages are one line each.
#pragma once

namespace quellin::host {

int RunMeasure(int argc, char** argv);
int RunParams(int argc, char** argv);
int RunRoom(int argc, char** argv);
int RunPlan(int argc, char** argv);
int RunScreenshot(int argc, char** argv);
int RunGui(int argc, char** argv);
int RunOffline(int argc, char** argv);
int RunReport(int argc, char** argv);
int RunAnalyze(int argc, char** argv);
// `screenshot --gallery FILE.png`: the widget gallery (RunScreenshot hands it over).
int RunScreenshotGallery(int argc, char** argv);

}  // namespace quellin::host
