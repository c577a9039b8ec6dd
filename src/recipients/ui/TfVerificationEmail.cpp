#include "recipients/ui/TfVerificationEmail.h"
#include "shell/ApplicationEmail.h"

#include "core/BoiteMessage.h"
#include "core/VarGlob.h"
#include "database/EcransDonnees.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/SGBD.h"
#include "database/TdmProg.h"
#include "database/dataset/Abandon.h"
#include "database/dataset/DataSet.h"
#include "database/dataset/ModeleTableDonnees.h"
#include "recipients/ProblemesDestinataires.h"
#include "recipients/TacheMajTDestinatairesProb.h"
#include "recipients/ui/PanneauProblemesDestinataires.h"
#include "recipients/ui/TfPageDestinataires.h"
#include "shell/BpRollover.h"
#include "shell/Dbgridutils.h"
#include "shell/DialogueSaisie.h"
#include "shell/EmplacementImage.h"
#include "shell/TfTacheTraitement.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

namespace {

const QString CheckDone = QStringLiteral("Check done");

const auto Proteger = DialogueSaisie::Proteger;

DataSet& Problemes()
{
    return dmProg->tDestinatairesProb;
}

} // namespace

TfVerificationEmail::TfVerificationEmail(TfPageDestinataires& page, QWidget* proprietaire)
    : QDialog(proprietaire), m_page(page)
{
    setObjectName(QStringLiteral("fVerificationEmail"));
    setWindowTitle(QStringLiteral("Emails list verification"));
    const auto libelle = [this](const QString& nom, const QString& texte, bool droite = false) {
        auto* l = new QLabel(texte, this);
        l->setObjectName(nom);
        if (droite)
            l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return l;
    };
    const auto bouton = [](QWidget* parent, const QString& nom, const QString& bulle) {
        auto* b = new EmplacementImage(parent);
        b->setObjectName(nom);
        b->setToolTip(bulle);
        b->setFixedSize(84, 26);
        return b;
    };
    const auto caseACocher = [](QWidget* parent, const QString& nom, const QString& texte, bool coche) {
        auto* c = new QCheckBox(texte, parent);
        c->setObjectName(nom);
        c->setChecked(coche);
        return c;
    };
    affDestinataires = libelle(QStringLiteral("affDestinataires"), QStringLiteral("Email list"));
    nbDestinataires = libelle(QStringLiteral("nbDestinataires"), QStringLiteral("0"), true);
    affDestinatairesIncompletsEtDoublons =
        libelle(QStringLiteral("affDestinatairesIncompletsEtDoublons"), QStringLiteral("Errors list"));
    affNbDestinatairesProb = libelle(QStringLiteral("affNbDestinatairesProb"), QStringLiteral("0"), true);
    affDoublonAutorise =
        libelle(QStringLiteral("affDoublonAutorise"), QStringLiteral("Allow duplicated mail"));
    cbDoublonsAutorises = caseACocher(this, QStringLiteral("cbDoublonsAutorises"), {}, false);

    panneau = new PanneauProblemesDestinataires(false, this);
    grpDestinatairesProb = panneau;
    dbgDestinatairesProb = panneau->dbgDestinatairesProb;
    bpModification = panneau->bpModification;
    bpSuppression = panneau->bpSuppression;
    gbSuppressionEmails = panneau->gbSuppressionEmails;
    cbDoublons = panneau->cbDoublons;
    cbInvalide = panneau->cbInvalide;
    cbListeRouge = panneau->cbListeRouge;
    cbNPAI = panneau->cbNPAI;
    bpSuppressionMultiple = panneau->bpSuppressionMultiple;
    panneau->modifierDestinataire = [this] { return m_page.ModifierDestinataire(false); };
    panneau->apresCorrection = [this] { ApresCorrection(); };
    panneau->nombreDestinataires = nbDestinataires;
    panneau->supprimerCategories = [this](bool doublons, bool invalides, bool listeRouge, bool npai) {
        SupprimerCategories(doublons, invalides, listeRouge, npai);
    };
    bpFermer = bouton(this, QStringLiteral("bpFermer"), QStringLiteral("Close window"));

    auto* disposition = new QGridLayout(this);
    disposition->addWidget(affDestinataires, 0, 0);
    disposition->addWidget(nbDestinataires, 0, 1);
    disposition->addWidget(affDestinatairesIncompletsEtDoublons, 1, 0);
    disposition->addWidget(affNbDestinatairesProb, 1, 1);
    disposition->addWidget(affDoublonAutorise, 2, 0);
    disposition->addWidget(cbDoublonsAutorises, 2, 1);
    disposition->addWidget(grpDestinatairesProb, 3, 0, 1, 3);
    disposition->addWidget(bpFermer, 4, 2, Qt::AlignRight);

    m_boutons.push_back(std::make_unique<BpRollover>(bpFermer, QStringLiteral("btn_txt_fermer_off"),
                                                     QStringLiteral("btn_txt_fermer_on")));
    panneau->ConstruireBoutons(m_boutons);

    connect(dbgDestinatairesProb->horizontalHeader(), &QHeaderView::sectionResized, this, [this] {
        if (!m_ajustement)
            m_colonnesDeLUtilisateur = true;
    });
    ConnecterGarde(bpFermer, &EmplacementImage::clic, this, [this] { bpFermerClick(); });
    ConnecterGarde(cbDoublonsAutorises, &QCheckBox::clicked, this,
                   [this] { Proteger([this] { cbDoublonsAutorisesClick(); }); });
}

