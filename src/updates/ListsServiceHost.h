#pragma once
// What the list service client reads of the list plugins: the list items
// whose current values an update starts from, and the busy display.
#include "core/PluginEngine.h"
#include "service/MalApi.h"

#include <functional>

namespace kestrel {

class TListsServiceHost : public IServiceHost {
public:
    explicit TListsServiceHost(TPluginEngine &engine) : m_engine(engine) {}

    const TAnime *FindAnime(int id) const override;
    const TManga *FindManga(int id) const override;
    void BusyOn() override
    {
        if (busyOn)
            busyOn();
    }
    void BusyOff() override
    {
        if (busyOff)
            busyOff();
    }
    int TrayIcon() const override { return m_icon; }
    void SetTrayIcon(int index, const QString &hint) override;
    void TaskbarBusy(bool on) override
    {
        if (taskbarBusy)
            taskbarBusy(on);
    }

    std::function<void()> busyOn;
    std::function<void()> busyOff;
    std::function<void(int index, const QString &hint)> trayIcon;
    std::function<void(bool on)> taskbarBusy;
    // The manga list item of an id; false when not on the list.
    std::function<bool(int id, TManga &item)> fillManga;

private:
    TPluginEngine &m_engine;
    int m_icon = 2;
    mutable TManga m_manga;
};

class TPlgAnimeList;
// The list item of an id, shown or hidden by the filters; null when none.
const TAnime *FindListItem(const TPlgAnimeList *list, int id);

// A manga list item from the client's downloaded manga list.
bool MangaFromServiceList(const TMALApi &api, int id, TManga &item);
// The manga list plugin's item while the plugin runs, else the client's.
bool FillMangaItem(const TPluginEngine &engine, const TMALApi &api, int id, TManga &item);

} // namespace kestrel
