#include "campaigns/ui/TfApercuRapport.h"

#include "core/BoiteMessage.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QPrinter>
#include <QStandardPaths>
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

namespace {
// Where the user last saved a report during this run; empty before the first.
QString& DernierDossier()
{
    static QString dossier;
    return dossier;
}
} // namespace

QString TfApercuRapport::DossierPropose()
{
    if (const QString& dernier = DernierDossier(); !dernier.isEmpty() && QFileInfo(dernier).isDir())
        return dernier;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

void TfApercuRapport::ExporterVers(ExportRapport::Format format)
{
    // Proposed with its extension: Qt's dialog takes what follows a name's last dot for one and
    // replaces it, so "1. Campaign overview" would be offered as "1.pdf". A bare name would open
    // the dialog in the current folder, the program's own.
    const QString chemin = DemanderChemin(
        format, QDir(DossierPropose()).filePath(ExportRapport::AvecExtension(windowTitle(), format)));
    if (chemin.isEmpty())
        return;
    if (QString erreur; !m_export.Exporter(format, chemin, &erreur))
        boiteMessage().erreur(erreur);
    else
        DernierDossier() = QFileInfo(chemin).absolutePath();
}

QString TfApercuRapport::DemanderChemin(ExportRapport::Format format, QString propose)
{
    for (;;) {
        QFileDialog dialogue(this, QStringLiteral("Export"), propose, ExportRapport::Filtre(format));
        dialogue.setObjectName(QStringLiteral("dlgExporterRapport"));
        // The replace question is asked below, about the name with its extension. The options come
        // first: Qt's own dialog is built when they are set, with an Open button until the mode is.
        dialogue.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
        dialogue.setAcceptMode(QFileDialog::AcceptSave);
        if (dialogue.exec() != QDialog::Accepted || dialogue.selectedFiles().isEmpty())
            return {};
        const QString chemin = ExportRapport::AvecExtension(dialogue.selectedFiles().constFirst(), format);
        if (!QFileInfo::exists(chemin) ||
            boiteMessage().confirmation(QStringLiteral("%1 already exists.\nDo you want to replace it?")
                                            .arg(QDir::toNativeSeparators(chemin)),
                                        BoiteMessage::Oui | BoiteMessage::Non, {},
                                        BoiteMessage::Non) == BoiteMessage::Oui)
            return chemin;
        propose = chemin;
    }
}
