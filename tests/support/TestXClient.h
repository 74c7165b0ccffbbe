#pragma once
// Windows that a test makes on an X connection of its own.
#include <QByteArray>
#include <QString>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <xcb/xcb.h>

namespace kestrel::test {

// A window made by the test on its own connection.
class TestClient {
public:
    explicit TestClient(const QByteArray &display = {})
    {
        conn = xcb_connect(display.isEmpty() ? nullptr : display.constData(), &screenNumber);
        if (xcb_connection_has_error(conn))
            return;
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn));
        for (int i = 0; i < screenNumber; ++i)
            xcb_screen_next(&it);
        screen = it.data;
    }
    ~TestClient() { xcb_disconnect(conn); }
    bool ok() const { return screen != nullptr; }

    xcb_atom_t atom(const char *name)
    {
        auto *r = xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(r);
        return a;
    }

    xcb_window_t create(bool overrideRedirect = false)
    {
        const xcb_window_t w = xcb_generate_id(conn);
        const uint32_t values[] = {screen->white_pixel, overrideRedirect ? 1u : 0u};
        xcb_create_window(conn, XCB_COPY_FROM_PARENT, w, screen->root, 10, 10, 120, 80, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        return w;
    }
    void setBytes(xcb_window_t w, xcb_atom_t property, xcb_atom_t type, const QByteArray &bytes)
    {
        xcb_change_property(conn, XCB_PROP_MODE_REPLACE, w, property, type, 8, uint32_t(bytes.size()),
                            bytes.constData());
    }
    void setLong(xcb_window_t w, xcb_atom_t property, xcb_atom_t type, uint32_t value)
    {
        xcb_change_property(conn, XCB_PROP_MODE_REPLACE, w, property, type, 32, 1, &value);
    }
    void describe(xcb_window_t w, const QByteArray &wmClass, const QString &title, bool withPid)
    {
        setBytes(w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, wmClass);
        setBytes(w, atom("_NET_WM_NAME"), atom("UTF8_STRING"), title.toUtf8());
        if (withPid)
            setLong(w, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, uint32_t(::getpid()));
    }
    void map(xcb_window_t w)
    {
        xcb_map_window(conn, w);
        sync();
    }
    void unmap(xcb_window_t w)
    {
        xcb_unmap_window(conn, w);
        sync();
    }
    void raise(xcb_window_t w)
    {
        const uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(conn, w, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        sync();
    }
    void sync() { free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr)); }

    xcb_connection_t *conn = nullptr;
    xcb_screen_t *screen = nullptr;
    int screenNumber = 0;
};

} // namespace kestrel::test
