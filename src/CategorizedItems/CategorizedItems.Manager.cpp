#include "CategorizedItems.Manager.h"

#include "Logging.Logger.h"
#include "SerializerFactory.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace CategorizedItems
{
QString LowerExtension(const QString& fileName)
{
    return SerializerRegistry::FileExtension(fileName);
}

void RaiseUnsupportedFormat(const QString& extension)
{
    throw Exception(
        Format(QStringLiteral("%s: %s"), {TLangChanger::T(QStringLiteral("Unsupported file format")), extension}));
}

void ShowImportSummary(const QString& text)
{
    ShowMessagePrompt(TMessageKind::mkInformation, QString(), text);
}

bool AskResetToDefaults()
{
    const QString text = TLangChanger::T(QStringLiteral(
        "Do you really want to reset all categories to defaults? This will remove all custom categories and items."));
    return ShowMessagePrompt(TMessageKind::mkWarning, QString(), text, pbYes | pbNo) == mrYes;
}

void ShowOperationFailed(const QString& caption, const std::exception& e)
{
    ShowMessagePrompt(TMessageKind::mkError, QString(), caption + QStringLiteral(": ") + ExceptionMessage(e));
}

QDialog* CreateImportProgress(const QString& title, std::function<void()> onCancel)
{
    auto* dialog = new QDialog(QApplication::activeWindow());
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setWindowTitle(title);
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(new QLabel(title, dialog));
    auto* bar = new QProgressBar(dialog);
    bar->setRange(0, 0); // busy until the first count arrives
    bar->setMinimumWidth(dialog->fontMetrics().averageCharWidth() * 48);
    layout->addWidget(bar);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, dialog);
    buttons->button(QDialogButtonBox::Cancel)->setText(TLangChanger::T(QStringLiteral("Cancel")));
    layout->addWidget(buttons);
    // The Cancel button, Esc and the close box all end in reject().
    QObject::connect(dialog, &QDialog::rejected, dialog, [onCancel = std::move(onCancel)] { onCancel(); });
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // Shown at once, even for a short import: while it is open nothing else can change the collection the
    // import will replace, nor use the database it writes.
    dialog->show();
    return dialog;
}

void SetImportProgress(QDialog* dialog, int done, int total)
{
    if (auto* bar = dialog ? dialog->findChild<QProgressBar*>() : nullptr)
    {
        bar->setRange(0, std::max(total, 1));
        bar->setValue(std::clamp(done, 0, std::max(total, 1)));
    }
}

void CloseImportProgress(QDialog* dialog)
{
    if (!dialog)
        return;
    // Closed by the program, not the user: no cancel.
    QObject::disconnect(dialog, &QDialog::rejected, nullptr, nullptr);
    dialog->hide();
    dialog->deleteLater();
}

void LogImportCancelled(const QString& fileName)
{
    LogInfo(QStringLiteral("CategorizedItems"), QStringLiteral("Import cancelled: %s"), {fileName});
}

void ShowExportCompleted()
{
    ShowMessagePrompt(TMessageKind::mkInformation, QString(),
                      TLangChanger::T(QStringLiteral("Export completed successfully")));
}
} // namespace CategorizedItems
