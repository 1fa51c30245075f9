// A named collection of SVG icons and the one SVG document type the program draws them with. A
// document can be tinted with one colour (the whole drawing, or only what uses the root's colour),
// drawn in grey levels and with an opacity; it is rendered at the target's device pixel ratio, so an
// icon stays sharp at every scale.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QIcon>
#include <QObject>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QPainter;

class ISVG
{
public:
    virtual ~ISVG() = default;

    // An invalid colour means no tint.
    QColor FixedColor;
    // Tint only what takes the root's colour ("currentColor"); other colours stay.
    bool ApplyFixedColorToRootOnly = false;
    bool GrayScale = false;
    double Opacity = 1.0;

    // Draws the document into the rectangle with its aspect ratio kept.
    virtual void PaintTo(QPainter& painter, const QRectF& rect) const = 0;
};

class TSVG : public ISVG
{
public:
    // Throws EArgumentException when the text is not a drawable SVG document.
    explicit TSVG(const QByteArray& source);
    void PaintTo(QPainter& painter, const QRectF& rect) const override;

private:
    QByteArray FSource;
    QByteArray FRootColorSource; // the source with "%1" as the root's colour
};

struct TSVGIconItem
{
    QString IconName;
    std::shared_ptr<ISVG> SVG; // may be absent
};

class TSVGIconImageCollection : public QObject
{
    Q_OBJECT

public:
    explicit TSVGIconImageCollection(QObject* parent = nullptr);
    ~TSVGIconImageCollection() override;

    int Count() const { return int(FItems.size()); }
    const TSVGIconItem& Item(int index) const { return FItems.at(size_t(index)); }
    // -1 when no icon has the name (ASCII case ignored).
    int IndexOf(const QString& name) const;
    // Empty when out of range.
    QString NameAt(int index) const;

    // Adds an icon; an empty source adds an entry without a document. Returns its index.
    int Add(const QString& name, const QByteArray& svgSource);
    void Delete(int index);
    void Clear();
    // Several changes announce one change at the end.
    void BeginUpdate();
    void EndUpdate();
    bool IsLoading() const { return FUpdateCount > 0; }

    // The colour and opacity the collection's own icons (Icon) are drawn with; invalid = untinted.
    QColor FixedColor() const { return FFixedColor; }
    void SetFixedColor(const QColor& color);
    uint8_t Opacity() const { return FOpacity; }
    void SetOpacity(uint8_t opacity);

    // The named icon for menus, buttons and list cells, drawn at the usual sizes with the collection's
    // opacity and its colour on what uses the root's colour ("currentColor"; other colours stay), for
    // every screen scale. A null icon for an unknown name. Kept until the collection changes. Main thread.
    QIcon Icon(const QString& name) const;

    // One listener, taken over by whoever shows the collection (the rail).
    std::function<void()> OnChange;

private:
    void Changed();

    std::vector<TSVGIconItem> FItems;
    mutable QHash<QString, QIcon> FIconCache; // by name as asked for
    QColor FFixedColor;
    uint8_t FOpacity = 255;
    int FUpdateCount = 0;
    bool FChangedInUpdate = false;
};

// Renders one document into a transparent image of size x dpr device pixels (device pixel ratio set).
QImage RenderSvgImage(const ISVG& svg, int size, qreal devicePixelRatio);
