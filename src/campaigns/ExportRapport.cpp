/*
 * Turns a laid-out report into printed pages, or into the bytes of a PDF, HTML, RTF or ODT file.
 * Exporter asks Produire for the whole content in memory before it touches the disk, and the PDF
 * branch paints through Imprimer, the same path that serves any paged device. When the write
 * fails, RaisonEcriture looks for a cause that can be told to the user. Filtre and AvecExtension
 * both draw on Extensions, so a save dialog and the final file name agree.
 */
#include "campaigns/ExportRapport.h"

#include "campaigns/EcrivainRtf.h"
#include "core/FileFct.h"
#include "core/RaisonEnMots.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFileInfo>
#include <QHash>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>
#include <QTextDocumentWriter>

#include <memory>

#include <cerrno>
#include <cstring>

#include <sys/resource.h>
#include <sys/statvfs.h>

// The document is held by reference and must outlive this object; the page layout is a copy.
ExportRapport::ExportRapport(const QTextDocument& document, const QPageLayout& miseEnPage)
    : m_document(document), m_miseEnPage(miseEnPage)
{
}

void ExportRapport::Imprimer(QPagedPaintDevice& peripherique) const
{
    // A copy is laid out for the device, so that the preview's own layout is left alone.
    const std::unique_ptr<QTextDocument> copie(m_document.clone());
    // Set before any measuring: the layout then sizes its fonts for the device's resolution, not
    // the screen's.
    copie->documentLayout()->setPaintDevice(&peripherique);
    // The device's page layout already leaves the margins; the document's own would be added to
    // them.
    copie->setDocumentMargin(0);
    QPainter peintre(&peripherique);
    QFont pied = copie->defaultFont();
    pied.setPointSizeF(8);
    const QFontMetricsF mesures(pied, &peripherique);
    // Two footer lines are kept free under the body, and the text takes the middle of them. With a
    // line height of 40, 80 is reserved and the footer runs from 20 to 60 below the body.
    const qreal hauteurPied = mesures.height() * 2;
    const QSizeF page(peripherique.width(), peripherique.height() - hauteurPied);
    // The page size is what splits the copy into pages, so pageCount is read only after it.
    copie->setPageSize(page);
    const int pages = copie->pageCount();
    const QString titre = m_document.metaInformation(QTextDocument::DocumentTitle);
    for (int i = 0; i < pages; ++i) {
        // The painter starts on a first page that is already open; asking for one at i = 0 would
        // leave a blank sheet.
        if (i > 0)
            peripherique.newPage();
        peintre.save();
        // The layout is one tall strip of pages. With a page height of 3000, page index 2 moves it
        // up by 6000 and the clip spans 6000 to 9000, in document coordinates because the shift is
        // applied first. The restore below brings back page coordinates for the footer.
        peintre.translate(0, -i * page.height());
        QAbstractTextDocumentLayout::PaintContext contexte;
        contexte.clip = QRectF(0, i * page.height(), page.width(), page.height());
        peintre.setClipRect(contexte.clip);
        copie->documentLayout()->draw(&peintre, contexte);
        peintre.restore();
        peintre.setFont(pied);
        const QRectF zonePied(0, page.height() + mesures.height() * 0.5, page.width(), mesures.height());
        peintre.drawText(zonePied, Qt::AlignLeft, titre);
        peintre.drawText(zonePied, Qt::AlignRight, QStringLiteral("Page %1 / %2").arg(i + 1).arg(pages));
    }
}

// An empty result means that nothing was produced; Exporter reports it as a failure.
QByteArray ExportRapport::Produire(Format format) const
{
    QByteArray octets;
    switch (format) {
    case Format::Pdf: {
        QBuffer tampon(&octets);
        tampon.open(QIODevice::WriteOnly);
        QPdfWriter pdf(&tampon);
        pdf.setPageLayout(m_miseEnPage);
        // Must precede Imprimer, which takes its page size and font measures from the device in
        // dots.
        pdf.setResolution(300);
        pdf.setTitle(m_document.metaInformation(QTextDocument::DocumentTitle));
        pdf.setCreator(QStringLiteral("email"));
        // The painter inside Imprimer ends on return, which completes the PDF in the buffer before
        // the bytes are handed back.
        Imprimer(pdf);
        break;
    }
    case Format::Html:
        octets = m_document.toHtml().toUtf8();
        break;
    case Format::Rtf:
        octets = EcrivainRtf(m_miseEnPage).Ecrire(m_document);
        break;
    case Format::Odt: {
        QBuffer tampon(&octets);
        tampon.open(QIODevice::WriteOnly);
        QTextDocumentWriter(&tampon, "odf").write(&m_document);
        break;
    }
    }
    return octets;
}

