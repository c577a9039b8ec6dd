#include "campaigns/ui/TfApercuRapport.h"

#include "core/BoiteMessage.h"

#include <QFileDialog>
#include <QMenu>
#include <QPrinter>
#include <QTextDocument>
#include <QToolBar>
#include <QToolButton>

TfApercuRapport::TfApercuRapport(const QTextDocument& document, const QPageLayout& miseEnPage,
                                 QWidget* parent)
    : QPrintPreviewDialog(parent), m_export(document, miseEnPage)
{
    setObjectName(QStringLiteral("fApercuRapport"));
    setWindowTitle(document.metaInformation(QTextDocument::DocumentTitle));
    printer()->setPageLayout(miseEnPage);
    connect(this, &QPrintPreviewDialog::paintRequested, this,
            [this](QPrinter* imprimante) { m_export.Imprimer(*imprimante); });
    AjouterExports();
    resize(900, 760);
}

TfApercuRapport::~TfApercuRapport() = default;

void TfApercuRapport::AjouterExports()
{
    auto* barre = findChild<QToolBar*>();
    if (!barre)
        return;
    auto* menu = new QMenu(this);
    const std::pair<const char*, ExportRapport::Format> formats[] = {
        {"PDF file", ExportRapport::Format::Pdf},
        {"HTML file", ExportRapport::Format::Html},
        {"RTF file", ExportRapport::Format::Rtf},
        {"ODT file", ExportRapport::Format::Odt}};
    for (const auto& [texte, format] : formats)
        menu->addAction(QLatin1String(texte), this, [this, f = format] { ExporterVers(f); });
    auto* bouton = new QToolButton(barre);
    bouton->setObjectName(QStringLiteral("bpExporterRapport"));
    bouton->setText(QStringLiteral("Export"));
    bouton->setToolTip(QStringLiteral("Export"));
    bouton->setMenu(menu);
    bouton->setPopupMode(QToolButton::InstantPopup);
    barre->addSeparator();
    barre->addWidget(bouton);
}

void TfApercuRapport::ExporterVers(ExportRapport::Format format)
{
    static const QHash<ExportRapport::Format, QString> filtres{
        {ExportRapport::Format::Pdf, QStringLiteral("PDF file (*.pdf)")},
        {ExportRapport::Format::Html, QStringLiteral("HTML file (*.html *.htm)")},
        {ExportRapport::Format::Rtf, QStringLiteral("RTF file (*.rtf)")},
        {ExportRapport::Format::Odt, QStringLiteral("ODT file (*.odt)")}};
    const QString chemin =
        QFileDialog::getSaveFileName(this, QStringLiteral("Export"), windowTitle(), filtres.value(format));
    if (chemin.isEmpty())
        return;
    if (QString erreur; !m_export.Exporter(format, chemin, &erreur))
        boiteMessage().erreur(erreur);
}
