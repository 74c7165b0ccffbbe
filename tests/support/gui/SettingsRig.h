#pragma once
// A fresh profile's settings in a temporary folder, with the plugin engine
// keeping its PlugPanel keys there, and scripted dialogs; for the tests of
// the settings window and the wizard.
#include "core/PluginEngine.h"
#include "core/Settings.h"
#include "support/ScriptedDialogs.h"
#include "support/gui/WidgetApp.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace kestrel::test {

class SettingsRig : public testing::Test {
protected:
    static void SetUpTestSuite() { ensureWidgetApp(); }
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        settings = std::make_unique<TSettings>(dir.filePath(QStringLiteral("Settings")));
        settings->SetDefaults();
        engine.writeSetting = [this](const QString &key, int v) { settings->setValue(key, v); };
        engine.readSetting = [this](const QString &key) { return settings->value(key).toInt(); };
    }
    // The settings as the next start reads them.
    TSettings reloaded() const
    {
        TSettings s(dir.filePath(QStringLiteral("Settings")));
        s.SetDefaults();
        s.LoadSettings();
        return s;
    }

    QTemporaryDir dir;
    std::unique_ptr<TSettings> settings;
    TPluginEngine engine;
    ScriptedDialogs dialogs;
};

} // namespace kestrel::test
