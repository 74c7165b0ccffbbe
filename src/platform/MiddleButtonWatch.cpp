/*
 * Opens a separate X connection and selects raw button-release events on the root window for all
 * master devices. The connection's descriptor drives a socket notifier, whose activations drain
 * the event queue and emit middleReleased for button 2. start() stops at the first missing piece
 * with a reason and leaves nothing open, because fail() calls stop(). available() runs start() on
 * a throwaway object, and builds without X Input 2 get stubs whose start() always fails.
 */
#include "platform/MiddleButtonWatch.h"

#include "platform/Guard.h"

#include <QSocketNotifier>
#include <chrono>
#include <cstdlib>

#ifdef KESTREL_HAVE_XINPUT2
#include <xcb/xcb.h>
#include <xcb/xinput.h>
#endif

namespace kestrel::platform {

MiddleButtonWatch::MiddleButtonWatch() = default;

MiddleButtonWatch::~MiddleButtonWatch()
{
    stop();
}

bool MiddleButtonWatch::available(QString *why)
{
    MiddleButtonWatch probe;
    return probe.start(why);
}

#ifdef KESTREL_HAVE_XINPUT2

bool MiddleButtonWatch::start(QString *why)
{
    // Calling start() while the watch runs keeps the existing connection.
    if (m_conn)
        return true;
    auto fail = [&](const char *text) {
        if (why)
            *why = QString::fromLatin1(text);
        stop();
        return false;
    };
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return fail("The mouse gesture needs an X11 desktop; none is running.");
    int screenNo = 0;
    xcb_connection_t *conn = xcb_connect(nullptr, &screenNo);
    // The connection is stored before the error check so that fail()'s stop() disconnects it.
    // xcb_connect returns an object even when it fails, and that object must still be freed.
    m_conn = conn;
    if (xcb_connection_has_error(conn))
        return fail("The mouse gesture needs an X11 desktop; the display cannot be reached.");
    const xcb_query_extension_reply_t *ext = xcb_get_extension_data(conn, &xcb_input_id);
    if (!ext || !ext->present)
        return fail("The mouse gesture needs the X Input extension, which this display lacks.");
    m_opcode = ext->major_opcode;
    xcb_input_xi_query_version_reply_t *version =
        xcb_input_xi_query_version_reply(conn, xcb_input_xi_query_version(conn, 2, 2), nullptr);
    // 2.1 and later deliver raw events during other programs' grabs too.
    const bool xi2 = version && version->major_version >= 2;
    std::free(version);
    if (!xi2)
        return fail("The mouse gesture needs X Input 2, which this display lacks.");
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn));
    // screenNo is the default screen chosen by xcb_connect, and the iterator is advanced to it.
    for (int i = 0; i < screenNo && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem)
        return fail("The mouse gesture needs an X11 desktop; the display has no screen.");
    // The select request takes a header followed by its mask words; the header's 1 is the mask
    // length, one 32-bit word.
    struct {
        xcb_input_event_mask_t head;
        uint32_t mask;
    } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE};
    // A checked request makes a refusal show up here instead of as an asynchronous error later.
    xcb_generic_error_t *error =
        xcb_request_check(conn, xcb_input_xi_select_events_checked(conn, it.data->root, 1, &mask.head));
    if (error) {
        std::free(error);
        return fail("The mouse gesture could not watch the mouse buttons on this display.");
    }
    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(conn), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, guard("middle button watch", [this] { drain(); }));
    return true;
}

void MiddleButtonWatch::stop()
{
    delete m_notifier;
    m_notifier = nullptr;
    if (m_conn)
        xcb_disconnect(m_conn);
    m_conn = nullptr;
}

void MiddleButtonWatch::drain()
{
    // Reads every queued event, since one notifier wake-up can cover several. Events from other
    // extensions or other buttons are freed and ignored.
    while (m_conn) {
        xcb_generic_event_t *event = xcb_poll_for_event(m_conn);
        if (!event)
            break;
        bool middle = false;
        // The high bit of response_type marks events sent by another client, so it is masked off
        // before comparing.
        if ((event->response_type & 0x7f) == XCB_GE_GENERIC) {
            const auto *ge = reinterpret_cast<const xcb_ge_generic_event_t *>(event);
            if (ge->extension == m_opcode && ge->event_type == XCB_INPUT_RAW_BUTTON_RELEASE)
                middle = reinterpret_cast<const xcb_input_raw_button_release_event_t *>(event)->detail == 2;
        }
        std::free(event);
        if (middle) {
            const auto now = std::chrono::steady_clock::now().time_since_epoch();
            emit middleReleased(quint64(std::chrono::duration_cast<std::chrono::milliseconds>(now).count()));
        }
    }
    // A broken connection is dropped so that the notifier stops firing on its descriptor.
    if (m_conn && xcb_connection_has_error(m_conn))
        stop(); // the display went away
}

#else

bool MiddleButtonWatch::start(QString *why)
{
    if (why)
        *why = QStringLiteral("The mouse gesture is not part of this build (it needs X Input 2 through xcb-xinput).");
    return false;
}

void MiddleButtonWatch::stop() {}
void MiddleButtonWatch::drain() {}

#endif

} // namespace kestrel::platform
