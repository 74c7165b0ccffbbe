/*
 * Grabs one key combination on the X11 root window over a private xcb connection and emits pressed
 * when the server delivers it. grab opens the connection on first use and maps the character to a
 * keycode. It then grabs that key four times, once per combination of Caps Lock and Num Lock, so
 * the lock state does not matter, and release ungrabs the same four. The socket notifier calls
 * drain, which reads the queued events and drops the connection when the display has gone.
 * m_keycode and m_mods hold the active grab that release and drain compare against.
 */
#include "platform/GlobalHotKey.h"

#include "platform/Guard.h"

#include <QSocketNotifier>
#include <QStringList>
#include <cstdlib>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace kestrel::platform {

namespace {

// The lock modifiers a grab must not depend on: Caps Lock and Num Lock
// (Num Lock is Mod2 on every common layout).
constexpr quint16 kLocks[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

// Maps the Modifier mask to X modifier bits, Alt to Mod1 and Super to Mod4. Example: Control|Shift
// (6) gives XCB_MOD_MASK_CONTROL|XCB_MOD_MASK_SHIFT.
quint16 xcbModifiers(int modifiers)
{
    quint16 m = 0;
    if (modifiers & GlobalHotKey::Alt)
        m |= XCB_MOD_MASK_1;
    if (modifiers & GlobalHotKey::Control)
        m |= XCB_MOD_MASK_CONTROL;
    if (modifiers & GlobalHotKey::Shift)
        m |= XCB_MOD_MASK_SHIFT;
    if (modifiers & GlobalHotKey::Super)
        m |= XCB_MOD_MASK_4;
    return m;
}

} // namespace

GlobalHotKey::GlobalHotKey() = default;

GlobalHotKey::~GlobalHotKey()
{
    release();
    // release comes first because it needs the connection to ungrab.
    disconnectDisplay();
}

QString GlobalHotKey::describe(QChar key, int modifiers)
{
    QStringList parts;
    if (modifiers & Super)
        parts << QStringLiteral("Win");
    if (modifiers & Control)
        parts << QStringLiteral("Ctrl");
    if (modifiers & Alt)
        parts << QStringLiteral("Alt");
    if (modifiers & Shift)
        parts << QStringLiteral("Shift");
    // Modifiers come in a fixed order: 'n' with Control|Alt gives "Ctrl+Alt+N".
    parts << QString(key.toUpper());
    return parts.join(QLatin1Char('+'));
}

bool GlobalHotKey::grab(QChar key, int modifiers, QString *why)
{
    // Any earlier grab is given back first, so one object holds at most one key.
    release();
    auto fail = [&](const QString &text) {
        if (why)
            *why = text;
        return false;
    };
    const QChar k = key.toLower();
    // Only a-z and 0-9 pass, because their keysym equals their character code.
    if (!(k >= QLatin1Char('a') && k <= QLatin1Char('z')) && !(k >= QLatin1Char('0') && k <= QLatin1Char('9')))
        return fail(QStringLiteral("The hot key must be a letter or a digit."));
    if (!m_conn) {
        // With DISPLAY unset, xcb_connect would have no display to use.
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            return fail(QStringLiteral("System-wide hot keys need an X11 desktop; none is running."));
        int screenNo = 0;
        // screenNo receives the default screen; stepping the root iterator that many times reaches
        // its root window.
        m_conn = xcb_connect(nullptr, &screenNo);
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_conn));
        for (int i = 0; i < screenNo && it.rem; ++i)
            xcb_screen_next(&it);
        // Either failure drops the connection, so a later grab starts over.
        if (xcb_connection_has_error(m_conn) || !it.rem) {
            disconnectDisplay();
            return fail(QStringLiteral("System-wide hot keys need an X11 desktop; the display cannot be reached."));
        }
        m_root = it.data->root;
        // The notifier is a child of this object and calls drain whenever the connection's socket
        // has data.
        m_notifier = new QSocketNotifier(xcb_get_file_descriptor(m_conn), QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, guard("hot key", [this] { drain(); }));
    }
    // Letters and digits: their keysym is their lower-case Latin-1 code.
    xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(m_conn);
    xcb_keycode_t *codes = symbols ? xcb_key_symbols_get_keycode(symbols, xcb_keysym_t(k.unicode())) : nullptr;
    // Only the first keycode is used; 0 means no key on this keyboard produces the symbol.
    const quint8 keycode = codes ? codes[0] : 0;
    std::free(codes);
    if (symbols)
        xcb_key_symbols_free(symbols);
    if (keycode == 0)
        return fail(QStringLiteral("The key %1 is not on this keyboard.").arg(key.toUpper()));

    const quint16 mods = xcbModifiers(modifiers);
    bool refused = false;
    xcb_void_cookie_t cookies[std::size(kLocks)];
    // All four requests are sent before any is checked, so their round trips overlap.
    for (size_t i = 0; i < std::size(kLocks); ++i)
        cookies[i] = xcb_grab_key_checked(m_conn, 1, m_root, mods | kLocks[i], keycode, XCB_GRAB_MODE_ASYNC,
                                          XCB_GRAB_MODE_ASYNC);
    for (const xcb_void_cookie_t &c : cookies)
        if (xcb_generic_error_t *error = xcb_request_check(m_conn, c)) {
            refused = true;
            std::free(error);
        }
    // Recorded even when refused, so release can ungrab whichever of the four succeeded.
    m_keycode = keycode;
    m_mods = mods;
    if (refused) {
        release();
        return fail(QStringLiteral("%1 is held by another program.").arg(describe(key, modifiers)));
    }
    return true;
}

bool GlobalHotKey::release()
{
    // Without a connection or a grab there is nothing to give back.
    if (!m_conn || m_keycode == 0)
        return true;
    bool ok = true;
    for (const quint16 lock : kLocks)
        if (xcb_generic_error_t *error =
                xcb_request_check(m_conn, xcb_ungrab_key_checked(m_conn, m_keycode, m_root, m_mods | lock))) {
            ok = false;
            std::free(error);
        }
    m_keycode = 0;
    m_mods = 0;
    // Also false when the connection has broken meanwhile.
    return ok && !xcb_connection_has_error(m_conn);
}

void GlobalHotKey::disconnectDisplay()
{
    delete m_notifier;
    m_notifier = nullptr;
    if (m_conn)
        xcb_disconnect(m_conn);
    m_conn = nullptr;
    // Grabs end with the connection, so the key counts as released.
    m_keycode = 0;
}

void GlobalHotKey::drain()
{
    while (m_conn) {
        xcb_generic_event_t *event = xcb_poll_for_event(m_conn);
        if (!event)
            break;
        bool hit = false;
        // The high bit of response_type marks events sent by another client; masking it off
        // accepts those too.
        if ((event->response_type & 0x7f) == XCB_KEY_PRESS) {
            const auto *press = reinterpret_cast<const xcb_key_press_event_t *>(event);
            const quint16 ignored = XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2;
            // Caps Lock and Num Lock are masked out of the state, and 0xff drops the
            // pointer-button bits; what remains must equal the grabbed modifiers exactly.
            hit = m_keycode != 0 && press->detail == m_keycode && (press->state & ~ignored & 0xff) == m_mods;
        }
        std::free(event);
        // pressed is emitted after the event is freed, once for each matching event in the batch.
        if (hit)
            emit pressed();
    }
    if (m_conn && xcb_connection_has_error(m_conn))
        disconnectDisplay(); // the display went away
}

} // namespace kestrel::platform
