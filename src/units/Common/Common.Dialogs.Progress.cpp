#include "Common.Dialogs.Progress.h"

#include "LangChanger.Core.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

TProgressWindow::TProgressWindow(QWidget* parent, const QString& title, const QString& text,
                                 std::function<void()> onCancel, std::chrono::milliseconds showAfter)
    : QDialog(parent), FOnCancel(std::move(onCancel))
{
    setObjectName(QStringLiteral("ProgressWindow"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    FText = new QLabel(text, this);
    FText->setObjectName(QStringLiteral("lblProgress"));
    FText->setWordWrap(true);
    layout->addWidget(FText);
    FWaiting = new QLabel(
        TLangChanger::T(QStringLiteral("Waiting for another Korvane to finish writing the database...")), this);
    FWaiting->setObjectName(QStringLiteral("lblWaiting"));
    FWaiting->hide();
    layout->addWidget(FWaiting);
    FBar = new QProgressBar(this);
    FBar->setObjectName(QStringLiteral("pbProgress"));
    FBar->setRange(0, 0);
    FBar->setMinimumWidth(fontMetrics().averageCharWidth() * 56);
    layout->addWidget(FBar);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    QPushButton* cancel = buttons->button(QDialogButtonBox::Cancel);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    cancel->setText(TLangChanger::T(QStringLiteral("Cancel")));
    layout->addWidget(buttons);
    // The Cancel button, Esc and the close box all end in reject().
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(this, &QDialog::rejected, this,
            [this]
            {
                if (const std::function<void()> onCancel = std::exchange(FOnCancel, {}))
                {
                    FCancelling = true;
                    onCancel();
                    FCancelling = false;
                }
            });
    if (showAfter.count() <= 0)
        show();
    else
        QTimer::singleShot(showAfter, this,
                           [this]
                           {
                               if (FOnCancel)
                                   show();
                           });
}

void TProgressWindow::SetProgress(int64_t done, int64_t total)
{
    FWaiting->hide();
    if (total <= 0)
    {
        FBar->setRange(0, 0);
        return;
    }
    // The bar counts in thousandths, so sizes past its integer range show as well.
    FBar->setRange(0, 1000);
    FBar->setValue(int(std::clamp<int64_t>(done * 1000 / total, 0, 1000)));
}

void TProgressWindow::SetText(const QString& text)
{
    FText->setText(text);
}

void TProgressWindow::SetWaiting()
{
    FWaiting->show();
    FBar->setRange(0, 0);
}

void TProgressWindow::Finish()
{
    FOnCancel = {};
    hide();
    // Freed at once unless its own cancel is running: a window left to a later deletion can still become the
    // active window (an activation queued before it was hidden), and a dialog opened next would take it as its
    // owner and be freed with it.
    if (FCancelling)
        deleteLater();
    else
        delete this;
}

#include "moc_Common.Dialogs.Progress.cpp"
