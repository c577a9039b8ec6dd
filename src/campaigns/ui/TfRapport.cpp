/*
 * Offers the report templates of one folder and previews the chosen one on the campaign the
 * history is currently on. FormShow sets the folder and fills the list; OK goes through
 * AfficherRapport, which checks that there is something to report, packs the row and the detail
 * query into a request and starts a background preparation. Its answer comes back to
 * RapportPrepare, which shows the preview or the error and closes the chooser. While m_preparation
 * is set, OK and the list are disabled and the busy cursor is held; ArreterPreparation undoes that
 * state on every way out. The designer takes the same chosen path but leaves the chooser open.
 */
#include "campaigns/ui/TfRapport.h"
#include "shell/ApplicationEmail.h"

#include "campaigns/FonctionsRapport.h"
#include "campaigns/PreparationRapport.h"
#include "campaigns/ui/TfApercuRapport.h"
#include "campaigns/ui/TfDetailSuivi.h"
#include "campaigns/ui/TfEditionRapport.h"
#include "core/BoiteMessage.h"
#include "database/SGBD.h"
#include "database/TdmProg.h"
#include "database/dataset/ChampDonnees.h"
#include "shell/BpRollover.h"
#include "shell/CurseurOccupe.h"
#include "shell/EmplacementImage.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

const QString CommutateurEdition = QStringLiteral(" -r");

// Restores the current directory of before, whatever the report or the designer did with it.
class RepertoireCourant
{
public:
    RepertoireCourant() : m_avant(QDir::currentPath()) {}
    ~RepertoireCourant() { QDir::setCurrent(m_avant); }

private:
    QString m_avant;
};

int Entier(const DataSet& historique, const char* champ)
{
    return static_cast<int>(historique.FieldByName(QLatin1String(champ)).AsInteger());
}

// Copies the current row by field name, so the request carries its own values and does not depend
// on where the history stands later. Should two fields share a name, the later one replaces the
// earlier.
QVariantMap LigneCourante(const DataSet& historique)
{
    QVariantMap valeurs;
    for (int i = 0; i < historique.FieldCount(); ++i)
        valeurs.insert(historique.Field(i).Name(), historique.Field(i).Value());
    return valeurs;
}

} // namespace

// The first argument is the program itself, so it is dropped before the switch is looked for.
TfRapport::TfRapport(QWidget* parent)
    : DialogueOkAnnuler(parent), Arguments(QCoreApplication::arguments().mid(1))
{
    setObjectName(QStringLiteral("fRapport"));
    // A caption but no border icons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    cbSelectRapport = new QComboBox;
    cbSelectRapport->setObjectName(QStringLiteral("cbSelectRapport"));
    cbSelectRapport->setMinimumWidth(280);
    bpOK = new EmplacementImage;
    bpOK->setObjectName(QStringLiteral("bpOK"));
    bpCancel = new EmplacementImage;
    bpCancel->setObjectName(QStringLiteral("bpCancel"));
    bpEditRapport = new QPushButton(QStringLiteral("Edit rapport"));
    bpEditRapport->setObjectName(QStringLiteral("bpEditRapport"));
    // Hidden without " -r": never the button Enter presses (Enter is OK).
    bpEditRapport->setAutoDefault(false);
    auto* boutons = new QHBoxLayout;
    boutons->addWidget(bpEditRapport);
    boutons->addStretch();
    boutons->addWidget(bpOK);
    boutons->addWidget(bpCancel);
    auto* principal = new QVBoxLayout(this);
    principal->addWidget(cbSelectRapport);
    principal->addLayout(boutons);
    SuivreClavier(cbSelectRapport);
    ConnecterGarde(bpOK, &EmplacementImage::clic, this, &TfRapport::bpOKClick);
    ConnecterGarde(bpCancel, &EmplacementImage::clic, this, &TfRapport::reject);
    ConnecterGarde(bpEditRapport, &QPushButton::clicked, this, &TfRapport::bpEditRapportClick);
}

TfRapport::~TfRapport()
{
    // The child widgets still exist here: the base destructor deletes them afterwards, and
    // ArreterPreparation touches bpOK and the list.
    ArreterPreparation();
}

// Serves the destructor, a cancel and a finished preparation alike. With no preparation under way
// it only gives back the cursor and the two widgets, so calling it twice does no harm.
void TfRapport::ArreterPreparation()
{
    // The preparation ends on its own thread and frees itself; its answer no longer comes here.
    if (m_preparation) {
        // Disconnected before the stop, so that a Terminee emitted because of the stop cannot open
        // a preview or accept a dialog being closed.
        disconnect(m_preparation, nullptr, this, nullptr);
        m_preparation->Arreter();
        m_preparation.clear();
    }
    m_curseur.reset();
    bpOK->setEnabled(true);
    cbSelectRapport->setEnabled(true);
}

