#pragma once
// Whether a compositing manager runs on the X display, so that windows with
// per-pixel alpha show what lies behind them.
namespace kestrel::platform {

// False off X11 (also under the offscreen platform) and when no compositor
// owns the _NET_WM_CM_S<screen> selection.
bool compositorRunning();

} // namespace kestrel::platform
