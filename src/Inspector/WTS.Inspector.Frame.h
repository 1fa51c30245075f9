// The content of the inspector dock for one live list: the hero card of the subject (the focused
// server, session or process, or the whole list when nothing is focused) and the two-column details
// tree of its model. The frame decides when to rebuild the tree, when only to repaint it and whether
// the card needs a repaint at all (by a signature of its texts); the model decides what the rows say.
#pragma once

#include "WTS.Inspector.Model.h"

#include <QAbstractItemModel>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QWidget>

#include <array>
#include <functional>

class QAction;
class QFontMetrics;
class QMenu;
class QTabWidget;
class QTreeView;
class TInspectorDetailsDelegate;
class TWTSInspectorAdvancedFrame;

// The sections and rows of an inspector model as a two-level item model (sections at the top).
class TInspectorDetailsModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    explicit TInspectorDetailsModel(const TInspectorModel* model, QObject* parent = nullptr);
    // The structure changed: every item is made anew.
    void Rebuild();
    // Only texts changed: the items stay, their texts are repainted.
    void TextsChanged();
    // These cells alone changed: only they are repainted (one cell at a time, so that the view
    // updates that cell's rectangle instead of its whole viewport).
    void CellsChanged(const QList<TInspectorChange>& changes);
    // The mark image of a verdict (none for unjudged and good ones).
    void SetMarkImages(const QImage& warning, const QImage& fatal);
    QImage MarkImage(TKPIVerdict verdict) const;
    const TInspectorRow* RowAt(const QModelIndex& index) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role) override;

private:
    const TInspectorModel* FModel;
    std::array<QString, 2> FHeader;
    QImage FWarningMark, FFatalMark;
};

class TWTSInspectorFrame : public QWidget
{
    Q_OBJECT
public:
    explicit TWTSInspectorFrame(QWidget* parent = nullptr);
    ~TWTSInspectorFrame() override;

    void SetOverviewSource(TWTSKPIScope scope, TInspectorFetchReadings fetch);
    // Shows another subject (null: the list overview); the same subject again does nothing.
    void SetSubject(TWTSEntity* entity);
    TWTSEntity* Subject() const { return FEntity; }
    // Brings the shown values up to date; repaints only what changed.
    void RefreshValues();
    void ThemeChanged();
    void LanguageChanged();
    void DirectoryOptionsChanged();

    const TInspectorModel& Model() const { return FModel; }
    TWTSInspectorAdvancedFrame* Advanced() const { return FAdvanced; }
    QTabWidget* Pages() const { return FPages; }
    QTreeView* DetailsTree() const { return FDetails; }
    QWidget* HeroBox() const { return FHeroBox; }
    // How often the card was asked to repaint and the tree rebuilt (tests of the refresh costs).
    int32_t HeroRepaints() const { return FHeroRepaints; }
    int32_t TreeRebuilds() const { return FTreeRebuilds; }
    // Paints the card into the painter (the paint box's paint event, and images of the card).
    void PaintHero(QPainter& painter, const QRectF& rect);

    // Raised after the subject was destroyed (the frame then shows the overview).
    std::function<void(TWTSInspectorFrame* sender)> OnSubjectGone;
    // Raised when a row with a chart metric is clicked.
    std::function<void(TWTSInspectorFrame* sender, TEntityType type, const QString& metric)> OnMetricPicked;
    // The shell's stored folding of the inspector's section groups.
    std::function<bool(TInspectorFoldKey key)> SectionFolded;
    std::function<void(TInspectorFoldKey key, bool folded)> FoldSection;
    // The directory page's "Preferences" button.
    void SetOnOpenSettings(std::function<void(QObject* sender)> handler);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void Localize();
    void UpdatePages();
    void ReleaseSubject();
    void SubjectDestroyed();
    void RebuildTree();
    void ApplyFolding();
    void Relayout();
    void FitValueColumn();
    void UpdateRowHeights();
    // The width a text needs in the tree's font to be drawn whole, remembered: refreshes measure the same texts
    // again and again.
    int TextWidth(const QFontMetrics& metrics, const QString& text);
    QString HeroSignature() const;
    void UpdateHero();
    void RepaintHero();
    void EnsureMarkImages();
    void DetailsClicked(const QModelIndex& index);
    void ShowDetailsMenu(const QPoint& pos);

    TWTSEntity* FEntity = nullptr; // not owned
    TInspectorModel FModel;
    QString FPlateSignature;
    bool FValueColumnPinned = false;
    bool FSizingValueColumn = false;
    bool FMarksMade = false;
    std::array<QImage, 2> FMarkImages; // warning, fatal
    QWidget* FHeroPanel = nullptr;
    QWidget* FHeroBox = nullptr;
    QTabWidget* FPages = nullptr;
    QWidget* FOverviewPage = nullptr;
    QWidget* FAdvancedPage = nullptr;
    TWTSInspectorAdvancedFrame* FAdvanced = nullptr;
    QWidget* FChosenPage = nullptr;
    QTreeView* FDetails = nullptr;
    const QWidget* FDetailsViewport = nullptr; // only compared, never called
    TInspectorDetailsModel* FDetailsModel = nullptr;
    TInspectorDetailsDelegate* FDelegate = nullptr;
    QMenu* FDetailsMenu = nullptr;
    QAction* miCopyValue = nullptr;
    QAction* miCopyNameValue = nullptr;
    QAction* miCopyAll = nullptr;
    int32_t FHeroRepaints = 0;
    int32_t FTreeRebuilds = 0;
    QHash<QString, int> FTextWidths;
    QFont FTextWidthsFont;
};