// Escape ends in reject() as the cancel button does, so stopping the preparation here covers both.
void TfRapport::reject()
{
    ArreterPreparation();
    DialogueOkAnnuler::reject();
}

// The folder lies beside the program's own: a program in /opt/app/bin/ reads /opt/app/reports/.
// The final slash matters, since ObtenirCheminRapport appends the file name directly.
QString TfRapport::CheminDossierRapports()
{
    QDir programme(dmProg ? dmProg->DossierProgramme() : QCoreApplication::applicationDirPath());
    programme.cdUp();
    return programme.filePath(QStringLiteral("reports")) + u'/';
}

void TfRapport::FormShow()
{
    m_boutons.clear();
    m_boutons.push_back(
        std::make_unique<BpRollover>(bpOK, QStringLiteral("Btn_OK_off"), QStringLiteral("Btn_OK_on")));
    m_boutons.push_back(std::make_unique<BpRollover>(bpCancel, QStringLiteral("Btn_cancel_off"),
                                                     QStringLiteral("Btn_cancel_on")));
    // Set before RemplirListeRapports, which lists this folder.
    DossierRapports = CheminDossierRapports();
    // The arguments are joined behind a leading space so that the switch is also found when it
    // comes first: the single argument "-r" gives " -r".
    bpEditRapport->setVisible((u' ' + Arguments.join(u' ')).contains(CommutateurEdition));
    setWindowTitle(QStringLiteral("Edit report"));
    if (parentWidget())
        move(parentWidget()->window()->geometry().center() - rect().center());
    RemplirListeRapports();
}

void TfRapport::FormHide()
{
    m_boutons.clear();
}

