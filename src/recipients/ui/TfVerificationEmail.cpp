#include "recipients/ui/TfVerificationEmail.h"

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
#include "recipients/ui/DelegueCaseACocher.h"
#include "recipients/ui/TfPageDestinataires.h"
#include "shell/BpRollover.h"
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

    grpDestinatairesProb = new QGroupBox(this);
    grpDestinatairesProb->setObjectName(QStringLiteral("grpDestinatairesProb"));
    dbgDestinatairesProb = new QTableView(grpDestinatairesProb);
    dbgDestinatairesProb->setObjectName(QStringLiteral("dbgDestinatairesProb"));
    dbgDestinatairesProb->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgDestinatairesProb->setSelectionMode(QAbstractItemView::SingleSelection);
    dbgDestinatairesProb->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgDestinatairesProb->verticalHeader()->hide();
    dbgDestinatairesProb->setMinimumSize(640, 300);
    dbgDestinatairesProb->setItemDelegate(
        new DelegueCaseACocher({QStringLiteral("Invalide"), QStringLiteral("RedList"),
                                QStringLiteral("HardBounce"), QStringLiteral("Doublon")},
                               dbgDestinatairesProb));
    dbgDestinatairesProb->installEventFilter(this);
    bpModification =
        bouton(grpDestinatairesProb, QStringLiteral("bpModification"), QStringLiteral("Change data"));
    bpSuppression = bouton(grpDestinatairesProb, QStringLiteral("bpSuppression"), QStringLiteral("Delete"));
    gbSuppressionEmails = new QGroupBox(QStringLiteral("Delete email adress"), grpDestinatairesProb);
    gbSuppressionEmails->setObjectName(QStringLiteral("gbSuppressionEmails"));
    cbDoublons =
        caseACocher(gbSuppressionEmails, QStringLiteral("cbDoublons"), QStringLiteral("Duplicates"), true);
    cbInvalide =
        caseACocher(gbSuppressionEmails, QStringLiteral("cbInvalide"), QStringLiteral("Invalids"), false);
    cbListeRouge =
        caseACocher(gbSuppressionEmails, QStringLiteral("cbListeRouge"), QStringLiteral("In red list"), true);
    cbNPAI = caseACocher(gbSuppressionEmails, QStringLiteral("cbNPAI"), QStringLiteral("Bounces"), true);
    bpSuppressionMultiple =
        bouton(gbSuppressionEmails, QStringLiteral("bpSuppressionMultiple"), QStringLiteral("Delete"));
    bpFermer = bouton(this, QStringLiteral("bpFermer"), QStringLiteral("Close window"));

    auto* categories = new QHBoxLayout(gbSuppressionEmails);
    for (QWidget* w : std::initializer_list<QWidget*>{cbDoublons, cbInvalide, cbListeRouge, cbNPAI})
        categories->addWidget(w);
    categories->addStretch();
    categories->addWidget(bpSuppressionMultiple);
    auto* groupe = new QGridLayout(grpDestinatairesProb);
    groupe->addWidget(dbgDestinatairesProb, 0, 0, 1, 3);
    groupe->addWidget(bpModification, 1, 0);
    groupe->addWidget(bpSuppression, 1, 1);
    groupe->addWidget(gbSuppressionEmails, 2, 0, 1, 3);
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
    m_boutons.push_back(std::make_unique<BpRollover>(bpModification, QStringLiteral("Btn_change_off"),
                                                     QStringLiteral("Btn_change_on")));
    m_boutons.push_back(std::make_unique<BpRollover>(bpSuppression, QStringLiteral("Btn_delete_off"),
                                                     QStringLiteral("Btn_delete_on")));
    m_boutons.push_back(std::make_unique<BpRollover>(bpSuppressionMultiple, QStringLiteral("Btn_delete_off"),
                                                     QStringLiteral("Btn_delete_on")));

    connect(bpFermer, &EmplacementImage::clic, this, [this] { bpFermerClick(); });
    connect(bpModification, &EmplacementImage::clic, this,
            [this] { Proteger([this] { bpModificationClick(); }); });
    connect(dbgDestinatairesProb, &QTableView::doubleClicked, this,
            [this] { Proteger([this] { bpModificationClick(); }); });
    connect(bpSuppression, &EmplacementImage::clic, this,
            [this] { Proteger([this] { bpSuppressionClick(); }); });
    connect(bpSuppressionMultiple, &EmplacementImage::clic, this,
            [this] { Proteger([this] { bpSuppressionMultipleClick(); }); });
    connect(cbDoublonsAutorises, &QCheckBox::clicked, this,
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
    const bool termine = TfTacheTraitement::Lancer(this, tache, true, false, QStringLiteral("Running"),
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
    OuvrirProblemes();
    const int nombre = CompterProblemesPoste();
    grpDestinatairesProb->setVisible(nombre > 0);
    return nombre > 0;
}

void TfVerificationEmail::OuvrirProblemes()
{
    DataSet& problemes = Problemes();
    const QString t = TdmProg::ObtenirNomTableDestinataires(varGlob().IndiceMessage);
    problemes.Close();
    problemes.SetSQL(
        QStringLiteral("SELECT DestinatairesProb.[Invalide], DestinatairesProb.[RedList],"
                       "DestinatairesProb.[HardBounce],DestinatairesProb.[Doublon], "
                       "DestinatairesProb.[IdEmail], %1.* from  DestinatairesProb LEFT JOIN %1 ON "
                       "%1.[Indice Auto] = DestinatairesProb.IdEmail  where IndicePoste=%2 ORDER BY %1.Email")
            .arg(t)
            .arg(IndicePoste()));
    problemes.SetKeyFields({QStringLiteral("IdEmail")});
    problemes.SetReadOnly(true);
    problemes.Open();
    bool domaineCache = false;
    for (int i = 0; i < problemes.FieldCount(); ++i) {
        ChampDonnees& champ = problemes.Field(i);
        const QString& nom = champ.Name();
        const bool numerotation = nom == QLatin1String("IdEmail") || nom == QLatin1String("Indice Auto") ||
                                  nom == QLatin1String("Indice Message") ||
                                  nom == QLatin1String("Indice Import");
        const bool domaine = !domaineCache && nom == QLatin1String("Domaine");
        domaineCache = domaineCache || domaine;
        champ.Visible = !numerotation && !domaine;
    }
    const std::pair<const char*, const char*> titres[] = {{"Invalide", "Wrong adresse"},
                                                          {"RedList", "Remove List"},
                                                          {"HardBounce", "Bounces"},
                                                          {"Doublon", "Duplicate"}};
    for (const auto& [champ, titre] : titres)
        if (ChampDonnees* c = problemes.FindField(QLatin1String(champ)))
            c->DisplayLabel = QLatin1String(titre);
    QAbstractItemModel* ancien = dbgDestinatairesProb->model();
    dbgDestinatairesProb->setModel(new ModeleTableDonnees(problemes, dbgDestinatairesProb));
    delete ancien;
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
    DataSet& problemes = Problemes();
    problemes.Refresh();
    if (problemes.IsEmpty()) {
        VerifierDestinataires(false, false, false, false);
        grpDestinatairesProb->setVisible(false);
    } else {
        CompterProblemesPoste();
    }
}

void TfVerificationEmail::bpSuppressionClick()
{
    DataSet& problemes = Problemes();
    if (!problemes.Active() || problemes.IsEmpty() || problemes.CurrentRow() < 0)
        return;
    ProblemesPoste().SupprimerDestinataire(
        static_cast<int>(problemes.FieldByName(QStringLiteral("IdEmail")).AsInteger()));
    ApresCorrection();
}

void TfVerificationEmail::bpModificationClick()
{
    DataSet& problemes = Problemes();
    if (!problemes.Active() || problemes.IsEmpty() || problemes.CurrentRow() < 0)
        return;
    const qint64 id = problemes.FieldByName(QStringLiteral("IdEmail")).AsInteger();
    const QString adresse = problemes.FieldByName(QStringLiteral("Email")).AsString();
    DataSet& destinataires = dmProg->tDestinataires;
    if (!destinataires.Active() ||
        !destinataires.Locate({QStringLiteral("Indice Auto"), QStringLiteral("Email")}, {id, adresse}))
        return;
    if (!m_page.ModifierDestinataire(false))
        return;
    ProblemesPoste().OublierProbleme(static_cast<int>(id));
    ApresCorrection();
}

void TfVerificationEmail::bpSuppressionMultipleClick()
{
    DataSet& problemes = Problemes();
    if (!problemes.Active() || problemes.IsEmpty())
        return;
    const QString question = ProblemesDestinataires::QuestionSuppression(
        cbInvalide->isChecked(), cbListeRouge->isChecked(), cbNPAI->isChecked(), cbDoublons->isChecked());
    if (question.isEmpty() || boiteMessage().confirmation(question, BoiteMessage::Oui | BoiteMessage::Non,
                                                          QStringLiteral("Info")) != BoiteMessage::Oui)
        return;
    const bool restent = VerifierDestinataires(cbDoublons->isChecked(), cbInvalide->isChecked(),
                                               cbListeRouge->isChecked(), cbNPAI->isChecked());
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
    DataSet& problemes = Problemes();
    if (problemes.Active() && !problemes.IsEmpty())
        ProblemesPoste().SupprimerProblemesPoste();
    problemes.Close();
    if (dmProg->tDestinataires.Active())
        dmProg->tDestinataires.Refresh();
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

bool TfVerificationEmail::eventFilter(QObject* objet, QEvent* evenement)
{
    if (objet == dbgDestinatairesProb && evenement->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(evenement)->key() == Qt::Key_Delete) {
        Proteger([this] { bpSuppressionClick(); });
        return true;
    }
    return QDialog::eventFilter(objet, evenement);
}
