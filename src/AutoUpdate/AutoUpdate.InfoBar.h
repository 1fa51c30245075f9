// The notice bar: a small strip at the right end of the main window's top row that announces an update
// found by a silent check, with the product and version as a link to the release page and the buttons
// "Update" and "Dismiss". It follows the window's right edge while visible.
#pragma once

#include <QFrame>
#include <QPointer>
#include <QString>

#include <functional>

class QLabel;
class QPushButton;

class TUpdateInfoBar : public QFrame
{
    Q_OBJECT

public:
    explicit TUpdateInfoBar(QWidget* form);

    void Show(const QString& version);
    void Hide() { hide(); }
    bool IsVisible() const { return isVisible(); }
    QString Version() const { return FVersion; }
    // Width of message, version and buttons with their gaps.
    int ContentWidth() const;
    // The vendor's release page of the announced version.
    QString ReleasePageUrl() const;

    std::function<void()> OnUpdateClick;
    std::function<void()> OnDismissClick;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* FindTopRow() const;
    void LayoutContent();
    void PlaceAtRightEdge();
    int Dip(int value) const;

    QPointer<QWidget> FParentForm;
    QLabel* FLabelMessage;
    QLabel* FLabelProductVersion;
    QPushButton* FBtnUpdate;
    QPushButton* FBtnDismiss;
    QString FVersion;
    int FContentWidth = 0;
};
