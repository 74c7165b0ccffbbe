// Qt keys to the virtual-key codes that key presses are announced with.
#include "platform/VirtualKeys.h"

#include <gtest/gtest.h>

using kestrel::platform::virtualKeyFromQt;

TEST(VirtualKeys, QtKeysMapToTheirVirtualKeyCodes)
{
    const Qt::KeyboardModifiers none = Qt::NoModifier, pad = Qt::KeypadModifier;
    const struct {
        int qt;
        Qt::KeyboardModifiers mods;
        int vk;
    } cases[] = {
        // Letters and digits keep their codes, whatever else is held.
        {Qt::Key_A, none, 0x41},
        {Qt::Key_Z, Qt::ShiftModifier | Qt::ControlModifier, 0x5A},
        {Qt::Key_0, none, 0x30},
        {Qt::Key_9, Qt::AltModifier, 0x39},
        // Function keys.
        {Qt::Key_F1, none, 0x70},
        {Qt::Key_F12, none, 0x7B},
        {Qt::Key_F24, none, 0x87},
        // Editing and navigation, also from the keypad with Num Lock off.
        {Qt::Key_Left, none, 0x25},
        {Qt::Key_Up, none, 0x26},
        {Qt::Key_Right, none, 0x27},
        {Qt::Key_Down, pad, 0x28},
        {Qt::Key_Return, none, 0x0D},
        {Qt::Key_Enter, pad, 0x0D},
        {Qt::Key_Escape, none, 0x1B},
        {Qt::Key_Space, none, 0x20},
        {Qt::Key_Tab, none, 0x09},
        {Qt::Key_Backtab, Qt::ShiftModifier, 0x09},
        {Qt::Key_Backspace, none, 0x08},
        {Qt::Key_Delete, none, 0x2E},
        {Qt::Key_Insert, none, 0x2D},
        {Qt::Key_Home, pad, 0x24},
        {Qt::Key_End, none, 0x23},
        {Qt::Key_PageUp, none, 0x21},
        {Qt::Key_PageDown, none, 0x22},
        {Qt::Key_Clear, pad, 0x0C},
        // The keypad's digits and operators differ from the main block's.
        {Qt::Key_0, pad, 0x60},
        {Qt::Key_5, pad, 0x65},
        {Qt::Key_9, pad, 0x69},
        {Qt::Key_Asterisk, pad, 0x6A},
        {Qt::Key_Plus, pad, 0x6B},
        {Qt::Key_Minus, pad, 0x6D},
        {Qt::Key_Period, pad, 0x6E},
        {Qt::Key_Slash, pad, 0x6F},
        {Qt::Key_Minus, none, 0xBD},
        // Modifier keys themselves.
        {Qt::Key_Shift, Qt::ShiftModifier, 0x10},
        {Qt::Key_Control, Qt::ControlModifier, 0x11},
        {Qt::Key_Alt, Qt::AltModifier, 0x12},
        // OEM keys, and shifted symbols as the key that gives them.
        {Qt::Key_Semicolon, none, 0xBA},
        {Qt::Key_Colon, Qt::ShiftModifier, 0xBA},
        {Qt::Key_Equal, none, 0xBB},
        {Qt::Key_Plus, Qt::ShiftModifier, 0xBB},
        {Qt::Key_Comma, none, 0xBC},
        {Qt::Key_Period, none, 0xBE},
        {Qt::Key_Slash, none, 0xBF},
        {Qt::Key_Question, Qt::ShiftModifier, 0xBF},
        {Qt::Key_QuoteLeft, none, 0xC0},
        {Qt::Key_BracketLeft, none, 0xDB},
        {Qt::Key_Backslash, none, 0xDC},
        {Qt::Key_BracketRight, none, 0xDD},
        {Qt::Key_Apostrophe, none, 0xDE},
        {Qt::Key_Exclam, Qt::ShiftModifier, 0x31},
        {Qt::Key_ParenRight, Qt::ShiftModifier, 0x30},
        {Qt::Key_Asterisk, Qt::ShiftModifier, 0x38},
        // Media keys.
        {Qt::Key_VolumeUp, none, 0xAF},
        {Qt::Key_MediaTogglePlayPause, none, 0xB3},
        // Keys without a code.
        {Qt::Key_unknown, none, 0},
        {Qt::Key_Adiaeresis, none, 0},
        {Qt::Key_Dead_Acute, none, 0},
        {0, none, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(virtualKeyFromQt(c.qt, c.mods), c.vk)
            << std::hex << "Qt key 0x" << c.qt << " modifiers 0x" << c.mods.toInt();
}
