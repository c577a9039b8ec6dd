#pragma once

#include <QPageLayout>
#include <QString>
#include <QStringList>

class QPagedPaintDevice;
class QTextDocument;

// A prepared report on paper or in a file. Pages follow the template's page layout, each with the
// report's title and "Page n / m" at its foot.
class ExportRapport
{
public:
    enum class Format
    {
        Pdf,
        Html,
        Rtf,
        Odt,
    };

    ExportRapport(const QTextDocument& document, const QPageLayout& miseEnPage);

    // Lays the pages out on the device (a printer, a PDF writer) with the device's own layout.
    void Imprimer(QPagedPaintDevice& peripherique) const;
    // Writes the file atomically; false with the reason, naming the file, in *erreur.
    bool Exporter(Format format, const QString& chemin, QString* erreur) const;
    QByteArray Produire(Format format) const;

    // The file type offered in a save dialog, e.g. "PDF file (*.pdf)".
    static QString Filtre(Format format);
    // The path with the format's extension appended unless it already ends with one of them.
    static QString AvecExtension(const QString& chemin, Format format);

private:
    const QTextDocument& m_document;
    QPageLayout m_miseEnPage;
};
