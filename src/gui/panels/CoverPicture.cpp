/*
 * Shows item id's cover: the small picture file if it loads, otherwise a deferred download with
 * the loading label when fetch is set, otherwise the text "No picture". The download runs from a
 * zero-time timer bound to context and then calls show again with fetch false, so a failed
 * download ends at "No picture" instead of retrying.
 */
#include "gui/panels/CoverPicture.h"

#include "platform/Guard.h"
#include "service/Pictures.h"

#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QTimer>

namespace kestrel {

void TCoverPicture::show(QObject *context, int id, const QString &url, bool fetch)
{
    const QString file = PictureFiles(folder, id).small;
    QImage picture;
    if (!folder.isEmpty() && QFileInfo::exists(file))
        picture.load(file);
    // missing() stays true while the picture is loading or absent.
    m_missing = picture.isNull();
    if (!m_missing) {
        loading->hide();
        image->show();
        image->setPixmap(QPixmap::fromImage(picture));
        return;
    }
    image->clear();
    if (fetch && download && !folder.isEmpty()) {
        // The download waits for the network: it runs after the event that
        // showed the item has been delivered everywhere.
        image->hide();
        loading->show();
        // A download for this id is already queued, so no second one is queued.
        if (m_fetch == id)
            return;
        m_fetch = id;
        QTimer::singleShot(0, context, guard("cover picture download", [this, context, id, url] {
                               // Cleared first, so a later show of this id can queue again.
                               m_fetch = 0;
                               if (!stillShown || !stillShown(id))
                                   return;
                               download(folder, url, id);
                               // The world may have moved on meanwhile.
                               if (stillShown(id))
                                   show(context, id, url, false);
                           }));
        return;
    }
    loading->hide();
    image->show();
    image->setText(QStringLiteral("No picture"));
}

} // namespace kestrel
