#pragma once
// Key presses as Windows virtual-key codes, the codes the key-down event
// (18026) carries and its readers (hot keys, the cheat phrases) compare with.
#include <Qt>

namespace kestrel::platform {

// The virtual-key code of a Qt key: 'A'..'Z' and '0'..'9' as themselves,
// F1.. from 0x70, the numeric keypad (KeypadModifier) from 0x60, punctuation
// as the OEM keys of a US layout (a shifted symbol as its unshifted key).
// 0 for a key that has none.
int virtualKeyFromQt(int qtKey, Qt::KeyboardModifiers modifiers);

} // namespace kestrel::platform
