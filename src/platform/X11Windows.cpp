/*
 * Answers questions about other programs' top-level windows with blocking requests over one
 * private xcb connection, opened lazily and reopened after it breaks. Every public query first
 * asks connection() for the link and answers empty, zero or false without one. Window lists come
 * from the manager's EWMH root properties when a manager is alive, else from the root's mapped
 * children; per-window queries read WM_CLASS, titles and _NET_WM_PID, with the resource extension
 * as the owner fallback.
 */
#include "platform/X11Windows.h"

#include <QLoggingCategory>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <xcb/res.h>
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

Q_LOGGING_CATEGORY(lcWindows, "kestrel.windows")

namespace kestrel::platform {

namespace {

// xcb allocates each reply with malloc and leaves freeing to the caller, so replies are held in
// this owner that calls free.
struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter>;

// Bytes of other programs: UTF-8, else Latin-1.
QString decodeText(const QByteArray &bytes)
{
    // A replacement character that the bytes do not themselves encode was produced by the decoder,
    // so the bytes were not valid UTF-8 and are read as Latin-1 instead.
    QString text = QString::fromUtf8(bytes);
    if (text.contains(QChar::ReplacementCharacter) && !bytes.contains("\xEF\xBF\xBD"))
        text = QString::fromLatin1(bytes);
    return text;
}

} // namespace

// Everything one live server link needs: the connection, the chosen screen's root window, the
// interned EWMH atoms and whether the resource extension exists.
struct X11Windows::Connection {
    xcb_connection_t *conn = nullptr;
    xcb_window_t root = 0;
    xcb_ewmh_connection_t ewmh{};
    xcb_atom_t wmClass = XCB_ATOM_WM_CLASS;
    bool resAvailable = false;

    ~Connection()
    {
        if (ewmh.connection)
            xcb_ewmh_connection_wipe(&ewmh);
        if (conn)
            xcb_disconnect(conn);
    }

    // A blocking read from offset 0 of at most maxLongs 32-bit units, without deleting the
    // property; a null reply means the request failed.
    Reply<xcb_get_property_reply_t> property(xcb_window_t window, xcb_atom_t atom, xcb_atom_t type,
                                             uint32_t maxLongs = 1024)
    {
        return Reply<xcb_get_property_reply_t>(
            xcb_get_property_reply(conn, xcb_get_property(conn, 0, window, atom, type, 0, maxLongs), nullptr));
    }

    QByteArray bytes(xcb_window_t window, xcb_atom_t atom, xcb_atom_t type)
    {
        const auto reply = property(window, atom, type);
        if (!reply || reply->format != 8)
            return {};
        return QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())),
                          xcb_get_property_value_length(reply.get()));
    }

    QList<quint32> longs(xcb_window_t window, xcb_atom_t atom, xcb_atom_t type, uint32_t maxLongs = 4096)
    {
        QList<quint32> out;
        const auto reply = property(window, atom, type, maxLongs);
        if (!reply || reply->format != 32)
            return out;
        const auto *v = static_cast<const uint32_t *>(xcb_get_property_value(reply.get()));
        const int n = xcb_get_property_value_length(reply.get()) / 4;
        for (int i = 0; i < n; ++i)
            out.append(v[i]);
        return out;
    }
};

X11Windows::X11Windows(const QByteArray &display) : FDisplay(display) {}

X11Windows::~X11Windows() = default;

