/*
 * Renders a chart, through a callback that paints it, into an offscreen ARGB image and hands that
 * image to the clipboard or writes it as a PNG. ExportWithDialog asks for a file name and passes
 * it to ExportToFile, which renders for itself and throws a separate text for a bad size, a failed
 * allocation and a failed write. CopyToClipboard goes through Render and returns silently when
 * there is nothing to copy.
 */
#include "Graph.Exporter.h"

#include "Common.AtomicFile.h"
#include "Common.Exception.h"
#include "Common.FileDlgUtils.h"
#include "Common.Format.h"
#include "LangChanger.Core.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

namespace GraphExporter
{
QImage Render(int32_t width, int32_t height, const TGraphPaintCallback& paint)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    // A new QImage holds uninitialised pixels, so it is cleared first; whatever the callback
    // leaves unpainted stays transparent.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paint(painter, QRectF(0, 0, width, height));
    return image;
}
} // namespace GraphExporter

void TGraphExporter::CopyToClipboard(int32_t width, int32_t height, const TGraphPaintCallback& paint)
{
    if (width < 1 || height < 1)
        return;
    const QImage image = GraphExporter::Render(width, height, paint);
    if (!image.isNull())
        if (QClipboard* clipboard = QGuiApplication::clipboard())
            clipboard->setImage(image);
}

void TGraphExporter::ExportToFile(const QString& fileName, int32_t width, int32_t height,
                                  const TGraphPaintCallback& paint)
{
    if (width < 1 || height < 1)
        throw Exception(
            Format(TLangChanger::T(QStringLiteral("Couldn't export the chart: %dx%d is not a usable image size")),
                   {width, height}));
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // QImage shows a failed allocation by being null. At 4 bytes a pixel, 8000x5000 needs
    // 160,000,000 bytes.
    if (image.isNull())
        throw Exception(
            Format(TLangChanger::T(QStringLiteral("Couldn't export the chart: no memory for a %dx%d image")),
                   {width, height}));
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is read, because painting must be
        // finished before the device is saved.
        QPainter painter(&image);
        paint(painter, QRectF(0, 0, width, height));
    }
    if (image.isNull())
        throw Exception(TLangChanger::T(QStringLiteral("Couldn't export the chart: the image came out empty")));
    // Written beside the target and renamed over it when complete: a failed write leaves no partial
    // file and keeps an older one.
    try
    {
        TAtomicFile file(fileName);
        // PNG is lossless, so the 80 affects compression and not the pixels. FailWithDeviceError
        // has to leave by an exception, since Commit follows directly.
        if (!image.save(&file.Device(), "PNG", 80))
            file.FailWithDeviceError();
        file.Commit();
    }
    catch (const EFileWriteError& e)
    {
        // The reason in plain words ("The disk is full") follows the file's name.
        QString message = Format(TLangChanger::T(QStringLiteral("Couldn't save the image to %s")), {fileName});
        if (!e.Reason().isEmpty())
            message += QStringLiteral(": ") + e.Reason();
        throw Exception(message);
    }
}

QString TGraphExporter::ExportWithDialog(const QString& defaultName, int32_t width, int32_t height,
                                         const TGraphPaintCallback& paint)
{
    TFileDialog dialog;
    dialog.Kind = TFileDialogKind::fdkSave;
    dialog.Title = TLangChanger::T(QStringLiteral("Export to file"));
    dialog.Filter = TLangChanger::T(QStringLiteral("PNG file")) + QStringLiteral("|*.png");
    dialog.FileName = defaultName;
    dialog.DefaultExt = QStringLiteral("png");
    dialog.FilterIndex = 1;
    dialog.OverwritePrompt = true;
    if (!ExecuteFileDialog(dialog))
        return QString();
    ExportToFile(dialog.FileName, width, height, paint);
    // FileName went into the dialog as the suggestion and is read back as the chosen name.
    return dialog.FileName;
}