// Adds the names to the list without clearing it, and tells whether there was one. Only the prefix
// "en_" is matched by case; the extension may be in either.
bool TfRapport::ListerRapports(QComboBox& liste) const
{
    // The file system tells case apart: each name is kept as it is, so that the path built from
    // it is the file's own.
    QStringList noms;
    const QStringList fichiers =
        QDir(DossierRapports)
            .entryList({QStringLiteral("*.fr3")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    // The name shown loses the 3 characters of "en_" and the 4 of ".fr3": "en_Clicks.fr3" has 13
    // characters, so 6 are taken from position 3, giving "Clicks".
    for (const QString& fichier : fichiers)
        if (fichier.startsWith(QLatin1String("en_")) &&
            fichier.contains(QLatin1String(".fr3"), Qt::CaseInsensitive))
            noms << fichier.mid(3, fichier.size() - 7);
    // This sort tells case apart and replaces the folder's case-blind order: "Zones" comes before
    // "clicks".
    noms.sort();
    liste.addItems(noms);
    return !noms.isEmpty();
}

void TfRapport::RemplirListeRapports()
{
    // An empty folder leaves the list without a current entry, which ObtenirCheminRapport answers
    // with false.
    cbSelectRapport->clear();
    if (ListerRapports(*cbSelectRapport) && cbSelectRapport->currentIndex() < 0)
        cbSelectRapport->setCurrentIndex(0);
}

// Finds the file behind the name shown by searching the folder again; chemin is left untouched
// when the answer is false.
bool TfRapport::ObtenirCheminRapport(QString& chemin) const
{
    if (cbSelectRapport->currentIndex() < 0)
        return false;
    const QString nom = cbSelectRapport->currentText();
    // The extension is the file's own, whatever its case.
    const QStringList fichiers =
        QDir(DossierRapports).entryList({QStringLiteral("en_") + nom + QStringLiteral(".*")}, QDir::Files);
    // The pattern also lets longer names through, so the length decides: for "Clicks" it must be 6
    // + 7 = 13, which refuses "en_Clicks.old.fr3" with its 17 characters.
    for (const QString& fichier : fichiers)
        if (fichier.size() == nom.size() + 7 &&
            fichier.endsWith(QLatin1String(".fr3"), Qt::CaseInsensitive)) {
            chemin = DossierRapports + fichier;
            return true;
        }
    return false;
}

QString TfRapport::ConvertirUtf7(const QString& chaine)
{
    return FonctionsRapport::ConvertirUtf7(chaine);
}

QVariant TfRapport::reportUserFunction(const QString& nom, const QVariantList& arguments) const
{
    return FonctionsRapport::Appeler(*sgbd, nom, arguments);
}

void TfRapport::bpOKClick()
{
    // A second OK during a preparation would start another and lose track of the first.
    if (EnPreparation())
        return;
    // With nothing to prepare the chooser closes at once; otherwise it stays open until
    // RapportPrepare accepts it.
    if (!AfficherRapport())
        accept();
}

bool TfRapport::AfficherRapport()
{
    DataSet& historique = dmProg->tEntSuiviEnvoye;
    // The fields read below need a current row, so a closed, empty or exhausted history ends here
    // without a message.
    if (!historique.Active() || historique.IsEmpty() || historique.Eof())
        return false;
    QString chemin;
    if (!ObtenirCheminRapport(chemin))
        return false;
    // The templates numbered 3 need at least one error, invalid address or unsubscription: counts
    // of 0, 2 and 0 add up to 2 and go on, three zeros stop with the message.
    if (chemin.contains(QLatin1String("en_3. ")) && Entier(historique, "Nb Err") +
                                                            Entier(historique, "Nb Email Invalid") +
                                                            Entier(historique, "Nb Desabonnement") ==
                                                        0) {
        boiteMessage().information(QStringLiteral("No error or unsubscription on this campaign"));
        return false;
    }
    if (chemin.contains(QLatin1String("en_2. ")) && Entier(historique, "NbLiensClic") == 0) {
        boiteMessage().information(QStringLiteral("No link visited for this campaign"));
        return false;
    }
    const int indiceSuivi = Entier(historique, "Indice Suivi");
    const QString table = TdmProg::ObtenirNomTableDetStat(indiceSuivi);
    // A campaign that has a detail table of its own is read from it whole; otherwise its rows are
    // picked from the shared Det_Suivis by their tracking index.
    const QString detail =
        sgbd->VerifierExistenceTable(table)
            ? QStringLiteral("select * from %1 ").arg(table)
            : QStringLiteral("select * from Det_Suivis where [Indice Suivi] = %1 ").arg(indiceSuivi);
    PreparationRapport::Demande demande;
    demande.chemin = chemin;
    demande.nomLigne = QStringLiteral("tEntSuiviEnvoye");
    demande.ligne = LigneCourante(historique);
    demande.requetes = {{QStringLiteral("tDetSuiviEnvoye"), sgbd->TraduireSQL(detail)}};
    m_curseur = std::make_unique<CurseurOccupe>();
    bpOK->setEnabled(false);
    cbSelectRapport->setEnabled(false);
    m_preparation = PreparationRapport::Lancer(*sgbd, std::move(demande));
    connect(m_preparation, &PreparationRapport::Terminee, this, &TfRapport::RapportPrepare);
    return true;
}

void TfRapport::RapportPrepare(const std::shared_ptr<QTextDocument>& document, const QPageLayout& miseEnPage,
                               const QString& erreur)
{
    // Cleared first, so that ArreterPreparation only restores the window and does not stop a
    // preparation that has already answered.
    m_preparation.clear();
    ArreterPreparation();
    if (!document) {
        boiteMessage().erreur(erreur);
    } else {
        // Held until the preview closes, so a directory changed while it is open is put back.
        const RepertoireCourant repertoire;
        TfApercuRapport apercu(*document, miseEnPage, parentWidget());
        apercu.exec();
    }
    accept();
}

// Without a campaign row or a chosen template nothing happens. The chooser is not accepted
// afterwards, so another template can be opened.
void TfRapport::bpEditRapportClick()
{
    DataSet& historique = dmProg->tEntSuiviEnvoye;
    QString chemin;
    if (!historique.Active() || historique.IsEmpty() || !ObtenirCheminRapport(chemin))
        return;
    // The designer shows the template with its data as the tracking page orders the detail.
    if (GabaritRapport gabarit; !gabarit.Charger(chemin)) {
        // A template that does not read as one opens all the same: the designer is where it is
        // corrected. One that cannot be read at all has nothing to show.
        if (QFile fichier(chemin); !fichier.open(QIODevice::ReadOnly)) {
            boiteMessage().erreur(gabarit.Erreur());
            return;
        }
        boiteMessage().avertissement(gabarit.Erreur() +
                                     QStringLiteral("\nIt opens in the designer, to be corrected there."));
    }
    const RepertoireCourant repertoire;
    TfEditionRapport designer(chemin, this);
    designer.ProposerCopieReprise();
    designer.exec();
}