X11Windows::Connection *X11Windows::connection()
{
    // An xcb connection whose error flag is set cannot recover, so it is discarded and a fresh one
    // opened.
    if (FConnection && !xcb_connection_has_error(FConnection->conn))
        return FConnection.get();
    FConnection.reset();
    int screenNumber = 0;
    xcb_connection_t *conn = xcb_connect(FDisplay.isEmpty() ? nullptr : FDisplay.constData(), &screenNumber);
    if (xcb_connection_has_error(conn)) {
        xcb_disconnect(conn);
        return nullptr;
    }
    auto c = std::make_unique<Connection>();
    c->conn = conn;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn));
    // The display string's screen number picks the root: for ":0.1" the iterator steps once past
    // screen 0.
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    // On these early returns c is destroyed, which closes the connection, and FConnection stays
    // empty so the next query tries again.
    if (!it.rem)
        return nullptr;
    c->root = it.data->root;
    if (!xcb_ewmh_init_atoms_replies(&c->ewmh, xcb_ewmh_init_atoms(conn, &c->ewmh), nullptr)) {
        c->ewmh.connection = nullptr; // the failed call freed its own parts
        qCWarning(lcWindows) << "cannot intern the window manager atoms";
        return nullptr;
    }
    const xcb_query_extension_reply_t *res = xcb_get_extension_data(conn, &xcb_res_id);
    c->resAvailable = res && res->present;
    FConnection = std::move(c);
    return FConnection.get();
}

bool X11Windows::IsAvailable()
{
    return connection() != nullptr;
}

bool X11Windows::HasWindowManager()
{
    Connection *c = connection();
    if (!c)
        return false;
    const auto check = c->longs(c->root, c->ewmh._NET_SUPPORTING_WM_CHECK, XCB_ATOM_WINDOW, 1);
    if (check.isEmpty())
        return false;
    // A manager that went away leaves the root's property behind.
    const auto self = c->longs(check.first(), c->ewmh._NET_SUPPORTING_WM_CHECK, XCB_ATOM_WINDOW, 1);
    // A live manager's check window names itself in the same property; if that window is gone, the
    // second read comes back empty.
    return !self.isEmpty() && self.first() == check.first();
}

QList<quint32> X11Windows::ClientWindows()
{
    Connection *c = connection();
    if (!c)
        return {};
    QList<quint32> windows;
    if (HasWindowManager()) {
        // Both lists run bottom to top / oldest to newest.
        windows = c->longs(c->root, c->ewmh._NET_CLIENT_LIST_STACKING, XCB_ATOM_WINDOW);
        if (windows.isEmpty())
            windows = c->longs(c->root, c->ewmh._NET_CLIENT_LIST, XCB_ATOM_WINDOW);
        std::reverse(windows.begin(), windows.end());
        return windows;
    }
    const Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c->conn, xcb_query_tree(c->conn, c->root), nullptr));
    if (!tree)
        return {};
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    QList<xcb_get_window_attributes_cookie_t> cookies;
    // All attribute requests are sent before any reply is read, so the whole tree costs one round
    // trip instead of one per child.
    for (int i = 0; i < count; ++i)
        cookies.append(xcb_get_window_attributes(c->conn, children[i]));
    // Children run bottom to top; without a manager only mapped, managed
    // (not override-redirect) windows are a program's windows.
    for (int i = count - 1; i >= 0; --i) {
        const Reply<xcb_get_window_attributes_reply_t> a(xcb_get_window_attributes_reply(c->conn, cookies[i], nullptr));
        if (a && !a->override_redirect && a->map_state != XCB_MAP_STATE_UNMAPPED)
            windows.append(children[i]);
    }
    return windows;
}