TfVerificationEmail::~TfVerificationEmail() = default;

int TfVerificationEmail::IndicePoste() const
{
    return varGlob().DonnerIndicePoste();
}

ProblemesDestinataires TfVerificationEmail::ProblemesPoste() const
{
    return ProblemesDestinataires(*sgbd, varGlob().IndiceMessage, IndicePoste());
}

int TfVerificationEmail::CompterProblemesPoste()
{
    const int nombre = ProblemesPoste().CompterProblemesPoste();
    affNbDestinatairesProb->setText(QString::number(nombre));
    return nombre;
}

void TfVerificationEmail::VerifierEtAfficher()
{
    const bool problemes = VerifierDestinataires(false, false, false, false);
    if (m_issue == Issue::Echec)
        return;
    if (problemes)
        exec();
    else if (m_issue == Issue::Interrompue)
        boiteMessage().information(QStringLiteral("The check was interrupted."), BoiteMessage::Ok,
                                   QStringLiteral("Info"));
    else
        boiteMessage().information(CheckDone, BoiteMessage::Ok, QStringLiteral("Info"));
}

bool TfVerificationEmail::VerifierDestinataires(bool supprimerDoublons, bool supprimerInvalides,
                                                bool supprimerListeRouge, bool supprimerBounces)
{
    TacheMajTDestinatairesProb tache(*sgbd, VerificationDestinataires::ParametresMessageOuvert(),
                                     cbDoublonsAutorises->isChecked(), supprimerDoublons, supprimerInvalides,
                                     supprimerListeRouge, supprimerBounces);
    TacheMajTDestinatairesProb::Affichage affichage;
    affichage.progression = [](const TacheMajTDestinatairesProb& t) {
        const int position = t.PourcentAnalyse();
        const int problemes = t.NbProblemes();
        TfTacheTraitement::AppelSynchronise([position, problemes](TfTacheTraitement& dialogue) {
            dialogue.DefinirPosition(position);
            if (problemes > 0)
                dialogue.DefinirMessage1(
                    QStringLiteral("%1 : %2").arg(QStringLiteral("Errors list")).arg(problemes));
        });
    };
    affichage.progressionSuppression = [](const TacheMajTDestinatairesProb& t) {
        const int position = t.PourcentSuppression();
        TfTacheTraitement::AppelSynchronise([position](TfTacheTraitement& dialogue) {
            dialogue.DefinirCaption(QStringLiteral("Delete"));
            dialogue.DefinirTitre(QStringLiteral("Delete"));
            dialogue.DefinirPosition(position);
        });
    };
    affichage.terminer = [](bool reussi) { TfTacheTraitement::TerminerTravail(reussi); };
    tache.DefinirAffichage(affichage);
    const bool termine = TfTacheTraitement::LancerArretable(
        this, tache, [&tache] { tache.Arreter(); }, false, QStringLiteral("Running"),
        QStringLiteral("Emails list verification"));
    nbDestinataires->setText(QString::number(tache.TotalDestinataires()));
    if (!tache.Erreur().isEmpty()) {
        m_issue = Issue::Echec;
        if (isVisible())
            hide();
        boiteMessage().erreur(tache.Erreur());
        return false;
    }
    m_issue = termine ? Issue::Terminee : Issue::Interrompue;
    if (const QString bilan = tache.BilanSuppressionInterrompue(); !bilan.isEmpty())
        boiteMessage().information(bilan, BoiteMessage::Ok, QStringLiteral("Info"));
    OuvrirProblemes();
    const int nombre = CompterProblemesPoste();
    grpDestinatairesProb->setVisible(nombre > 0);
    return nombre > 0;
}

