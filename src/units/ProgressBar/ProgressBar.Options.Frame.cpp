/*
 * Builds the page that edits the percent bar options and previews each edit live. A change in one
 * of the controls ends in OnOptionChanged, which collects the control values into a temporary
 * options record and gives it to the shared renderer, so the drop-down previews and the lists
 * repaint with it. The manager's own options stay as they were, which is what lets RestoreRenderer
 * undo a preview. LoadFromOptions fills the controls with FLoading set, so that filling them does
 * not count as an edit.
 */
#include "ProgressBar.Options.Frame.h"

#include "LangChanger.Core.h"
#include "ProgressBar.Manager.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSlider>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace ProgressBarOptionsFrame
{
// The text goes through fromLatin1, so captions passed here must stay within Latin-1.
QString t(const char* text)
{
    return TLangChanger::T(QString::fromLatin1(text));
}

// Draws each style's caption with a preview bar at 65 % (inverted: coloured as 35 %).
class TBarStyleDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The row number is taken as the style value, so the combo box has to list the styles in enum
    // order. With a caption width of 60, a percent width of 50 and a row 320 wide starting at 0,
    // the percent text begins at 72 and a separate bar runs from 126 to 315.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const int style = index.row();
        if (style < 0 || style >= CellBarStyleCount)
            return;
        const QRect rect = option.rect;
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette& palette = option.palette;
        painter->save();
        painter->fillRect(rect, palette.color(selected ? QPalette::Highlight : QPalette::Base));
        painter->setPen(palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        const QFontMetrics metrics(option.font);
        // One caption, "Segmented" as translated, sets the column width for all rows, so percent
        // texts and bars line up.
        const int w1 = metrics.horizontalAdvance(CellBarStyleName(TCellBarStyle::cbsSegmented));
        const int w2 = metrics.horizontalAdvance(QStringLiteral(" 000.00%"));
        const QRect caption(rect.left() + 4, rect.top(), w1 + 4, rect.height());
        painter->drawText(caption, Qt::AlignLeft | Qt::AlignVCenter, CellBarStyleName(TCellBarStyle(style)));
        const auto barStyle = TCellBarStyle(style);
        // The previews use the shared renderer, so they follow the colour and rounding options
        // being edited.
        const TCellBarRenderer& renderer = ProgressBarManagerInstance().Renderer();
        const int ppi = option.widget ? option.widget->logicalDpiX() : 96;
        const QRect text(rect.left() + w1 + 12, rect.top(), w2, rect.height());
        if (barStyle == TCellBarStyle::cbsNone)
        {
        }
        else if (barStyle == TCellBarStyle::cbsFlat || barStyle == TCellBarStyle::cbsHeatMap ||
                 barStyle == TCellBarStyle::cbsFilled)
        {
            // These styles lie behind the text: the bar takes the rest of the row and is drawn
            // first, otherwise it would cover the percent text.
            renderer.DrawPreview(*painter, QRect(QPoint(rect.left() + w1 + 8, rect.top()), rect.bottomRight()), 65, ppi,
                                 barStyle, true);
            painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("65.0%"));
        }
        else
        {
            painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("65.0%"));
            // The other styles get a bar of their own to the right of the text; a strip of 20
            // pixels or less is left empty.
            const QRect bar(QPoint(rect.left() + w1 + w2 + 16, rect.top()), QPoint(rect.right() - 4, rect.bottom()));
            if (bar.width() > 20)
                renderer.DrawPreview(*painter, bar, 65, ppi, barStyle, true);
        }
        painter->restore();
    }
    // The extra 8 pixels leave room for the bar: the classic style gives up 3 pixels above and
    // below at 96 ppi and draws nothing once fewer than 4 remain.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(std::max(size.height(), QFontMetrics(option.font).height() + 8));
        return size;
    }
};
} // namespace ProgressBarOptionsFrame

using namespace ProgressBarOptionsFrame;