quint32 X11Windows::WindowProcessID(quint32 window)
{
    Connection *c = connection();
    if (!c)
        return 0;
    const auto pid = c->longs(window, c->ewmh._NET_WM_PID, XCB_ATOM_CARDINAL, 1);
    // A stored pid of 0 is treated like a missing one and the resource extension is asked instead.
    if (!pid.isEmpty() && pid.first() != 0)
        return pid.first();
    if (!c->resAvailable)
        return 0;
    xcb_res_client_id_spec_t wanted{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    const Reply<xcb_res_query_client_ids_reply_t> ids(
        xcb_res_query_client_ids_reply(c->conn, xcb_res_query_client_ids(c->conn, 1, &wanted), nullptr));
    if (!ids)
        return 0;
    // Only the process id was asked for, so every value the server sends is one.
    for (auto it = xcb_res_query_client_ids_ids_iterator(ids.get()); it.rem; xcb_res_client_id_value_next(&it)) {
        // A value shorter than 4 bytes cannot hold a pid and is skipped; the first one long enough
        // is returned.
        if (it.data->length >= 4)
            return *xcb_res_client_id_value_value(it.data);
    }
    return 0;
}

QString X11Windows::WindowClass(quint32 window)
{
    Connection *c = connection();
    if (!c)
        return {};
    // WM_CLASS holds instance then class, each NUL-terminated: "xterm\0XTerm\0" splits into
    // "xterm", "XTerm" and an empty tail, so index 1 is "XTerm".
    return decodeText(c->bytes(window, c->wmClass, XCB_ATOM_STRING).split('\0').value(1));
}

QString X11Windows::WindowInstance(quint32 window)
{
    Connection *c = connection();
    if (!c)
        return {};
    return decodeText(c->bytes(window, c->wmClass, XCB_ATOM_STRING).split('\0').value(0));
}

QString X11Windows::WindowTitle(quint32 window, int maxLength)
{
    Connection *c = connection();
    if (!c)
        return {};
    // The EWMH title is read as UTF-8 directly; only the older WM_NAME, of any type, goes through
    // the Latin-1 fallback.
    QString title = QString::fromUtf8(c->bytes(window, c->ewmh._NET_WM_NAME, c->ewmh.UTF8_STRING));
    if (title.isEmpty())
        title = decodeText(c->bytes(window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY));
    return title.left(maxLength);
}

bool X11Windows::IsWindowVisible(quint32 window)
{
    Connection *c = connection();
    if (!c)
        return false;
    const Reply<xcb_get_window_attributes_reply_t> a(
        xcb_get_window_attributes_reply(c->conn, xcb_get_window_attributes(c->conn, window), nullptr));
    return a && a->map_state == XCB_MAP_STATE_VIEWABLE;
}

bool X11Windows::ShowsOnTaskbar(quint32 window)
{
    Connection *c = connection();
    if (!c)
        return false;
    const auto types = c->longs(window, c->ewmh._NET_WM_WINDOW_TYPE, XCB_ATOM_ATOM, 32);
    // Only the first, most preferred type is checked, and a window with no type at all counts as
    // normal.
    if (!types.isEmpty() && types.first() != c->ewmh._NET_WM_WINDOW_TYPE_NORMAL)
        return false;
    const auto states = c->longs(window, c->ewmh._NET_WM_STATE, XCB_ATOM_ATOM, 32);
    if (states.contains(c->ewmh._NET_WM_STATE_SKIP_TASKBAR))
        return false;
    return IsWindowVisible(window) || states.contains(c->ewmh._NET_WM_STATE_HIDDEN);
}

quint32 X11Windows::FindWindowByClass(const QString &className)
{
    Connection *c = connection();
    if (!c)
        return 0;
    for (quint32 w : ClientWindows()) {
        const QList<QByteArray> parts = c->bytes(w, c->wmClass, XCB_ATOM_STRING).split('\0');
        // Instance is tried before class, and windows come topmost first, so the topmost window
        // matching either part wins.
        for (int i = 0; i < 2 && i < parts.size(); ++i)
            if (decodeText(parts[i]).compare(className, Qt::CaseInsensitive) == 0)
                return w;
    }
    return 0;
}

QList<quint32> X11Windows::FindWindowsByTitle(const QString &text)
{
    QList<quint32> found;
    for (quint32 w : ClientWindows())
        if (WindowTitle(w, INT_MAX).contains(text, Qt::CaseInsensitive))
            found.append(w);
    return found;
}

QList<TWindowEntry> X11Windows::AllWindows(quint32 pid)
{
    QList<TWindowEntry> out;
    for (quint32 w : ClientWindows())
        if (pid != 0 && WindowProcessID(w) == pid)
            out.append({w, WindowTitle(w)});
    return out;
}

QList<TWindowEntry> X11Windows::TaskbarWindows(quint32 pid)
{
    QList<TWindowEntry> out;
    for (const TWindowEntry &e : AllWindows(pid))
        if (ShowsOnTaskbar(e.Handle))
            out.append(e);
    return out;
}

} // namespace kestrel::platform
