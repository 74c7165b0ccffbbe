#pragma once
// The details rigs with real windows: panels get their TAnimeDataWindow, the
// process a QApplication.
#include "gui/details/AnimeDataWindow.h"
#include "support/DetailsRig.h"
#include "support/gui/WidgetApp.h"

namespace kestrel::test {

inline TAnimeDataWindow *windowOf(const TAnimeDataObject *panel)
{
    return dynamic_cast<TAnimeDataWindow *>(panel->view());
}

template <class Rig> class WithWindows : public Rig {
protected:
    WithWindows()
    {
        this->views = [](TAnimeDataObject &panel) { return std::make_unique<TAnimeDataWindow>(panel); };
    }
    static void SetUpTestSuite() { ensureWidgetApp(); }
};

} // namespace kestrel::test