TProgressBarOptionsFrame::TProgressBarOptionsFrame(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ProgressBarOptionsFrame"));
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(t("Progress bar"), this);
    group->setObjectName(QStringLiteral("grpProgressBar"));
    auto* form = new QFormLayout(group);
    cbBarStyle = new QComboBox(group);
    cbBarStyle->setObjectName(QStringLiteral("cbBarStyle"));
    cbBarStyle->setItemDelegate(new TBarStyleDelegate(cbBarStyle));
    cbBarStyle->setMinimumWidth(320);
    auto* styleLabel = new QLabel(t("Style"), group);
    styleLabel->setObjectName(QStringLiteral("lblBarStyle"));
    form->addRow(styleLabel, cbBarStyle);
    chkBarColored = new QCheckBox(t("Color-coded by value"), group);
    chkBarColored->setObjectName(QStringLiteral("chkBarColored"));
    chkBarRounded = new QCheckBox(t("Rounded corners"), group);
    chkBarRounded->setObjectName(QStringLiteral("chkBarRounded"));
    form->addRow(chkBarColored);
    form->addRow(chkBarRounded);
    auto* opacityRow = new QHBoxLayout;
    tbBarOpacity = new QSlider(Qt::Horizontal, group);
    tbBarOpacity->setObjectName(QStringLiteral("tbBarOpacity"));
    // The same limits as the clamp in TProgressBarOptions::LoadFromStorage; change both together.
    tbBarOpacity->setRange(20, 100);
    tbBarOpacity->setPageStep(10);
    tbBarOpacity->setTickPosition(QSlider::NoTicks);
    tbBarOpacity->setValue(100);
    lblBarOpacityValue = new QLabel(QStringLiteral("100%"), group);
    lblBarOpacityValue->setObjectName(QStringLiteral("lblBarOpacityValue"));
    lblBarOpacityValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Sized for the widest value, so the slider does not change its length while the number goes
    // from 99% to 100%.
    lblBarOpacityValue->setMinimumWidth(QFontMetrics(font()).horizontalAdvance(QStringLiteral("100%")) + 4);
    opacityRow->addWidget(tbBarOpacity, 1);
    opacityRow->addWidget(lblBarOpacityValue);
    auto* opacityLabel = new QLabel(t("Opacity"), group);
    opacityLabel->setObjectName(QStringLiteral("lblBarOpacity"));
    form->addRow(opacityLabel, opacityRow);
    layout->addWidget(group);
    layout->addStretch(1);

    // Connected last, so the initial values set above do not reach OnOptionChanged while the
    // controls are still being built.
    connect(cbBarStyle, &QComboBox::currentIndexChanged, this, [this] { OnOptionChanged(); });
    connect(chkBarColored, &QCheckBox::toggled, this, [this] { OnOptionChanged(); });
    connect(chkBarRounded, &QCheckBox::toggled, this, [this] { OnOptionChanged(); });
    connect(tbBarOpacity, &QSlider::valueChanged, this,
            [this](int value)
            {
                lblBarOpacityValue->setText(QString::number(value) + QLatin1Char('%'));
                OnOptionChanged();
            });
}

void TProgressBarOptionsFrame::LoadFromOptions(const TProgressBarOptions& options)
{
    // Clearing and refilling the combo box moves its current index (to -1, then to 0 with the
    // first item), and each move emits a signal. Without the flag, half-loaded values would be
    // sent to the renderer as a preview.
    FLoading = true;
    cbBarStyle->clear();
    for (int i = 0; i < CellBarStyleCount; ++i)
        cbBarStyle->addItem(CellBarStyleName(TCellBarStyle(i)));
    cbBarStyle->setCurrentIndex(int(options.Style));
    chkBarColored->setChecked(options.Colored);
    chkBarRounded->setChecked(options.Rounded);
    tbBarOpacity->setValue(options.Opacity);
    // Set here as well because the slider emits valueChanged only when its value really changes.
    lblBarOpacityValue->setText(QString::number(options.Opacity) + QLatin1Char('%'));
    FLoading = false;
}

void TProgressBarOptionsFrame::SaveToOptions(TProgressBarOptions& options) const
{
    // An empty combo box has index -1; the style already in the options is then kept instead of
    // casting -1 to the enum.
    if (cbBarStyle->currentIndex() >= 0)
        options.Style = TCellBarStyle(cbBarStyle->currentIndex());
    options.Colored = chkBarColored->isChecked();
    options.Rounded = chkBarRounded->isChecked();
    options.Opacity = tbBarOpacity->value();
}

void TProgressBarOptionsFrame::OnOptionChanged()
{
    // The slider's handler still updates its label during loading; only the preview is held back.
    if (FLoading)
        return;
    TProgressBarOptions preview;
    SaveToOptions(preview);
    ProgressBarManagerInstance().Renderer().ApplyOptions(preview);
    cbBarStyle->update();
    // The open drop-down list paints on its viewport, a separate widget, so updating the combo box
    // alone would leave the old previews there.
    if (cbBarStyle->view())
        cbBarStyle->view()->viewport()->update();
    // The lists show the new bars on their next repaint.
    for (QWidget* widget : QApplication::topLevelWidgets())
        widget->update();
}

// Static, so it needs no frame; the repaint is needed because changing the renderer does not
// redraw anything by itself.
void TProgressBarOptionsFrame::RestoreRenderer()
{
    ProgressBarManagerInstance().RestoreRenderer();
    for (QWidget* widget : QApplication::topLevelWidgets())
        widget->update();
}
