#pragma once
// The "Report wrong recognition of files" window: file name, anime id and
// episode, sent to the maker's web service.
#include "core/Endpoints.h"

#include <QDialog>
#include <functional>

class QLineEdit;
class QPushButton;

namespace kestrel {

class THttpClient;

class TAnimeDB : public QDialog {
public:
    TAnimeDB(THttpClient &client, TEndpoints endpoints, QWidget *parent = nullptr);

    QLineEdit *FileName;
    QLineEdit *AnimeID;
    QLineEdit *Episode;
    QPushButton *SendButton;
    // Shows a message; a message box by default.
    std::function<void(const QString &)> showMessage;

    void Send();

private:
    THttpClient &m_client;
    TEndpoints m_endpoints;
};

} // namespace kestrel
