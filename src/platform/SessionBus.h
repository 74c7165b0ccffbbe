#pragma once
// Whether the environment names a session bus; nothing here starts one.

namespace kestrel::platform {

bool SessionBusNamed();

} // namespace kestrel::platform
