#pragma once
// kestrel --match NAME...: recognition of media names with the profile's
// own settings and cached lists, printed as JSON lines.

namespace kestrel {

struct TStartOptions;

int RunMatchCommand(int argc, char **argv, const TStartOptions &options);

} // namespace kestrel
