#pragma once
// The manga list panels in the main window: the list per status with its
// filters, sorting by column, and the detail panel of one manga with its
// chapter and volume controls. The panels own no list data; every change
// leaves as a request event.
#include "gui/panels/CounterRow.h"
#include "gui/panels/ListPanelsBase.h"
#include "panels/MangaListModel.h"

class QCheckBox;
class QDateEdit;
class QLineEdit;
class QRadioButton;

namespace kestrel {

class TPlgMangaList;

// The manga panels ask nothing beyond what both lists' panels ask.
struct TMangaPanelsHost : TListPanelsHost {};

class TMangaPanels : public TListPanelsBase {
    Q_OBJECT
public:
    TMangaPanels(TPluginEngine &engine, TSettings &settings, TMalMain &window, TMangaPanelsHost host);
    ~TMangaPanels() override;

    void CreateMangaPanels() { createPanels(); }
    void FreeMangaPanels() { freePanels(); }
    void RenderMangaPanels(const char *reason) { render(reason); }
    void FocusMangaPanel(int id) { focus(id); }
    void ShowMangaDetail(int id) { showDetail(id); }
    void FillMangaDetail(int id);
    void RefreshMangaDetail() { refreshDetail(); }
    void SortByColumn(int column);

    TMangaFilters filters() const;
    TMangaListModel *model() const { return m_model; }

private:
    TPlgMangaList *list() const;
    QWidget *buildFilters(QWidget *parent) override;
    QWidget *buildLists(QWidget *parent) override;
    void addDetailButtons(QGridLayout *grid) override;
    void addDetailRows(QVBoxLayout *layout) override;
    void buildMenu() override;
    int listSize() const override;
    bool findItem(int id, int &status) const override;
    int loadRows(int page) override;
    void fillDetail(int id) override { FillMangaDetail(id); }
    bool currentRef(TItemRef &ref) const override;
    bool currentItem(TManga &m) const;
    void openFolder();

    int m_sortColumn = -1;
    TMangaListModel *m_model = nullptr;

    // Filters.
    QLineEdit *m_filterText = nullptr;
    QCheckBox *m_publishing = nullptr, *m_finished = nullptr, *m_notPublished = nullptr;
    QCheckBox *m_types[7] = {};
    QCheckBox *m_dates = nullptr, *m_notScored = nullptr, *m_notStarted = nullptr;
    QRadioButton *m_startedIn = nullptr, *m_between = nullptr;
    QDateEdit *m_dateStart = nullptr, *m_dateEnd = nullptr;

    // Detail panel.
    TCounterRow m_chapters;
    TCounterRow m_volumes;
    QPushButton *m_openFolder = nullptr, *m_info = nullptr, *m_tt = nullptr, *m_menuButton = nullptr;
};

} // namespace kestrel
