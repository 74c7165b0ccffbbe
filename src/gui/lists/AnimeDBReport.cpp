/*
 * A modal dialog that collects a file name, an anime id and an episode and hands them to
 * SendWrongRecognitionReport over the shared HTTP client. The constructor builds the form, runs
 * the Send button through guard and sets showMessage to an information box, which a caller may
 * replace afterwards. Send shows whatever text the report returns and then empties the three
 * fields. The dialog keeps a reference to the client, so the client must outlive the dialog.
 */
#include "gui/lists/AnimeDBReport.h"
#include "platform/Guard.h"

#include "lists/RecognitionReport.h"

#include <QFormLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace kestrel {

TAnimeDB::TAnimeDB(THttpClient &client, TEndpoints endpoints, QWidget *parent)
    : QDialog(parent), m_client(client), m_endpoints(std::move(endpoints))
{
    setObjectName(QStringLiteral("AnimeDB"));
    setWindowTitle(QStringLiteral("Report wrong recognition of files"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setModal(true);
    // Closing destroys the dialog, so nothing may keep a pointer to it or its fields after it
    // closes.
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    auto *help = new QLabel(QStringLiteral("When a file is recognised as the wrong anime, or not at all, send its "
                                           "name with the right anime id and episode so that recognition can "
                                           "be improved. To see what Kestrel makes of a name, run: "
                                           "kestrel --match \"FILE NAME\""));
    // Plain text keeps the quoted command line shown exactly as written.
    help->setTextFormat(Qt::PlainText);
    help->setWordWrap(true);
    layout->addWidget(help);
    auto *form = new QFormLayout;
    FileName = new QLineEdit;
    AnimeID = new QLineEdit;
    Episode = new QLineEdit;
    form->addRow(QStringLiteral("Filename, -without- the extension:"), FileName);
    form->addRow(QStringLiteral("Anime ID:"), AnimeID);
    form->addRow(QStringLiteral("Episode"), Episode);
    layout->addLayout(form);
    SendButton = new QPushButton(QStringLiteral("Send"));
    layout->addWidget(SendButton);
    connect(SendButton, &QPushButton::clicked, this, guard("AnimeDBReport clicked", [this] { Send(); }));
    showMessage = [this](const QString &text) { QMessageBox::information(this, windowTitle(), text); };
    // Without a primary screen the dialog keeps its default place; adjustSize runs first so rect()
    // has the laid-out size used for centring.
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        adjustSize();
        move(screen->availableGeometry().center() - rect().center());
    }
}

void TAnimeDB::Send()
{
    // The three fields go out exactly as typed; they are not checked here.
    const QString message =
        SendWrongRecognitionReport(m_client, m_endpoints, FileName->text(), AnimeID->text(), Episode->text());
    // An empty reply, or a showMessage set to empty, shows nothing.
    if (!message.isEmpty() && showMessage)
        showMessage(message);
    // The fields are cleared after every send, whatever the reply was.
    FileName->clear();
    AnimeID->clear();
    Episode->clear();
}

} // namespace kestrel