void TfVerificationEmail::OuvrirProblemes()
{
    panneau->Ouvrir();
    m_colonnesAjustees = false;
    m_colonnesDeLUtilisateur = false;
    if (QAbstractItemModel* modele = dbgDestinatairesProb->model()) {
        // The rows may reach the grid after the open: the columns follow the first that come.
        connect(modele, &QAbstractItemModel::rowsInserted, this, &TfVerificationEmail::AjusterColonnes);
        connect(modele, &QAbstractItemModel::modelReset, this, &TfVerificationEmail::AjusterColonnes);
        connect(modele, &QAbstractItemModel::dataChanged, this, &TfVerificationEmail::AjusterColonnes);
    }
    AjusterColonnes();
}

void TfVerificationEmail::AjusterColonnes()
{
    const QAbstractItemModel* modele = dbgDestinatairesProb->model();
    // Rows read in the background show a placeholder until their page comes: measured then.
    if (m_colonnesAjustees || !isVisible() || !modele || modele->rowCount() == 0 ||
        modele->index(0, 0).data().toString() == ModeleTableDonnees::TexteAttente())
        return;
    m_colonnesAjustees = true;
    // One line per recipient: an address cut short ends with an ellipsis rather than wrapping.
    dbgDestinatairesProb->setWordWrap(false);
    ElargirFenetrePourGrille(*dbgDestinatairesProb, LignesMesurees::Vue);
    SuivreLargeur();
}

void TfVerificationEmail::SuivreLargeur()
{
    m_ajustement = true;
    AjusterColonnesAuContenu(*dbgDestinatairesProb, 60, false, LignesMesurees::Vue);
    m_ajustement = false;
}

void TfVerificationEmail::resizeEvent(QResizeEvent* evenement)
{
    QDialog::resizeEvent(evenement);
    // The window system widens the window after the request: the columns follow its width until
    // the user sizes one himself.
    if (m_colonnesAjustees && !m_colonnesDeLUtilisateur)
        SuivreLargeur();
}

void TfVerificationEmail::showEvent(QShowEvent* evenement)
{
    QDialog::showEvent(evenement);
    AjusterColonnes();
}

void TfVerificationEmail::bpFermerClick()
{
    accept();
}

void TfVerificationEmail::bpAbandonClick()
{
    reject();
}

void TfVerificationEmail::ApresCorrection()
{
    if (Problemes().IsEmpty()) {
        VerifierDestinataires(false, false, false, false);
        grpDestinatairesProb->setVisible(false);
    } else {
        CompterProblemesPoste();
    }
}

void TfVerificationEmail::bpSuppressionClick()
{
    panneau->bpSuppressionClick();
}

void TfVerificationEmail::bpModificationClick()
{
    panneau->bpModificationClick();
}

void TfVerificationEmail::bpSuppressionMultipleClick()
{
    panneau->bpSuppressionMultipleClick();
}

void TfVerificationEmail::SupprimerCategories(bool doublons, bool invalides, bool listeRouge, bool bounces)
{
    const bool restent = VerifierDestinataires(doublons, invalides, listeRouge, bounces);
    if (!restent && m_issue == Issue::Terminee) {
        hide();
        boiteMessage().information(CheckDone, BoiteMessage::Ok, QStringLiteral("Info"));
        setResult(QDialog::Accepted);
    }
}

void TfVerificationEmail::cbDoublonsAutorisesClick()
{
    VerifierDestinataires(false, false, false, false);
}

void TfVerificationEmail::hideEvent(QHideEvent* evenement)
{
    QDialog::hideEvent(evenement);
    Proteger([this] { FormHide(); });
}

void TfVerificationEmail::FormHide()
{
    panneau->OublierProblemesPoste();
    panneau->Fermer();
    // The grid's loader reads the rows the check changed: the window does not wait for them.
    if (dmProg->tDestinataires.Active())
        dmProg->tDestinataires.RefreshDeferred();
    EcransDonnees::courant().MajOngletDestinataires();
}

void TfVerificationEmail::keyPressEvent(QKeyEvent* evenement)
{
    if (evenement->key() == Qt::Key_Escape) {
        bpAbandonClick();
        return;
    }
    // Enter does nothing here.
    if (evenement->key() == Qt::Key_Return || evenement->key() == Qt::Key_Enter)
        return;
    QDialog::keyPressEvent(evenement);
}
