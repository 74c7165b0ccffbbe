// The G15 display through a stand-in for the daemon's client library built
// with the tests, and without any library: the screen that is sent, the
// soft buttons, and the failure the user is told.
#include "hotkeys/G15Display.h"
#include "support/EventWait.h"

#include <QGuiApplication>
#include <dlfcn.h>
#include <gtest/gtest.h>

using namespace kestrel;
using namespace kestrel::test;

namespace {

const QString kFake = QStringLiteral(KESTREL_BIN_DIR "/libkestrel_fake_g15.so");
constexpr unsigned long kL1 = 1ul << 22; // switches screens, no action

void ensureGuiApp()
{
    static int argc = 1;
    static char name[] = "test";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QGuiApplication(argc, argv);
}

// The test's own handle on the fake keeps it, and what it recorded, loaded
// while the display loads and unloads it.
class FakeG15 {
public:
    FakeG15() : m_lib(dlopen(kFake.toUtf8().constData(), RTLD_NOW))
    {
        EXPECT_NE(m_lib, nullptr) << dlerror();
        reset = reinterpret_cast<void (*)(int)>(dlsym(m_lib, "fake_g15_reset"));
        keys = reinterpret_cast<void (*)(unsigned long)>(dlsym(m_lib, "fake_g15_keys"));
        counts = reinterpret_cast<int (*)(int)>(dlsym(m_lib, "fake_g15_counts"));
        frameOf = reinterpret_cast<int (*)(char *, int)>(dlsym(m_lib, "fake_g15_frame"));
        reset(0);
    }
    ~FakeG15() { dlclose(m_lib); }
    FakeG15(const FakeG15 &) = delete;
    FakeG15 &operator=(const FakeG15 &) = delete;
    int open() const { return counts(0); }
    int opened() const { return counts(1); }
    int screenType() const { return counts(2); }
    int switches() const { return counts(3); }
    int frames() const { return counts(4); }
    QByteArray frame() const
    {
        QByteArray out(TLcdG15::kFrameBytes, '\0');
        out.resize(frameOf(out.data(), int(out.size())));
        return out;
    }

    void (*reset)(int refuse) = nullptr;
    void (*keys)(unsigned long keys) = nullptr;

private:
    void *m_lib;
    int (*counts)(int) = nullptr;
    int (*frameOf)(char *, int) = nullptr;
};

struct Rig {
    QStringList told;
    QList<int> actions;
    TG15DisplayHost host()
    {
        TG15DisplayHost h;
        h.perform = [this](int a) { actions << a; };
        h.tray = [this](const QString &title, const QString &text, const QString &kind) {
            told << title + QLatin1Char('|') + text + QLatin1Char('|') + kind;
        };
        return h;
    }
};

// Lit pixels of a frame inside a rectangle.
int lit(const QByteArray &frame, const QRect &r)
{
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += frame.at(y * TLcdG15::kWidth + x) != 0;
    return n;
}

} // namespace

TEST(G15Display, WithoutAUsableLibraryTheUserIsToldOnce)
{
    ensureGuiApp();
    FakeG15 fake;
    const struct {
        QString library;
        bool refuse;
    } cases[] = {
        {QStringLiteral("libkestrel_no_such_g15_library.so.1"), false}, // none installed
        {QStringLiteral("libz.so.1"), false},                            // not the daemon's library
        {kFake, true},                                                   // no daemon answers
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.library.toStdString());
        fake.reset(c.refuse);
        Rig rig;
        TG15Display display(rig.host(), c.library);
        EXPECT_FALSE(display.start());
        EXPECT_FALSE(display.running());
        EXPECT_FALSE(display.lastError().isEmpty());
        EXPECT_EQ(rig.told, QStringList({"G15 Init failed|Failed to load G15 DLL|btError"}));
        EXPECT_EQ(fake.open(), 0);
        EXPECT_EQ(fake.frames(), 0);
    }
}

TEST(G15Display, TheScreenIsSentAsLitPixels)
{
    ensureGuiApp();
    FakeG15 fake;
    Rig rig;
    TG15Display display(rig.host(), kFake);
    ASSERT_TRUE(display.start()) << display.lastError().toStdString();
    EXPECT_TRUE(rig.told.isEmpty());
    EXPECT_EQ(fake.screenType(), 0); // one byte a pixel
    EXPECT_EQ(fake.switches(), 1);   // brought to the foreground
    ASSERT_EQ(fake.frames(), 1);
    const QByteArray frame = fake.frame();
    ASSERT_EQ(frame.size(), 6880);
    // Every byte is the complement of the picture's pixel.
    EXPECT_EQ(frame, TLcdG15::frame(display.LCanvas));
    const QImage grey = display.LCanvas.convertToFormat(QImage::Format_Grayscale8);
    EXPECT_EQ(uchar(frame.at(0)), uchar(~grey.pixelColor(0, 0).value()));
    // The title lights up as a dark box near the top left, the rest of the
    // top stays dark on the right; the four captions sit on the lower row.
    EXPECT_EQ(frame.at(0), 0);
    EXPECT_GT(lit(frame, QRect(1, 3, 30, 8)), 30 * 8 / 2);
    EXPECT_EQ(lit(frame, QRect(100, 0, 60, 20)), 0);
    for (const QRect &caption : {QRect(1, 30, 40, 12), QRect(45, 30, 38, 12), QRect(85, 30, 43, 12),
                                 QRect(130, 30, 30, 12)})
        EXPECT_GT(lit(frame, caption), 5) << caption.x();
    EXPECT_EQ(lit(frame, QRect(0, 14, 160, 14)), 0);
    display.stop();
    EXPECT_EQ(fake.open(), 0);
    EXPECT_FALSE(display.running());
}

TEST(G15Display, SoftButtonsChooseTheirActions)
{
    ensureGuiApp();
    FakeG15 fake;
    Rig rig;
    TG15Display display(rig.host(), kFake);
    display.pollMs = 10;
    ASSERT_TRUE(display.start());
    const struct {
        unsigned long keys; // the daemon's key mask: L2..L5 are bits 23..26
        int action;         // 0: none
    } cases[] = {
        {1ul << 23, 1},
        {1ul << 24, 2},
        {1ul << 25, 3},
        {1ul << 26, 4},
        {(1ul << 23) | (1ul << 25), 3}, // the highest wins
        {kL1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.keys);
        rig.actions.clear();
        fake.keys(c.keys);
        waitUntil([&] { return !rig.actions.isEmpty(); }, c.action ? 3000 : 300);
        // Held down it acts once; released, nothing more.
        fake.keys(0);
        waitUntil([] { return false; }, 100);
        EXPECT_EQ(rig.actions.size(), c.action ? 1 : 0);
        EXPECT_EQ(rig.actions.value(0), c.action);
    }
    display.stop();
    fake.keys(1ul << 23);
    waitUntil([] { return false; }, 100);
    EXPECT_TRUE(rig.actions.isEmpty());
}
