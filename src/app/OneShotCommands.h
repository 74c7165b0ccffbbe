#pragma once
// The command-line modes that print and end: --parse and --detect.
#include "core/CommandLine.h"

namespace kestrel {

// Both readings of each name, a JSON line each.
int RunParseNames(const TStartOptions &options);
// One detection with the profile's own settings.
int RunDetectNow(int argc, char **argv, const TStartOptions &options);
// The profile a one-shot mode reads: --profile, else the default user; and
// the application data folder it lives in. Needs the application object.
QString OneShotProfile(const TStartOptions &options, QString *appData);

} // namespace kestrel
