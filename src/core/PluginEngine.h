#pragma once
// The plugin engine: creates and frees plugins, and delivers numbered events
// and lifecycle signals to every active receiver in fixed orders.
#include "core/Plugins.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace kestrel {

class TPluginEngine;

// A plugin class. The engine registers the instance and sets its active flag
// before Create() and clears the flag before Destroy(), so a plugin receives
// its own load signal and never its own unload signal.
class TPlugin {
public:
    virtual ~TPlugin() = default;
    virtual void Create() {}
    virtual void Destroy() {}
    virtual void PluginSignal(int ev, Plugins plug) {}
    virtual void PluginEvent(int ev, int v1, int v2, int v3, const QString &st1, const QString &st2, const QString &st3)
    {}
};

// Receiver of the views and windows without a plugin class (ids 2, 3, 24, 25, 26).
class IViewReceiver {
public:
    virtual ~IViewReceiver() = default;
    virtual void PluginEvent(int ev, int v1, int v2, int v3, const QString &st1, const QString &st2,
                             const QString &st3) = 0;
    virtual void PluginSignal(int ev, Plugins plug) {}
};

// What the engine asks of the program around it.
class IEngineHost {
public:
    virtual ~IEngineHost() = default;
    // The core's own reactions before delivery.
    virtual void simpleEventReaction(int code) {}
    virtual void eventReaction(int code, int v1, int v2, int v3, const QString &st1, const QString &st2,
                               const QString &st3)
    {}
    virtual void taskbarReaction(int code) {}
    // Plugin menu check marks and the settings window's plugin buttons.
    virtual void setPluginMenuChecked(Plugins id, bool checked) {}
    virtual void pluginButtonsChanged() {}
    virtual bool shuttingDown() const { return false; }
    // An event loop runs above the outer one (a modal box, a waiting
    // request): its caller may be a plugin, so freed plugins wait.
    virtual bool nestedLoopRunning() const { return false; }
    // Ids 2 and 3: show or hide the list panels (the views then call SetViewState).
    virtual void showListPanels(Plugins id, bool show);
    // The panels that carry out showListPanels for ids 2 and 3; without one
    // only the state switches and the signal goes out.
    std::function<void(bool show)> listPanels[2];
    // Id 24: close the tags editor window.
    virtual void closeTagsEditor();
    // Work the main window need not wait for: run after it is drawn, unless
    // context is gone by then. Without a window, at once.
    virtual void afterStart(QObject *context, std::function<void()> task)
    {
        Q_UNUSED(context);
        task();
    }

    TPluginEngine *engine = nullptr;
};

struct PluginMenuItem {
    const char *name;    // the menu item's object name
    const char *caption; // its caption
};

class TPluginEngine {
public:
    using Factory = std::function<std::unique_ptr<TPlugin>()>;

    TPluginEngine();
    ~TPluginEngine();
    TPluginEngine(const TPluginEngine &) = delete;
    TPluginEngine &operator=(const TPluginEngine &) = delete;

    // Wiring.
    void setHost(IEngineHost *host);
    IEngineHost *host() const { return m_host; }
    void setFactory(Plugins id, Factory factory);
    bool hasFactory(Plugins id) const;
    // This build has the plugin: a class with a factory, a view with a
    // receiver. One it lacks is never active and receives nothing.
    bool PluginBuilt(Plugins id) const;
    void setViewReceiver(Plugins id, IViewReceiver *receiver);
    // Settings access for the PlugPanel* keys and Opt_System_AdvancedMode.
    std::function<int(const QString &key)> readSetting;
    std::function<void(const QString &key, int value)> writeSetting;

    // Plugin classes.
    bool LoadPlugin(Plugins id);   // creates the class when not active
    void UnloadPlugin(Plugins id); // clears the reference, then frees the plugin
    TPlugin *plugin(Plugins id) const;
    template <class T> T *pluginAs(Plugins id) const { return dynamic_cast<T *>(plugin(id)); }

    void CreatePlugins();
    void FreePlugins();
    void SwitchPlugin(Plugins id);
    bool PluginActive(int id) const;

    // Views and windows without a class: active exactly when their state is 1.
    void SetViewState(Plugins id, int state);
    int ViewState(Plugins id) const;

    // Sees every event sent, with its log label (the log, tests).
    struct SentEvent {
        int code, v1, v2, v3;
        QString st1, st2, st3;
        const char *label;
    };
    std::function<void(const SentEvent &)> onEventSent;
    void SendSimpleEvent(int code, const char *label);
    void SendEvent(int code, int v1, int v2, int v3, const QString &st1, const QString &st2, const QString &st3,
                   const char *label);
    void BroadcastEvent(int code, int v1, int v2, int v3, const QString &st1, const QString &st2, const QString &st3);
    void BroadcastSignal(int code, Plugins id);

    // Delivery orders.
    static const std::array<Plugins, 26> &EventOrder();
    static const std::vector<Plugins> &SignalOrder();
    static const std::vector<Plugins> &FreeOrder();
    // The plugin menu item and the settings key of an id; null when it has none.
    static const PluginMenuItem *MenuItem(Plugins id);
    static const char *SettingsKey(Plugins id);

private:
    static bool isClassId(int id);
    static bool isViewId(int id);
    void deliverEvent(Plugins id, int code, int v1, int v2, int v3, const QString &st1, const QString &st2,
                      const QString &st3);
    void enterDelivery();
    void leaveDelivery();

    IEngineHost *m_host = nullptr;
    IEngineHost m_defaultHost;
    std::array<std::unique_ptr<TPlugin>, kPluginCount> m_plugins;
    std::array<bool, kPluginCount> m_active{};
    std::array<int, kPluginCount> m_viewState{};
    std::array<IViewReceiver *, kPluginCount> m_views{};
    std::array<Factory, kPluginCount> m_factories;
    int m_depth = 0;
    std::vector<std::unique_ptr<TPlugin>> m_graveyard; // freed during a delivery
    QList<QPointer<QObject>> m_reapers;                // their deferred deletions
};

} // namespace kestrel