namespace {

// The system's reason when the write gave none in words ("Unknown error"): a file larger than this
// session may write, or a disk without room for it; the text as it stands otherwise.
QString RaisonEcriture(const QString& chemin, qint64 taille, const QString& raison)
{
    // A code found in the text means that it already tells the cause, so it is kept as it stands.
    if (CodeErreurDansTexte(raison) != 0)
        return raison;
    // The size is compared with the soft limit, and a file of exactly that size still fits. With a
    // limit of 1000 bytes, 1001 gives the "too large" text.
    rlimit limite{};
    if (::getrlimit(RLIMIT_FSIZE, &limite) == 0 && limite.rlim_cur != RLIM_INFINITY &&
        static_cast<rlim_t>(taille) > limite.rlim_cur)
        return QString::fromLocal8Bit(std::strerror(EFBIG));
    struct statvfs etat
    {
    };
    // The folder is queried, since the file itself may not exist after a failed write. The product
    // is computed in 64 bits: 10 free blocks of 4096 make 40960 bytes, too few for a report of
    // 50000.
    if (::statvfs(QFile::encodeName(QFileInfo(chemin).absolutePath()).constData(), &etat) == 0 &&
        static_cast<unsigned long long>(etat.f_bavail) * etat.f_frsize <
            static_cast<unsigned long long>(taille))
        return QString::fromLocal8Bit(std::strerror(ENOSPC));
    return raison;
}

} // namespace

bool ExportRapport::Exporter(Format format, const QString& chemin, QString* erreur) const
{
    const QByteArray octets = Produire(format);
    QString raison;
    // The emptiness test comes first, so a format that yields nothing never replaces an existing
    // file with an empty one.
    if (octets.isEmpty() || !EcrireFichierBrut(chemin, octets, &raison)) {
        if (erreur)
            *erreur = MessageEcritureFichier(QStringLiteral("The report"), chemin,
                                             octets.isEmpty()
                                                 ? QStringLiteral("nothing could be produced in this format")
                                                 : RaisonEcriture(chemin, octets.size(), raison));
        return false;
    }
    return true;
}

namespace {

// The extensions of a format's files, the one given to a new name first.
QStringList Extensions(ExportRapport::Format format)
{
    switch (format) {
    case ExportRapport::Format::Pdf:
        return {QStringLiteral(".pdf")};
    case ExportRapport::Format::Html:
        return {QStringLiteral(".html"), QStringLiteral(".htm")};
    case ExportRapport::Format::Rtf:
        return {QStringLiteral(".rtf")};
    case ExportRapport::Format::Odt:
        return {QStringLiteral(".odt")};
    }
    // Reached only by a value outside the enum; AvecExtension takes the first item and so needs a
    // list that is not empty.
    return {};
}

} // namespace

// Html, for instance, gives "HTML file (*.html *.htm)".
QString ExportRapport::Filtre(Format format)
{
    static const QHash<Format, const char*> types{{Format::Pdf, "PDF file"},
                                                  {Format::Html, "HTML file"},
                                                  {Format::Rtf, "RTF file"},
                                                  {Format::Odt, "ODT file"}};
    QStringList motifs;
    for (const QString& extension : Extensions(format))
        motifs << QLatin1Char('*') + extension;
    return QStringLiteral("%1 (%2)").arg(QLatin1String(types.value(format)), motifs.join(QLatin1Char(' ')));
}

// Case is ignored and any extension of the format counts: for Html, "bilan.HTM" stays as it is,
// while "bilan.pdf" becomes "bilan.pdf.html".
QString ExportRapport::AvecExtension(const QString& chemin, Format format)
{
    const QStringList extensions = Extensions(format);
    for (const QString& extension : extensions)
        if (chemin.endsWith(extension, Qt::CaseInsensitive))
            return chemin;
    return chemin + extensions.constFirst();
}
