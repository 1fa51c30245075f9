// An image list over an SVG icon collection: its own order of icon names, each looked up in the collection
// by name, so several lists can show one collection in different orders. Icons are drawn on demand at the
// usual sizes; the disabled look is the same drawing in grey levels.
#pragma once

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QStringList>

class TSVGIconImageCollection;

class TVirtualImageList : public QObject
{
    Q_OBJECT

public:
    explicit TVirtualImageList(QObject* parent = nullptr);
    ~TVirtualImageList() override;

    // Not owned; a collection freed meanwhile leaves every icon null.
    TSVGIconImageCollection* ImageCollection() const;
    void SetImageCollection(TSVGIconImageCollection* collection);

    // Appends an entry for the collection's icon of that name and returns its index.
    int Add(const QString& name);
    int Count() const { return int(FNames.size()); }
    // Empty when out of range.
    QString NameAt(int index) const { return FNames.value(index); }
    // -1 when no entry has the name (ASCII case ignored).
    int IndexOf(const QString& name) const;
    // A null icon for an index outside the list or a name the collection does not hold.
    QIcon Icon(int index) const;

private:
    QPointer<TSVGIconImageCollection> FImageCollection;
    QStringList FNames;
};
