// The wrong-recognition window: its fields, the check for empty ones, and
// the send through a loopback server.
#include "gui/lists/AnimeDBReport.h"
#include "platform/MiniHttpServer.h"
#include "service/HttpClient.h"
#include "support/EventWait.h"
#include "support/gui/WidgetApp.h"

#include <QLineEdit>
#include <gtest/gtest.h>

using namespace kestrel;
using platform::HttpRequest;
using platform::HttpResponse;
using platform::MiniHttpServer;

// One report with an empty field and one complete report; in both cases the window's three fields
// end up empty.
TEST(AnimeDBReport, SendsFilledFieldsAndAlwaysEmptiesThem)
{
    test::ensureWidgetApp();

    QList<QByteArray> bodies;
    MiniHttpServer server;
    // Records each request body and answers 200, so the test can count posts and read what was
    // sent.
    server.setHandler([&](const HttpRequest &r, MiniHttpServer::Responder respond) {
        bodies.append(r.body);
        respond(HttpResponse::text(200, "ok"));
    });
    // Port 0 lets the system choose a free port; baseUrl then reports it.
    ASSERT_TRUE(server.listen(0));
    TEndpoints endpoints;
    endpoints.makerUrl = server.baseUrl().toString();
    // Trailing slashes are removed from the base URL before the window joins its path to it.
    while (endpoints.makerUrl.endsWith(u'/'))
        endpoints.makerUrl.chop(1);
    THttpClient client;
    auto *w = new TAnimeDB(client, endpoints);
    QStringList shown;
    // Messages are collected here instead of being shown in a box.
    w->showMessage = [&](const QString &t) { shown.append(t); };
    EXPECT_EQ(w->windowTitle(), "Report wrong recognition of files");
    EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);

    struct Case {
        const char *file, *id, *ep;
        QStringList shown;
        qsizetype posts;
    };
    const Case cases[] = {
        {"Title A - 05", "", "5", {"Please fill in all the details"}, 0},
        {"Title A - 05", "100", "5", {}, 1},
    };
    for (const Case &c : cases) {
        shown.clear();
        bodies.clear();
        w->FileName->setText(c.file);
        w->AnimeID->setText(c.id);
        w->Episode->setText(c.ep);
        // The body count is read right after Send with no wait, so any post has reached the
        // handler by the time Send returns.
        w->Send();
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(bodies.size(), c.posts);
        EXPECT_TRUE(w->FileName->text().isEmpty() && w->AnimeID->text().isEmpty() && w->Episode->text().isEmpty());
    }
    // A single form field: id, episode and file name joined by commas, URL-encoded, so "," becomes
    // %2C and spaces become "+".
    EXPECT_EQ(bodies.value(0), "addline=100%2C5%2CTitle+A+-+05");
    delete w;
}
