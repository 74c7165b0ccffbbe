#pragma once
// The filter bar above the anime list: air status and type menus, toggles,
// season, dates and the text filter. It only tells when something changed;
// the panels read the filters and render.
#include "panels/PanelLogic.h"

#include <QWidget>
#include <functional>

class QAction;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QToolButton;

namespace kestrel {

class TFormStorage;

class TAnimeFilterBar : public QWidget {
public:
    // textBox: the main window's filter box, used instead of one of the bar's own.
    TAnimeFilterBar(QWidget *parent, QLineEdit *textBox);

    TAnimeFilters filters() const;
    // Every filter back to showing all, without telling.
    void reset();
    // The labels and menu buttons of the filters that hide something stand out.
    void showState();
    // A filter was changed by the user, or the reset button clicked.
    std::function<void()> onChanged;
    // The filters as the main window keeps them in Settings.xml
    // ("FiltersAiring.Checked", "filter30days.Down", ...). restore leaves a
    // filter without a stored value as it is and does not call onChanged.
    void store(TFormStorage &storage) const;
    void restore(const TFormStorage &storage);

private:
    QToolButton *m_airButton = nullptr;
    QToolButton *m_typeButton = nullptr;
    QAction *m_airing = nullptr, *m_finished = nullptr, *m_notAired = nullptr;
    QAction *m_typeTV = nullptr, *m_typeOVA = nullptr, *m_typeONA = nullptr, *m_typeMovie = nullptr,
            *m_typeSpecial = nullptr, *m_typeMusic = nullptr;
    QPushButton *m_onlyNewEps = nullptr, *m_onlyAllEps = nullptr, *m_notScored = nullptr, *m_notStarted = nullptr,
                *m_30days = nullptr;
    QRadioButton *m_allSeasons = nullptr, *m_bySeason = nullptr;
    QComboBox *m_seasonIndex = nullptr;
    QSpinBox *m_seasonYear = nullptr;
    QRadioButton *m_anyDates = nullptr, *m_dateStarted = nullptr, *m_dateBetween = nullptr;
    QDateEdit *m_dateStart = nullptr, *m_dateEnd = nullptr;
    QLineEdit *m_filterText = nullptr;
    bool m_restoring = false;
    QLabel *m_labelAir = nullptr, *m_labelType = nullptr, *m_labelSeason = nullptr, *m_labelDate = nullptr;
};

} // namespace kestrel
