// The validator of the stand-in host: `quellin-host validate [--seed N] [--quick]` loads the
// plug-in and puts it through lifecycle, processing, automation, state and real-time checks,
// printing one table row per check. Returns the exit status: 0 when every check passed, 1 when
// any failed, 2 on bad arguments.
#pragma once

// argv[0] is the command name ("validate").
int RunValidate(int argc, char** argv);
