/*
 * Loads, unloads and notifies the program's plugins and views. Class plugins are made by per-id
 * factories; views are receivers registered with setViewReceiver, whose open state lives in
 * m_viewState. Events and signals reach each active receiver in fixed orders, each call run
 * through guarded. A depth counter tracks deliveries in progress: a plugin unloaded during one
 * waits in m_graveyard, and when the outermost delivery ends it goes to a TPluginReaper that
 * deletes it once the host reports no nested event loop. The host, or a built-in default, gets
 * reactions and keeps menus, buttons and settings in step.
 */
#include "core/PluginEngine.h"

#include "core/Events.h"
#include "platform/Guard.h"

#include <QCoreApplication>
#include <QObject>

namespace kestrel {

namespace {
// Leaves the delivery even when the host throws to the sender.
struct DeliveryScope {
    std::function<void()> leave;
    // Calling leave from the destructor runs leaveDelivery on a normal return and also when an
    // exception passes through.
    ~DeliveryScope() { leave(); }
};
} // namespace

// Holds plugins freed during a delivery until control is back in the outer
// event loop: the plugin that sent the event, or one waiting in a nested loop
// (a box, a request), may still be running its own code.
class TPluginReaper : public QObject {
public:
    TPluginReaper(std::vector<std::unique_ptr<TPlugin>> plugins, std::function<bool()> nestedLoop)
        : m_plugins(std::move(plugins)), m_nestedLoop(std::move(nestedLoop))
    {
        // With no nested loop running, deletion is posted at once. Otherwise a 20 ms timer polls
        // the host until none is running.
        if (m_nestedLoop())
            m_timer = startTimer(20);
        else
            deleteLater();
    }

protected:
    void timerEvent(QTimerEvent *) override
    {
        // Still inside a nested loop: wait for the next tick.
        if (m_nestedLoop())
            return;
        killTimer(m_timer);
        deleteLater(); // posted from the outer loop: runs once back there
    }

private:
    // Owns the freed plugins; they are destroyed with the reaper.
    std::vector<std::unique_ptr<TPlugin>> m_plugins;
    std::function<bool()> m_nestedLoop;
    int m_timer = 0;
};

void IEngineHost::showListPanels(Plugins id, bool show)
{
    // The panel ids go to the host's listPanels callback at index id - PlugAnimePanels when one is
    // set. Otherwise they fall through to the engine.
    if ((id == PlugAnimePanels || id == PlugMangaPanels) && listPanels[id - PlugAnimePanels]) {
        listPanels[id - PlugAnimePanels](show);
        return;
    }
    if (!engine)
        return;
    // Records the view state and broadcasts loaded or unloaded, so the other receivers see the
    // panel change.
    engine->SetViewState(id, show ? 1 : 0);
    engine->BroadcastSignal(show ? ev::PluginLoaded : ev::PluginUnloaded, id);
}

void IEngineHost::closeTagsEditor()
{
    if (!engine)
        return;
    engine->SetViewState(NPlugTagsEditor, 0);
    engine->BroadcastSignal(ev::PluginUnloaded, NPlugTagsEditor);
}

TPluginEngine::TPluginEngine()
{
    // Installs m_defaultHost, so m_host is set from construction on.
    setHost(nullptr);
}

TPluginEngine::~TPluginEngine()
{
    // Whatever is still loaded goes without signals: the program is gone.
    for (auto &p : m_plugins)
        p.reset();
    for (const QPointer<QObject> &reaper : m_reapers)
        delete reaper.data();
    m_graveyard.clear();
}

void TPluginEngine::setHost(IEngineHost *host)
{
    // The host gets a back pointer to this engine, which showListPanels and closeTagsEditor use.
    m_host = host ? host : &m_defaultHost;
    m_host->engine = this;
}

void TPluginEngine::setFactory(Plugins id, Factory factory)
{
    m_factories[id] = std::move(factory);
}

bool TPluginEngine::hasFactory(Plugins id) const
{
    return static_cast<bool>(m_factories[id]);
}

bool TPluginEngine::PluginBuilt(Plugins id) const
{
    // Ids out of range and PlugRemoteControl are never built. A view counts as built once a
    // receiver is registered, a class plugin once a factory is set.
    if (int(id) < 0 || id >= kPluginCount || id == PlugRemoteControl)
        return false;
    if (isViewId(id))
        return m_views[id] != nullptr;
    return hasFactory(id);
}

void TPluginEngine::setViewReceiver(Plugins id, IViewReceiver *receiver)
{
    m_views[id] = receiver;
}

bool TPluginEngine::isClassId(int id)
{
    // Class ids are the in-range ids backed by a factory-made TPlugin; the panels, remote control
    // and the three N-prefixed views are excluded.
    switch (id) {
    case PlugAnimePanels:
    case PlugMangaPanels:
    case PlugRemoteControl:
    case NPlugTagsEditor:
    case NPlugSeasonBrowser:
    case NPlugFileFolderTools: return false;
    default: return id >= 0 && id < kPluginCount;
    }
}

bool TPluginEngine::isViewId(int id)
{
    return id == PlugAnimePanels || id == PlugMangaPanels || id == NPlugTagsEditor || id == NPlugSeasonBrowser
        || id == NPlugFileFolderTools;
}

bool TPluginEngine::PluginActive(int id) const
{
    if (int(id) < 0 || id >= kPluginCount || id == PlugRemoteControl)
        return false;
    if (isViewId(id))
        return m_viewState[id] == 1;
    // A class plugin is active only when it is both flagged active and loaded.
    return m_active[id] && m_plugins[id];
}

TPlugin *TPluginEngine::plugin(Plugins id) const
{
    return id < kPluginCount ? m_plugins[id].get() : nullptr;
}

void TPluginEngine::SetViewState(Plugins id, int state)
{
    // Only view ids keep a state; other ids are ignored here and read as 0.
    if (isViewId(id))
        m_viewState[id] = state;
}

int TPluginEngine::ViewState(Plugins id) const
{
    return isViewId(id) ? m_viewState[id] : 0;
}

bool TPluginEngine::LoadPlugin(Plugins id)
{
    // Returns false for a non-class id, an id already loaded, a missing factory or a factory that
    // returns null.
    if (!isClassId(id) || m_plugins[id] || !m_factories[id])
        return false;
    std::unique_ptr<TPlugin> p = m_factories[id]();
    if (!p)
        return false;
    TPlugin *raw = p.get();
    // Stored and flagged active before Create, so events broadcast during Create already reach it.
    m_plugins[id] = std::move(p);
    m_active[id] = true;
    enterDelivery(); // a plugin that frees itself in Create() is deleted afterwards
    DeliveryScope scope{[this] { leaveDelivery(); }};
    guarded("plugin create", [raw] { raw->Create(); });
    // Only a plugin still loaded announces itself.
    if (m_plugins[id].get() == raw)
        BroadcastSignal(ev::PluginLoaded, id);
    return true;
}

void TPluginEngine::UnloadPlugin(Plugins id)
{
    if (!isClassId(id) || !m_plugins[id])
        return;
    // Moved out and deactivated first, so the plugin gets no events during teardown, not even its
    // own PluginUnloaded. It waits in the graveyard until the outermost delivery ends.
    std::unique_ptr<TPlugin> p = std::move(m_plugins[id]);
    m_active[id] = false;
    enterDelivery(); // keeps the object alive while it tears down and signals
    guarded("plugin destroy", [&p] { p->Destroy(); });
    BroadcastSignal(ev::PluginUnloaded, id);
    m_graveyard.push_back(std::move(p));
    leaveDelivery();
}

void TPluginEngine::CreatePlugins()
{
    // Settings are read through readSetting, giving 0 when none is set; only the value 1 counts as
    // on.
    auto key = [this](const char *k) { return readSetting ? readSetting(QString::fromLatin1(k)) : 0; };
    const bool advanced = key("Opt_System_AdvancedMode") == 1;
    // The three views start closed on every call.
    SetViewState(NPlugTagsEditor, 0);
    SetViewState(NPlugSeasonBrowser, 0);
    SetViewState(NPlugFileFolderTools, 0);
    if (advanced) {
        if (key("PlugPanelLogging") == 1)
            LoadPlugin(PlugLogging);
        if (key("PlugPanelSounds") == 1)
            LoadPlugin(PlugSounds);
    }
    if (key("PlugPanelAnimeList") == 1)
        LoadPlugin(PlugAnimeList);
    if (key("PlugPanelMangaList2") == 1)
        LoadPlugin(PlugMangaList);
    // MAL updates, play next and recognition load whatever the settings say. Logging, sounds and
    // the optional list need advanced mode.
    LoadPlugin(PlugMALUpdates);
    LoadPlugin(PlugPlayNext);
    if (advanced) {
        static const std::pair<Plugins, const char *> optional[] = {
            {PlugIRCVideo, "PlugPanelIRCVideo"},
            {PlugIRCAudio, "PlugPanelIRCAudio"},
            {PlugMSNVideo, "PlugPanelMSNVideo"},
            {PlugPHPSignature, "PlugPanelPHPSignature"},
            {PlugNetworkPlayer, "PlugPanelNetworkPlayer"},
            {PlugTorrents, "PlugPanelTorrents"},
            {PlugFileProcessing, "PlugPanelFileProcessing"},
            {PlugHotkeys, "PlugPanelHotKeys"},
            {PlugSystemInfo, "PlugPanelSystemInfo"},
            {PlugMalMessages, "PlugPanelMalMessages"},
            {PlugTwitter, "PlugPanelTwitter"},
        };
        for (const auto &[id, k] : optional)
            if (key(k) == 1)
                LoadPlugin(id);
    }
    LoadPlugin(PlugRecognition);
}

const std::vector<Plugins> &TPluginEngine::FreeOrder()
{
    static const std::vector<Plugins> order = {
        PlugRecognition,  PlugTorrents,      PlugMALUpdates,     PlugHotkeys,  PlugPlayNext,    PlugAnimeList,
        PlugMangaList,    PlugNetworkPlayer, PlugFileProcessing, PlugIRCVideo, PlugIRCAudio,    PlugMSNVideo,
        PlugPHPSignature, PlugSystemInfo,    PlugSounds,         PlugLogging,  PlugMalMessages, PlugTwitter,
    };
    return order;
}

void TPluginEngine::FreePlugins()
{
    // Each loaded plugin in FreeOrder gets Destroy and a PluginUnloaded broadcast to those still
    // loaded; unloaded ids are skipped. An open tags editor is then closed through the host.
    for (Plugins id : FreeOrder())
        UnloadPlugin(id);
    if (PluginActive(NPlugTagsEditor))
        m_host->closeTagsEditor();
}

void TPluginEngine::SwitchPlugin(Plugins id)
{
    // The panels toggle through the host. The listed ids cannot be switched and return without
    // refreshing the buttons. Other class ids toggle between loaded and unloaded.
    switch (id) {
    case PlugAnimePanels:
    case PlugMangaPanels: m_host->showListPanels(id, !PluginActive(id)); break;
    case PlugNotifications:
    case PlugNowPlaying:
    case PlugRemoteControl:
    case PlugCheats:
    case NPlugTagsEditor:
    case NPlugSeasonBrowser:
    case NPlugFileFolderTools: return;
    default:
        if (!isClassId(id))
            return;
        if (PluginActive(id))
            UnloadPlugin(id);
        else
            LoadPlugin(id);
        break;
    }
    m_host->pluginButtonsChanged();
}

void TPluginEngine::SendSimpleEvent(int code, const char *label)
{
    // The observer sees the event first, with its label; then the host reacts, then the plugins
    // and views get it.
    if (onEventSent)
        onEventSent({code, 0, 0, 0, {}, {}, {}, label});
    m_host->simpleEventReaction(code);
    BroadcastEvent(code, 0, 0, 0, QString(), QString(), QString());
}

void TPluginEngine::SendEvent(int code, int v1, int v2, int v3, const QString &st1, const QString &st2,
                              const QString &st3, const char *label)
{
    if (onEventSent)
        onEventSent({code, v1, v2, v3, st1, st2, st3, label});
    m_host->eventReaction(code, v1, v2, v3, st1, st2, st3);
    BroadcastEvent(code, v1, v2, v3, st1, st2, st3);
}

const std::array<Plugins, 26> &TPluginEngine::EventOrder()
{
    // EventOrder includes the panel and view ids, whose events deliverEvent sends to their
    // registered receivers.
    static const std::array<Plugins, 26> order = {
        PlugCheats,         PlugAnimeList,        PlugMangaList, PlugNowPlaying, PlugFileProcessing, PlugIRCVideo,
        PlugTwitter,        PlugMALUpdates,       PlugPlayNext,  PlugTorrents,   PlugAnimePanels,    PlugMangaPanels,
        PlugNotifications,  PlugNetworkPlayer,    PlugIRCAudio,  PlugMSNVideo,   PlugPHPSignature,   PlugRecognition,
        PlugHotkeys,        PlugSystemInfo,       PlugSounds,    PlugLogging,    PlugMalMessages,    NPlugTagsEditor,
        NPlugSeasonBrowser, NPlugFileFolderTools,
    };
    return order;
}

const std::vector<Plugins> &TPluginEngine::SignalOrder()
{
    // The panels and NPlugFileFolderTools are absent from SignalOrder, so they never get
    // PluginSignal.
    static const std::vector<Plugins> order = {
        PlugCheats,        PlugNowPlaying,    PlugAnimeList,      PlugMangaList,   PlugMALUpdates,     PlugPlayNext,
        PlugNotifications, PlugNetworkPlayer, PlugFileProcessing, PlugTorrents,    PlugIRCVideo,       PlugIRCAudio,
        PlugMSNVideo,      PlugPHPSignature,  PlugRecognition,    PlugHotkeys,     PlugSystemInfo,     PlugSounds,
        PlugLogging,       PlugMalMessages,   PlugTwitter,        NPlugTagsEditor, NPlugSeasonBrowser,
    };
    return order;
}

void TPluginEngine::enterDelivery()
{
    ++m_depth;
}

void TPluginEngine::leaveDelivery()
{
    // Deliveries nest when a receiver sends another event. Only the outermost leave hands over the
    // graveyard, and only when it holds something.
    if (--m_depth != 0 || m_graveyard.empty())
        return;
    // Without an application object there is no event loop to wait for, so freed plugins are
    // deleted at once.
    if (!QCoreApplication::instance()) {
        m_graveyard.clear();
        return;
    }
    // Deleted once the outer event loop has control again, after the sender
    // and whoever waits in a nested loop have returned.
    auto *reaper = new TPluginReaper(std::move(m_graveyard), [this] { return m_host->nestedLoopRunning(); });
    m_graveyard.clear();
    // Entries of reapers that already deleted themselves are null and pruned, so the list holds
    // only live ones for the destructor.
    m_reapers.removeAll(nullptr);
    m_reapers.append(reaper);
}

void TPluginEngine::deliverEvent(Plugins id, int code, int v1, int v2, int v3, const QString &st1, const QString &st2,
                                 const QString &st3)
{
    // Covers both kinds: views by state 1, class plugins by flag and presence.
    if (!PluginActive(id))
        return;
    // A receiver that throws is logged; the others still get the event and
    // the sender never sees it.
    guarded("plugin event", [&] {
        if (isViewId(id)) {
            if (m_views[id])
                m_views[id]->PluginEvent(code, v1, v2, v3, st1, st2, st3);
            return;
        }
        m_plugins[id]->PluginEvent(code, v1, v2, v3, st1, st2, st3);
    });
}

void TPluginEngine::BroadcastEvent(int code, int v1, int v2, int v3, const QString &st1, const QString &st2,
                                   const QString &st3)
{
    // The host's taskbar reacts before any plugin.
    m_host->taskbarReaction(code);
    enterDelivery();
    DeliveryScope scope{[this] { leaveDelivery(); }};
    for (Plugins id : EventOrder())
        deliverEvent(id, code, v1, v2, v3, st1, st2, st3);
}

void TPluginEngine::BroadcastSignal(int code, Plugins id)
{
    {
        enterDelivery();
        DeliveryScope scope{[this] { leaveDelivery(); }};
        for (Plugins r : SignalOrder()) {
            if (!PluginActive(r))
                continue;
            guarded("plugin signal", [&] {
                if (isViewId(r)) {
                    if (m_views[r])
                        m_views[r]->PluginSignal(code, id);
                } else {
                    m_plugins[r]->PluginSignal(code, id);
                }
            });
        }
    }
    // After the receivers, the menu check follows the new state. While the host reports shutting
    // down, settings and buttons are left alone, so unloading at that point does not store 0 for
    // every plugin.
    const bool loaded = code == ev::PluginLoaded;
    if (MenuItem(id))
        m_host->setPluginMenuChecked(id, loaded);
    if (!m_host->shuttingDown()) {
        // Stores 1 for loaded and 0 otherwise under the id's key; ids without a key are skipped.
        if (const char *key = SettingsKey(id); key && writeSetting)
            writeSetting(QString::fromLatin1(key), loaded ? 1 : 0);
        m_host->pluginButtonsChanged();
    }
}

const PluginMenuItem *TPluginEngine::MenuItem(Plugins id)
{
    // Indexed by plugin id, so rows must follow the order of the Plugins values. A null name means
    // the id has no menu entry.
    static const PluginMenuItem items[kPluginCount] = {
        {"MPAnimeList2", "Anime List"},
        {"MPMangaList2", "Manga List"},
        {nullptr, nullptr},
        {nullptr, nullptr},
        {nullptr, nullptr},
        {nullptr, nullptr},
        {nullptr, nullptr},
        {nullptr, nullptr},
        {"MPNetworkPlayer2", "Network Player"},
        {"MPFileProcessing2", "File Processing"},
        {"MPTorrents2", "Torrents"},
        {"MPIRCVideo2", "IRC Video"},
        {"MPIRCAudio2", "IRC Audio"},
        {"MPMSNVideo2", "MSN Video"},
        {"MPPHPSignature2", "PHP Signature"},
        {nullptr, nullptr},
        {"MPHotKeys2", "Hot-Keys"},
        {"MPSystemInfo2", "System Info"},
        {"MPSounds2", "Sounds"},
        {"MPRemoteControl2", "Remote Control"},
        {"MPLogging1", "Logs"},
        {nullptr, nullptr},
        {"MalMessages1", "Mal Messages"},
        {"MPTwitter", "Twitter Updates"},
        {nullptr, nullptr},
        {nullptr, nullptr},
        {nullptr, nullptr},
    };
    if (id >= kPluginCount || !items[id].name)
        return nullptr;
    return &items[id];
}

const char *TPluginEngine::SettingsKey(Plugins id)
{
    // Indexed like the menu table; null means the id's load state is not stored.
    static const char *keys[kPluginCount] = {
        "PlugPanelAnimeList",
        "PlugPanelMangaList2",
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        "PlugPanelNetworkPlayer",
        "PlugPanelFileProcessing",
        "PlugPanelTorrents",
        "PlugPanelIRCVideo",
        "PlugPanelIRCAudio",
        "PlugPanelMSNVideo",
        "PlugPanelPHPSignature",
        nullptr,
        "PlugPanelHotKeys",
        "PlugPanelSystemInfo",
        "PlugPanelSounds",
        nullptr,
        "PlugPanelLogging",
        nullptr,
        "PlugPanelMalMessages",
        "PlugPanelTwitter",
        nullptr,
        nullptr,
        nullptr,
    };
    return id < kPluginCount ? keys[id] : nullptr;
}

} // namespace kestrel
