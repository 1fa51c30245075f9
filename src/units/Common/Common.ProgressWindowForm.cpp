#include "Common.ProgressWindowForm.h"

#include "Common.ProgressWindow.h"
#include "LangChanger.Core.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace CommonProgressWindowForm
{
class TProgressWindowForm : public IProgressWindow
{
public:
    TProgressWindowForm(const QString& title, std::function<void()> onCancel)
        : FDialog(new QDialog(QApplication::activeWindow()))
    {
        FDialog->setWindowModality(Qt::ApplicationModal);
        FDialog->setWindowTitle(title);
        auto* layout = new QVBoxLayout(FDialog);
        layout->addWidget(new QLabel(title, FDialog));
        FWaiting = new QLabel(
            TLangChanger::T(QStringLiteral("Waiting for another Korvane to finish writing the database...")), FDialog);
        FWaiting->setObjectName(QStringLiteral("lblWaiting"));
        FWaiting->hide();
        layout->addWidget(FWaiting);
        FBar = new QProgressBar(FDialog);
        FBar->setRange(0, 0); // busy until the first count arrives
        FBar->setMinimumWidth(FDialog->fontMetrics().averageCharWidth() * 48);
        layout->addWidget(FBar);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, FDialog);
        buttons->button(QDialogButtonBox::Cancel)->setText(TLangChanger::T(QStringLiteral("Cancel")));
        layout->addWidget(buttons);
        // The Cancel button, Esc and the close box all end in reject().
        QObject::connect(FDialog, &QDialog::rejected, FDialog, [onCancel = std::move(onCancel)] { onCancel(); });
        QObject::connect(buttons, &QDialogButtonBox::rejected, FDialog, &QDialog::reject);
        FDialog->show();
    }

    ~TProgressWindowForm() override
    {
        if (!FDialog)
            return;
        // Closed by the program, not the user: no cancel.
        QObject::disconnect(FDialog, &QDialog::rejected, nullptr, nullptr);
        FDialog->hide();
        FDialog->deleteLater();
    }

    void SetProgress(int done, int total) override
    {
        if (!FDialog)
            return;
        FWaiting->hide();
        FBar->setRange(0, std::max(total, 1));
        FBar->setValue(std::clamp(done, 0, std::max(total, 1)));
    }

    void SetWaiting() override
    {
        if (!FDialog)
            return;
        FWaiting->show();
        FBar->setRange(0, 0);
    }

private:
    QPointer<QDialog> FDialog; // its owner window may free it first
    QLabel* FWaiting = nullptr;
    QProgressBar* FBar = nullptr;
};
} // namespace CommonProgressWindowForm

void InstallProgressWindowForm()
{
    SetProgressWindowFactory(
        [](const QString& title, std::function<void()> onCancel)
        { return std::make_unique<CommonProgressWindowForm::TProgressWindowForm>(title, std::move(onCancel)); });
}
