// The setup wizard on a fresh profile: its steps, and the choices reaching
// the settings file and the plugin engine.
#include "core/PluginEngine.h"
#include "core/Settings.h"
#include "gui/settings/SettingsWizard.h"
#include "platform/Registry.h"
#include "support/QtPrinters.h"
#include "support/ScriptedDialogs.h"
#include "support/gui/SettingsRig.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestrel;

namespace {

class SettingsWizard : public test::SettingsRig {
protected:
    void SetUp() override
    {
        SettingsRig::SetUp();
        for (Plugins id : {PlugTorrents, PlugIRCVideo, PlugMSNVideo})
            engine.setFactory(id, [] { return std::make_unique<TPlugin>(); });
        host.shell = &dialogs;
        host.registry = &registry;
        host.refillSettingsWindow = [this] { ++refills; };
    }

    platform::Registry registry{dir.filePath(QStringLiteral("registry.ini"))};
    TSettingsWizardHost host;
    int refills = 0;
};

} // namespace

TEST_F(SettingsWizard, StepsOfAFreshProfile)
{
    TSettingsWizard w(*settings, engine, host);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Setup Wizard ^ Kestrel"));
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(w.importChoice(i)->isEnabled());
    EXPECT_FALSE(w.findChild<QAbstractButton *>(QStringLiteral("ImportButton"))->isEnabled());
    auto *previous = w.findChild<QAbstractButton *>(QStringLiteral("PreviousButton"));
    auto *next = w.findChild<QAbstractButton *>(QStringLiteral("NextButton"));
    EXPECT_FALSE(previous->isEnabled());
    EXPECT_EQ(w.title(), QStringLiteral("1 / 10: Import Settings"));
    for (int i = 0; i < 9; ++i)
        next->click();
    EXPECT_EQ(w.step(), 10);
    EXPECT_EQ(w.title(), QStringLiteral("10 / 10: Basic Setup is Complete!"));
    EXPECT_EQ(next->text(), QStringLiteral("SAVE"));
    EXPECT_TRUE(previous->isEnabled());
    previous->click();
    EXPECT_EQ(w.title(), QStringLiteral("9 / 10: PlayNext Root Anime Folders"));
    EXPECT_EQ(next->text(), QStringLiteral("Next"));
    // The default players list's first line is chosen.
    ASSERT_NE(w.players()->currentItem(), nullptr);
    EXPECT_EQ(w.players()->currentItem()->text(), QStringLiteral("24# MPV"));

    registry.setValue(QStringLiteral("Software\\Kestrel2\\Main"), QStringLiteral("Opt_System_UserBox"),
                      QStringLiteral("old user"));
    TSettingsWizard withOld(*settings, engine, host);
    EXPECT_FALSE(withOld.importChoice(0)->isEnabled());
    EXPECT_TRUE(withOld.importChoice(2)->isEnabled());
    EXPECT_TRUE(withOld.findChild<QAbstractButton *>(QStringLiteral("ImportButton"))->isEnabled());
}

TEST_F(SettingsWizard, TheChoicesReachTheSettingsFileAndThePlugins)
{
    settings->Opt_System_SSDSafe = true; // the wizard's save is forced: it writes anyway
    engine.LoadPlugin(PlugIRCVideo);
    TSettingsWizard w(*settings, engine, host);
    qobject_cast<QLineEdit *>(w.control(QStringLiteral("Opt_System_UserBox")))->setText(QStringLiteral("newuser"));
    qobject_cast<QAbstractButton *>(w.control(QStringLiteral("Opt_System_AutoLogin")))->setChecked(true);
    qobject_cast<QAbstractButton *>(w.control(QStringLiteral("PlgOpt_AnimeList_IncludeDropped")))->setChecked(false);
    w.players()->setCurrentItem(w.players()->findItems(QStringLiteral("23# Kodi"), Qt::MatchExactly).first());
    w.pluginBox(PlugTorrents)->setChecked(true);
    w.pluginBox(PlugIRCVideo)->setChecked(false);
    qobject_cast<QLineEdit *>(w.control(QStringLiteral("PlgOpt_IRCVideo_IRCVideoChannels")))
        ->setText(QStringLiteral("#a;#b"));
    QTemporaryDir anime;
    dialogs.folders.push_back(anime.path());
    w.findChild<QAbstractButton *>(QStringLiteral("RootAddButton"))->click();
    w.showStep(10);
    w.findChild<QAbstractButton *>(QStringLiteral("NextButton"))->click();

    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_EQ(refills, 1);
    EXPECT_TRUE(engine.PluginActive(PlugTorrents));
    EXPECT_FALSE(engine.PluginActive(PlugIRCVideo));
    EXPECT_FALSE(engine.PluginActive(PlugMSNVideo));
    const TSettings s = reloaded();
    EXPECT_EQ(s.Opt_System_UserBox, QStringLiteral("newuser"));
    EXPECT_TRUE(s.Opt_System_AutoLogin);
    EXPECT_FALSE(s.PlgOpt_AnimeList_IncludeDropped);
    EXPECT_EQ(s.PlgOpt_IRCVideo_IRCVideoChannels, QStringLiteral("#a;#b"));
    EXPECT_EQ(s.PlgRecognitionPlayers, QStringList{QStringLiteral("23# Kodi")});
    EXPECT_EQ(s.PlgPlayNextRootFolders, QStringList{anime.path() + QStringLiteral("/")});
    EXPECT_EQ(s.PlugPanelTorrents, 1);
    EXPECT_EQ(s.PlugPanelIRCVideo, 0);
}

TEST_F(SettingsWizard, NoPlayerChosenEmptiesThePlayersAndABadValueStopsTheSave)
{
    TSettingsWizard w(*settings, engine, host);
    w.players()->clearSelection();
    qobject_cast<QLineEdit *>(w.control(QStringLiteral("PlgOpt_IRCVideo_IRCVideoChannels")))
        ->setText(QStringLiteral("#a b"));
    EXPECT_FALSE(w.save());
    EXPECT_EQ(w.step(), 6); // the page of the bad value
    EXPECT_EQ(settings->fullSavesWritten(), 0);
    EXPECT_FALSE(dialogs.shown.isEmpty());
    qobject_cast<QLineEdit *>(w.control(QStringLiteral("PlgOpt_IRCVideo_IRCVideoChannels")))
        ->setText(QStringLiteral("#a"));
    EXPECT_TRUE(w.save());
    EXPECT_TRUE(settings->PlgRecognitionPlayers.isEmpty());
    EXPECT_TRUE(reloaded().PlgRecognitionPlayers.isEmpty());
}

// With KESTREL_SCREENSHOTS set, every step is saved there as a picture.
TEST_F(SettingsWizard, EveryStepShows)
{
    TSettingsWizard w(*settings, engine, host);
    w.show();
    const QString shots = qEnvironmentVariable("KESTREL_SCREENSHOTS");
    for (int n = 1; n <= TSettingsWizard::kSteps; ++n) {
        w.showStep(n);
        QCoreApplication::processEvents();
        const QImage image = w.grab().toImage();
        ASSERT_FALSE(image.isNull());
        if (!shots.isEmpty())
            image.save(QStringLiteral("%1/wizard-%2.png").arg(shots).arg(n, 2, 10, QLatin1Char('0')));
    }
    w.reject();
}
