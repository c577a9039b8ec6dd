/*
 * Checks an emailing campaign, shows what blocks it and launches it. VerifierCampagne examines the
 * message, runs the recipient scan behind a progress dialog, fills the fault lists and then starts
 * a background count of the problem recipients. The count's answer or failure lands in m_bilan or
 * m_echecDecompte, and AfficherEtatEnvoi combines it with the fault list and the recipient label
 * to show either the send button or the reasons against it. A click on send tests these conditions
 * again before LancerCampagne; a test send reaches the same launch after checking only the Smtp
 * setting and the connection.
 */
#include "campaigns/ui/TfStartEmailing.h"
#include "shell/ApplicationEmail.h"

#include "campaigns/DemandesClient.h"
#include "campaigns/VerificationCampagne.h"
#include "campaigns/ui/AnnonceLancements.h"
#include "core/BaseRegistreAppli.h"
#include "core/BoiteMessage.h"
#include "core/Utils.h"
#include "core/VarGlob.h"
#include "database/EcransDonnees.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/Requete.h"
#include "database/RequeteLiberee.h"
#include "database/SGBD.h"
#include "database/TdmProg.h"
#include "recipients/ProblemesDestinataires.h"
#include "recipients/TacheMajTDestinatairesProb.h"
#include "recipients/ui/PanneauProblemesDestinataires.h"
#include "shell/BpRollover.h"
#include "shell/CurseurOccupe.h"
#include "shell/EmplacementImage.h"
#include "shell/ServicesApplication.h"
#include "shell/TfTacheTraitement.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QTimeEdit>
#include <QVBoxLayout>

TfStartEmailing* fStartEmailing = nullptr;

namespace {
// The problem grid's width when its columns need less.
constexpr int LargeurMinimaleProblemes = 640;

// A flag held for a scope, released however it ends.
class DrapeauTenu
{
public:
    // Holds do not nest: the destructor clears the flag whatever it was before, so the caller
    // tests the flag before taking it. The flag itself must outlive this object.
    explicit DrapeauTenu(bool& drapeau) : m_drapeau(drapeau) { m_drapeau = true; }
    ~DrapeauTenu() { m_drapeau = false; }
    // A copy would clear the flag at its own end, while the first holder still counts on it.
    DrapeauTenu(const DrapeauTenu&) = delete;
    DrapeauTenu& operator=(const DrapeauTenu&) = delete;

private:
    bool& m_drapeau;
};

// A closed or empty dataset and an unknown column all give an empty text, so callers cannot tell
// them from a setting left blank and treat them the same way.
QString LireTexteCourant(DataSet& dataset, const QString& colonne)
{
    if (!dataset.Active() || dataset.IsEmpty())
        return {};
    const ChampDonnees* champ = dataset.FindField(colonne);
    return champ ? champ->AsString() : QString();
}

QString ParametrePoste(const QString& colonne)
{
    return dmProg ? LireTexteCourant(dmProg->tParamAppli, colonne) : QString();
}

QString ParametreGeneral(const QString& colonne)
{
    return dmProg ? LireTexteCourant(dmProg->tParamsGenerauxAppli, colonne) : QString();
}

// A dataset nobody has opened is left closed rather than refreshed.
void RafraichirSiOuvert(DataSet& dataset)
{
    if (dataset.Active())
        dataset.Refresh();
}
} // namespace

TfStartEmailing::TfStartEmailing(QWidget* parent) : DialogueOkAnnuler(parent)
{
    setObjectName(QStringLiteral("fStartEmailing"));
    m_decompte = new DecompteProblemes(this);
    // The count answers later through these two signals; both handlers end by redrawing the send
    // state, unless an emptied problem list calls for a full check instead.
    ConnecterGarde(m_decompte, &DecompteProblemes::compte, this, &TfStartEmailing::RecevoirDecompte);
    ConnecterGarde(m_decompte, &DecompteProblemes::echec, this, &TfStartEmailing::RecevoirEchecDecompte);
    // Comes before the rollovers and the texts, which use the widgets and the panel created here.
    ConstruireFenetre();
    // The connection test is a replaceable function. VerifierConnexionInternet calls it without
    // checking that it is set, so it must never be left empty.
    connexionInternet = [] { return EstConnecteInternet(); };
    const auto bouton = [this](EmplacementImage* emplacement, const char* normale, const char* survol) {
        m_boutons.push_back(
            std::make_unique<BpRollover>(emplacement, QLatin1String(normale), QLatin1String(survol)));
        return m_boutons.back().get();
    };
    bouton(bpEnvoi, "btn_txt_start_emailing_off", "btn_txt_start_emailing_on");
    bouton(bpAbandon, "Btn_cancel_off", "Btn_cancel_on");
    bouton(bpPrevisu, "btn_txt_zoom_off", "btn_txt_zoom_on");
    panneau->ConstruireBoutons(m_boutons);
    AppliquerTextes();
}

TfStartEmailing::~TfStartEmailing()
{
    // Only this dialog's own registration is withdrawn: if the global already points to another
    // instance, that one stays reachable.
    if (fStartEmailing == this)
        fStartEmailing = nullptr;
}

// Creates the widgets without a parent; adding them to layouts attached to the dialog gives them
// to it, so it deletes them. What depends on a check starts hidden.
void TfStartEmailing::ConstruireFenetre()
{
    // Gives the widget back as a plain QWidget, which is why each use casts it to the type it has
    // just created.
    const auto nomme = [](QWidget* w, const char* nom) {
        w->setObjectName(QLatin1String(nom));
        return w;
    };
    const auto label = [&](const char* nom) { return static_cast<QLabel*>(nomme(new QLabel, nom)); };
    const auto emplacement = [&](const char* nom) {
        return static_cast<EmplacementImage*>(nomme(new EmplacementImage, nom));
    };
    affEmailing = label("affEmailing");
    textObjet = label("textObjet");
    // Plain text, so a campaign title containing something like "<b>" is shown as typed instead of
    // being read as markup.
    textObjet->setTextFormat(Qt::PlainText);
    affDateHeure = label("affDateHeure");
    edDatePlanification = static_cast<QDateEdit*>(nomme(new QDateEdit, "edDatePlanification"));
    edDatePlanification->setCalendarPopup(true);
    edHeurePlanification = static_cast<QTimeEdit*>(nomme(new QTimeEdit, "edHeurePlanification"));
    edHeurePlanification->setDisplayFormat(QStringLiteral("hh:mm"));
    cbSendViaASP = static_cast<QCheckBox*>(nomme(new QCheckBox, "cbSendViaASP"));
    affDestinataires = label("affDestinataires");
    nbDestinataires = label("nbDestinataires");
    affTailleMessage = label("affTailleMessage");
    afficheTailleMessage = label("afficheTailleMessage");
    affDoublonAutorise = label("affDoublonAutorise");
    cbDoublonsAutorises = static_cast<QCheckBox*>(nomme(new QCheckBox, "cbDoublonsAutorises"));
    bpPrevisu = emplacement("bpPrevisu");
    bpEnvoi = emplacement("bpEnvoi");
    bpAbandon = emplacement("bpAbandon");
    // Hidden until AfficherEtatEnvoi finds that nothing blocks the campaign.
    bpEnvoi->setVisible(false);

    auto* grille = new QGridLayout;
    grille->addWidget(affEmailing, 0, 0);
    grille->addWidget(textObjet, 0, 1, 1, 3);
    grille->addWidget(affDateHeure, 1, 0);
    grille->addWidget(edDatePlanification, 1, 1);
    grille->addWidget(edHeurePlanification, 1, 2);
    grille->addWidget(cbSendViaASP, 1, 3);
    grille->addWidget(affDestinataires, 2, 0);
    grille->addWidget(nbDestinataires, 2, 1);
    grille->addWidget(affTailleMessage, 3, 0);
    grille->addWidget(afficheTailleMessage, 3, 1);
    grille->addWidget(affDoublonAutorise, 4, 0);
    grille->addWidget(cbDoublonsAutorises, 4, 1);

    panneau = new PanneauProblemesDestinataires(true);
    // These members are second names for the panel's own widgets: the panel creates them, and they
    // must not be used after it is gone.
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
    // The panel reports back in two ways. A correction only asks for a new count, while deleting
    // whole categories runs the complete check again with the matching deletions switched on.
    panneau->apresCorrection = [this] { VerifierApresCorrection(); };
    // The panel is given the label itself. Its text is where this dialog keeps the recipient
    // count: the send tests read the number back from it.
    panneau->nombreDestinataires = nbDestinataires;
    panneau->supprimerCategories = [this](bool doublons, bool invalides, bool listeRouge, bool npai) {
        VerifierCampagne(false, doublons, invalides, listeRouge, npai);
    };
    grpDestinatairesProb->setVisible(false);
    affDoublonAutorise->setVisible(false);
    cbDoublonsAutorises->setVisible(false);

    affDefautsDevantEtreCorriges = label("affDefautsDevantEtreCorriges");
    lbDefauts = static_cast<QListWidget*>(nomme(new QListWidget, "lbDefauts"));
    // A fault names what to correct (a path, an address): read whole, not behind a scroll bar.
    lbDefauts->setWordWrap(true);
    lbDefauts->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lbDefauts->setResizeMode(QListView::Adjust);
    affDefautsDevantEtreCorriges->setVisible(false);
    lbDefauts->setVisible(false);
    affAvertissements = label("affAvertissements");
    lbAvertissements = static_cast<QListWidget*>(nomme(new QListWidget, "lbAvertissements"));
    lbAvertissements->setWordWrap(true);
    lbAvertissements->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lbAvertissements->setResizeMode(QListView::Adjust);
    lbAvertissements->setMaximumHeight(90);
    affAvertissements->setVisible(false);
    lbAvertissements->setVisible(false);
    affRaisonBlocage = label("affRaisonBlocage");
    affRaisonBlocage->setTextFormat(Qt::PlainText);
    affRaisonBlocage->setWordWrap(true);
    affRaisonBlocage->setFrameShape(QFrame::StyledPanel);
    affRaisonBlocage->setMargin(6);
    affRaisonBlocage->setVisible(false);

    auto* boutons = new QHBoxLayout;
    boutons->addWidget(bpPrevisu);
    boutons->addStretch();
    boutons->addWidget(bpEnvoi);
    boutons->addWidget(bpAbandon);

    auto* principal = new QVBoxLayout(this);
    principal->addLayout(grille);
    principal->addWidget(grpDestinatairesProb);
    principal->addWidget(affDefautsDevantEtreCorriges);
    principal->addWidget(lbDefauts);
    principal->addWidget(affAvertissements);
    principal->addWidget(lbAvertissements);
    principal->addWidget(affRaisonBlocage);
    principal->addLayout(boutons);
    // The dialog keeps to the size its layout asks for, so it grows and shrinks as the grid, the
    // lists and the reason appear or go, and the user cannot resize it.
    principal->setSizeConstraint(QLayout::SetFixedSize);

    ConnecterGarde(bpEnvoi, &EmplacementImage::clic, this, &TfStartEmailing::bpEnvoiClick);
    ConnecterGarde(bpAbandon, &EmplacementImage::clic, this, &TfStartEmailing::bpAbandonClick);
    ConnecterGarde(bpPrevisu, &EmplacementImage::clic, this, &TfStartEmailing::bpPrevisuClick);
    // The clicked signal answers the user only: ticking the box from code does not start a scan.
    ConnecterGarde(cbDoublonsAutorises, &QCheckBox::clicked, this,
                   &TfStartEmailing::cbDoublonsAutorisesClick);
}

void TfStartEmailing::AppliquerTextes()
{
    bpPrevisu->setToolTip(QStringLiteral("Zoom message preview"));
    bpEnvoi->setToolTip(QStringLiteral("Start emailing"));
    bpAbandon->setToolTip(QStringLiteral("Cancelled"));
    cbSendViaASP->setText(QStringLiteral("Use ASP sending server"));
    affEmailing->setText(QStringLiteral("Campaign name"));
    affDateHeure->setText(QStringLiteral("Date Time"));
    affDestinataires->setText(QStringLiteral("Email list"));
    affTailleMessage->setText(QStringLiteral("Message size"));
    affDoublonAutorise->setText(QStringLiteral("Allow duplicated mail"));
    affDefautsDevantEtreCorriges->setText(QStringLiteral("Errors list"));
    affAvertissements->setText(QStringLiteral("Warnings (the campaign can still start)"));
}

void TfStartEmailing::FormShow()
{
    textObjet->setText(varGlob().TitreMessage);
    setWindowTitle(QStringLiteral("Start Emailing"));
    // The moment is read once, so the date and the time belong together even when the window opens
    // around midnight.
    const QDateTime maintenant = QDateTime::currentDateTime();
    edDatePlanification->setDate(maintenant.date());
    edHeurePlanification->setTime(maintenant.time());
    AppliquerTextes();
    // Kept for the launch: a real campaign sends this size in its request, while a test computes
    // it again.
    TailleMessageKo = LancementCampagne::TailleKo(CalculerTailleMessage(false));
    afficheTailleMessage->setText(VerificationCampagne::FormaterTailleKo(TailleMessageKo));
    cbSendViaASP->setEnabled(true);
    cbSendViaASP->setVisible(true);
    // The choice comes from the registry entry FormHide writes; the box is left unticked if
    // reading does not change the variable.
    bool viaService = false;
    LireBooleenRegistre(QStringLiteral("SendViaASP"), viaService);
    cbSendViaASP->setChecked(viaService);
    if (sgbd)
        DemanderSynchroFtp();
}

void TfStartEmailing::FormHide()
{
    // The count is dropped first, and so is a pending recheck; left set, that flag could make the
    // first count of the next opening run a full check.
    m_decompte->Abandonner();
    m_verifierSiAucun = false;
    // The next opening shows the problems once its count finds some.
    for (QWidget* w :
         std::initializer_list<QWidget*>{grpDestinatairesProb, affDoublonAutorise, cbDoublonsAutorises})
        w->setVisible(false);
    // Closing can happen without a database or its module, in which case only the sending choice
    // below is saved.
    if (sgbd && dmProg) {
        panneau->OublierProblemesPoste();
        panneau->Fermer();
        // The grid's loader reads the rows the check changed: the window does not wait for them.
        if (dmProg->tDestinataires.Active())
            dmProg->tDestinataires.RefreshDeferred();
        EcransDonnees::courant().MajOngletDestinataires();
    }
    EcrireBooleenRegistre(QStringLiteral("SendViaASP"), cbSendViaASP->isChecked());
}

// Uses an empty context, since only the size is wanted. Faults found on the way are added to the
// list without clearing it; VerifierCampagne clears it before filling in its own.
double TfStartEmailing::CalculerTailleMessage(bool listerDefauts)
{
    ContexteVerification contexte;
    VerificationCampagne verification(*sgbd, varGlob().IndiceMessage, contexte);
    const double taille = verification.CalculerTailleMessage(listerDefauts);
    for (const QString& defaut : verification.Defauts)
        lbDefauts->addItem(defaut);
    return taille;
}

// Counts at once in the caller's thread, unlike m_decompte, so bpEnvoiClick can decide on the
// figure of that very moment.
int TfStartEmailing::CompterProblemesPoste()
{
    return ProblemesDestinataires(*sgbd, varGlob().IndiceMessage, varGlob().DonnerIndicePoste())
        .CompterProblemesPoste();
}

// The condition 1=0 returns no row, only the structure: the columns of this message's recipient
// table are learned without reading its recipients.
QStringList TfStartEmailing::ColonnesDestinataires() const
{
    RequeteLiberee structure(
        sgbd->OuvrirRequeteFormat(QStringLiteral("select * from %s where 1=0"),
                                  TdmProg::ObtenirNomTableDestinataires(varGlob().IndiceMessage)));
    QStringList colonnes;
    for (int i = 0; i < structure->NombreChamps(); ++i)
        colonnes << structure->NomChamp(i);
    return colonnes;
}

// The four deletion flags choose which categories of problem recipients the scan also removes; all
// false means it only checks. A test skips the recipients altogether. False is returned when the
// user stopped the scan, and the dialog is then already rejected; a failed scan throws instead.
bool TfStartEmailing::VerifierCampagne(bool test, bool supprimerDoublons, bool supprimerInvalides,
                                       bool supprimerListeRouge, bool supprimerNpai)
{
    // A full check answers any recheck still waiting after a correction, so the request is
    // withdrawn.
    m_verifierSiAucun = false;
    lbDefauts->clear();
    lbAvertissements->clear();
    ContexteVerification contexte;
    contexte.smtp = ParametrePoste(QStringLiteral("Smtp"));
    contexte.emailCompte = ParametrePoste(QStringLiteral("Email CVL"));
    contexte.urlServeurSuivi = ParametreGeneral(QStringLiteral("URLTrackingServer"));
    contexte.serveurSuiviParDefaut = varGlob().ServeurSuiviParDefaut;
    contexte.urlDesabonnementPoste = ParametrePoste(QStringLiteral("URLWebRemove"));
    contexte.phraseDesabonnementPoste = ParametrePoste(QStringLiteral("Texte Desabonnement Msg Texte"));
    contexte.colonnesDestinataires = ColonnesDestinataires();
    VerificationCampagne verification(*sgbd, varGlob().IndiceMessage, contexte);
    verification.Verifier();
    // A test does not count the list; 1 stands in so that the label does not report a missing
    // recipient.
    int destinataires = 1;
    if (!test) {
        const std::optional<int> total = VerifierDestinataires(
            verification, supprimerDoublons, supprimerInvalides, supprimerListeRouge, supprimerNpai);
        // A stop differs from an empty list: no value closes the dialog, whereas 0 is a result and
        // becomes a fault below.
        if (!total) {
            reject();
            return false;
        }
        destinataires = *total;
        if (destinataires == 0)
            verification.Defauts << QStringLiteral("No emails");
    }
    // Keeps only the examined columns that the recipient table really has, ignoring case: if
    // "Email" and "City" are to be examined and the table has only "EMAIL", "Email" alone stays.
    // The background count and the blocking text both use this list.
    m_colonnesExaminees.clear();
    for (const QString& colonne : TacheMajTDestinatairesProb::ColonnesAExaminer(
             verification.BalisesUtilisees, verification.ColonnesObligatoires))
        if (contexte.colonnesDestinataires.contains(colonne, Qt::CaseInsensitive))
            m_colonnesExaminees << colonne;
    // Written before AfficherPossibiliteEnvoi, which reads the number back from the label.
    nbDestinataires->setText(QString::number(destinataires));
    lbDefauts->addItems(verification.Defauts);
    lbAvertissements->addItems(verification.Avertissements);
    OuvrirProblemes();
    const bool avecDefauts = lbDefauts->count() > 0;
    lbDefauts->setVisible(avecDefauts);
    affDefautsDevantEtreCorriges->setVisible(avecDefauts);
    lbAvertissements->setVisible(lbAvertissements->count() > 0);
    affAvertissements->setVisible(lbAvertissements->count() > 0);
    // Without the message page's preview its button would do nothing.
    bpPrevisu->setVisible(static_cast<bool>(afficherPrevisualisation));
    // Last, because the send state depends on the fault list, the label and the examined columns
    // filled above.
    AfficherPossibiliteEnvoi();
    return true;
}

void TfStartEmailing::AfficherPossibiliteEnvoi()
{
    // The old result and the old failure go before the new count starts, so sending is blocked
    // meanwhile and the text says that counting is under way.
    m_bilan.reset();
    m_echecDecompte.clear();
    m_decompte->Compter(*sgbd,
                        ProblemesDestinataires(*sgbd, varGlob().IndiceMessage, varGlob().DonnerIndicePoste()),
                        m_colonnesExaminees);
    // Shows the waiting state straight away; the count's answer will call it again.
    AfficherEtatEnvoi();
}

void TfStartEmailing::RecevoirDecompte(const DecompteProblemes::Bilan& bilan)
{
    // The request is read and cleared in one step. When a correction leaves no problem, the whole
    // check runs again before sending is offered; it starts another count, which finds the flag
    // down and so ends here normally instead of looping. If problems remain, the flag is used up
    // all the same and the figures are shown.
    if (std::exchange(m_verifierSiAucun, false) && bilan.decompte.total == 0) {
        VerifierCampagne(false, false, false, false, false);
        return;
    }
    m_bilan = bilan;
    AfficherEtatEnvoi();
    Q_EMIT etatEnvoi();
}

void TfStartEmailing::RecevoirEchecDecompte(const QString& message)
{
    // With no result stored, a failure keeps sending blocked, and the message kept here becomes
    // the reason shown.
    m_verifierSiAucun = false;
    m_echecDecompte = message;
    AfficherEtatEnvoi();
    Q_EMIT etatEnvoi();
}

void TfStartEmailing::AfficherEtatEnvoi()
{
    // Without a result the grid and the duplicate box stay as they are, so they do not vanish each
    // time a recount starts.
    if (m_bilan) {
        const bool avecProblemes = m_bilan->decompte.total > 0;
        grpDestinatairesProb->setVisible(avecProblemes);
        affDoublonAutorise->setVisible(avecProblemes);
        cbDoublonsAutorises->setVisible(avecProblemes);
    }
    // Four conditions must hold together: a count has arrived, it found no problem, there is no
    // fault, and the label holds a positive number. With no problem or fault, "250" allows sending
    // and "0" does not; a text that is not a number reads as 0 and blocks too.
    m_peutEnvoyer = m_bilan && m_bilan->decompte.total == 0 && lbDefauts->count() == 0 &&
                    nbDestinataires->text().toInt() > 0;
    bpEnvoi->setVisible(m_peutEnvoyer);
    affRaisonBlocage->setText(m_peutEnvoyer ? QString() : TexteRaisonBlocage());
    affRaisonBlocage->setVisible(!m_peutEnvoyer);
    adjustSize();
}

namespace {
// Includes the verb, so the sentences built on it agree: 1 gives "1 recipient is", 3 gives "3
// recipients are".
QString Nombre(int n)
{
    return n == 1 ? QStringLiteral("1 recipient is") : QStringLiteral("%1 recipients are").arg(n);
}

// Named: the mandatory fields the message uses that are empty for some of them.
QString RaisonIncomplets(const DecompteProblemes::Bilan& bilan, const QStringList& colonnesExaminees)
{
    QStringList champs;
    QStringList vides;
    // Columns that are filled in for everyone are passed over, so only those that explain the
    // incomplete recipients are named.
    for (const auto& [colonne, n] : bilan.incompletsSans)
        if (n > 0) {
            champs << QStringLiteral("[%1]").arg(colonne);
            vides << QStringLiteral("%1 is empty for %2 of them").arg(colonne).arg(n);
        }
    if (champs.isEmpty()) // changed since the scan: the fields it examined
        for (const QString& colonne : colonnesExaminees)
            champs << QStringLiteral("[%1]").arg(colonne);
    // No column accounts for the incomplete recipients any more, so the text sends the user back
    // to the check instead of giving a figure.
    if (vides.isEmpty())
        vides << QStringLiteral("run the check again to see which");
    const QString utilises = champs.size() == 1
                                 ? champs.constFirst() + QStringLiteral(", a mandatory field")
                                 : champs.join(QStringLiteral(", ")) + QStringLiteral(", mandatory fields");
    // With 3 incomplete recipients and "City" empty for 3, this reads "3 recipients are
    // incomplete: the message uses [City], a mandatory field of the list" and ends that part with
    // "City is empty for 3 of them". The three values go in with one call, so a percent sign in a
    // column name is not taken for a placeholder.
    return QStringLiteral("%1 incomplete: the message uses %2 of the list, and a recipient whose value "
                          "is empty cannot receive it; %3. They are ticked \"Incomplete\" in the grid "
                          "above. Fill in the value (Change data), delete them, or take the field out "
                          "of the message.")
        .arg(Nombre(bilan.decompte.incomplets), utilises, vides.join(QStringLiteral(", ")));
}

// Gives one sentence for each category with a count above zero, each naming its grid column and
// the way to clear it. The list is empty when no category has any.
QStringList RaisonsProblemes(const DecompteProblemes::Bilan& bilan, const QStringList& colonnesExaminees)
{
    const ProblemesDestinataires::Decompte& d = bilan.decompte;
    QStringList raisons;
    if (d.incomplets > 0)
        raisons << RaisonIncomplets(bilan, colonnesExaminees);
    if (d.invalides > 0)
        raisons << QStringLiteral(
                       "%1 written with a wrong address (\"Wrong adresse\" in the grid above): correct them "
                       "(Change data) or delete them (tick \"Invalids\", then Delete).")
                       .arg(Nombre(d.invalides));
    if (d.listeRouge > 0)
        raisons << QStringLiteral("%1 on a remove list or in an excluded domain (\"Remove List\" in the grid "
                                  "above): delete them (tick "
                                  "\"In red list\", then Delete).")
                       .arg(Nombre(d.listeRouge));
    if (d.hardBounces > 0)
        raisons << QStringLiteral("%1 among the bounced addresses (\"Bounces\" in the grid above): delete "
                                  "them (tick \"Bounces\", then Delete).")
                       .arg(Nombre(d.hardBounces));
    // Duplicates are the one category that can also be accepted, so the text offers the tick box
    // before the deletion; its wording has its own singular and plural.
    if (d.doublons > 0)
        raisons << QStringLiteral("%1 (\"Duplicate\" in the grid above): tick \"Allow duplicated mail\", or "
                                  "delete them (tick \"Duplicates\", then Delete).")
                       .arg(d.doublons == 1 ? QStringLiteral("1 recipient is a duplicate of another "
                                                             "recipient's address")
                                            : QStringLiteral("%1 recipients are duplicates of other "
                                                             "recipients' addresses")
                                                  .arg(d.doublons));
    return raisons;
}
} // namespace

// Begins with the state of the count: its problems once it has arrived, its failure, or the fact
// that it is still running. The missing recipients and the faults are added whatever that state
// is, so the user sees all the reasons together.
QString TfStartEmailing::TexteRaisonBlocage() const
{
    QStringList raisons;
    if (m_bilan)
        raisons << RaisonsProblemes(*m_bilan, m_colonnesExaminees);
    else if (!m_echecDecompte.isEmpty())
        raisons << QStringLiteral(
                       "The recipients with a problem could not be counted: %1%2 Close this dialog "
                       "and start the campaign again to check once more.")
                       .arg(m_echecDecompte,
                            m_echecDecompte.endsWith(QLatin1Char('.')) ? QString() : QStringLiteral("."));
    else
        raisons << QStringLiteral("The recipients with a problem are being counted: the campaign can start "
                                  "once none is found.");
    // The same reading of the label as in the send condition, so the button and the explanation
    // agree.
    if (nbDestinataires->text().toInt() <= 0)
        raisons << QStringLiteral("The message has no recipient: add some on the recipient page.");
    if (lbDefauts->count() > 0)
        raisons << QStringLiteral("The errors listed above must be corrected first.");
    // The heading already carries the first dash and the separator adds the others, so each reason
    // starts its own line.
    return QStringLiteral("The campaign cannot start:\n- ") + raisons.join(QStringLiteral("\n- "));
}

// Runs the scan, with any deletions asked for, and returns once it has ended. The result is the
// number of recipients, or no value when the user stopped it; an error is thrown as
// ErreurBaseDeDonnees.
std::optional<int> TfStartEmailing::VerifierDestinataires(const VerificationCampagne& verification,
                                                          bool supprimerDoublons, bool supprimerInvalides,
                                                          bool supprimerListeRouge, bool supprimerNpai)
{
    // The duplicate box is read when the task is created, which is why changing it needs a new
    // scan. The task lives on this stack frame, and the stop function below refers to it, so it
    // must not leave before the progress dialog has returned.
    TacheMajTDestinatairesProb tache(*sgbd, VerificationDestinataires::ParametresMessageOuvert(),
                                     verification.BalisesUtilisees, verification.ColonnesObligatoires,
                                     cbDoublonsAutorises->isChecked(), supprimerDoublons, supprimerInvalides,
                                     supprimerListeRouge, supprimerNpai);
    TacheMajTDestinatairesProb::Affichage affichage;
    // Progress goes to the dialog through AppelSynchronise instead of touching its widgets from
    // the task's callback.
    const auto position = [](int pourcent) {
        TfTacheTraitement::AppelSynchronise(
            [pourcent](TfTacheTraitement& d) { d.DefinirPosition(pourcent); });
    };
    affichage.progression = [position](const TacheMajTDestinatairesProb& t) {
        position(t.PourcentAnalyse());
    };
    affichage.progressionSuppression = [position](const TacheMajTDestinatairesProb& t) {
        position(t.PourcentSuppression());
    };
    affichage.terminer = [](bool reussi) { TfTacheTraitement::TerminerTravail(reussi); };
    tache.DefinirAffichage(affichage);
    // Cancel stops a deletion's range under way on the server: what the counts say is what the
    // database holds.
    const bool termine = TfTacheTraitement::LancerArretable(
        this, tache, [&tache] { tache.Arreter(); }, false, QStringLiteral("Running"),
        QStringLiteral("Campaign verification"));
    // A failed scan must not leave a campaign that looks checked.
    if (!tache.Erreur().isEmpty())
        throw ErreurBaseDeDonnees(tache.Erreur());
    // Reached only without an error: a failure is thrown above even if the task also reports that
    // it did not finish, so it is not mistaken for a stop by the user.
    if (!termine) {
        // The dialog closes on a stop: the rows a stopped deletion took are told before it goes.
        if (const QString bilan = tache.BilanSuppressionInterrompue(); !bilan.isEmpty())
            boiteMessage().information(bilan, BoiteMessage::Ok, QStringLiteral("Info"));
        return std::nullopt;
    }
    return tache.TotalDestinataires();
}

void TfStartEmailing::OuvrirProblemes()
{
    // Handed over at each opening, so a function assigned after this dialog was built is the one
    // the panel uses.
    panneau->modifierDestinataire = modifierDestinataire;
    panneau->Ouvrir();
    // Sizes the grid to what is there now; the connection below does it once more and then removes
    // itself, so later changes do not keep moving the columns.
    AjusterColonnesProblemes();
    // The rows are read in the background: measured again once the first come.
    if (const QAbstractItemModel* modele = dbgDestinatairesProb->model())
        connect(modele, &QAbstractItemModel::dataChanged, this, &TfStartEmailing::AjusterColonnesProblemes,
                Qt::SingleShotConnection);
}

// Each column as wide as what it shows (a long one within reason), and the grid, so the dialog,
// as wide as its columns need within the screen.
void TfStartEmailing::AjusterColonnesProblemes()
{
    QTableView& grille = *dbgDestinatairesProb;
    if (!grille.model())
        return;
    const QScreen* ecran = screen();
    // Leaves 80 pixels of the screen free, and takes 1024 as the width when no screen is known: a
    // 1920-pixel screen gives 1840.
    const int maximum = (ecran ? ecran->availableGeometry().width() : 1024) - 80;
    grille.resizeColumnsToContents();
    // Starts from both frame edges and the vertical scroll bar, so the columns still fit when that
    // bar appears.
    int largeur = 2 * grille.frameWidth() + grille.verticalScrollBar()->sizeHint().width();
    for (int colonne = 0; colonne < grille.model()->columnCount(); ++colonne) {
        if (grille.isColumnHidden(colonne))
            continue;
        // No column takes more than half the available width: with a maximum of 1840, one that
        // needs 1200 is cut to 920.
        grille.setColumnWidth(colonne, qMin(grille.columnWidth(colonne), maximum / 2));
        largeur += grille.columnWidth(colonne);
    }
    // Keeps the width between 640 and the maximum: with 1840 available, 500 becomes 640 and 2300
    // becomes 1840. On a 700-pixel screen the maximum is 620, below the lower bound; the inner
    // qMax lifts it to 640, since qBound needs its limits in order.
    grille.setMinimumWidth(
        qBound(LargeurMinimaleProblemes, largeur, qMax(LargeurMinimaleProblemes, maximum)));
    // Rows that come once the dialog shows widen it as its opening would have.
    if (isVisible() && layout()) {
        // The layout is recomputed first, so that minimumSizeHint already counts the grid's new
        // width. The dialog is only enlarged here, never made smaller.
        layout()->activate();
        resize(size().expandedTo(minimumSizeHint()));
    }
}

void TfStartEmailing::VerifierApresCorrection()
{
    // Asks RecevoirDecompte for a full check if the count started next finds nothing. Most
    // corrections leave other problems, and a count is then enough.
    m_verifierSiAucun = true;
    AfficherPossibiliteEnvoi();
}

void TfStartEmailing::bpSuppressionClick()
{
    panneau->bpSuppressionClick();
}

void TfStartEmailing::bpModificationClick()
{
    panneau->bpModificationClick();
}

void TfStartEmailing::bpSuppressionMultipleClick()
{
    panneau->bpSuppressionMultipleClick();
}

void TfStartEmailing::cbDoublonsAutorisesClick()
{
    // The scan is what marks duplicates and it takes the box into account, so the new choice needs
    // a full check; no deletion is asked for.
    VerifierCampagne(false, false, false, false, false);
}

void TfStartEmailing::bpPrevisuClick()
{
    if (afficherPrevisualisation)
        afficherPrevisualisation();
}

void TfStartEmailing::bpAbandonClick()
{
    reject();
}

// Tells the user and answers false when the station has no Smtp setting. An unreadable setting
// counts as a missing one.
bool TfStartEmailing::VerifierSmtp()
{
    if (!ParametrePoste(QStringLiteral("Smtp")).isEmpty())
        return true;
    boiteMessage().information(QStringLiteral("Unable to send, you should configure the Smtp parameter"));
    return false;
}

bool TfStartEmailing::VerifierConnexionInternet()
{
    if (connexionInternet())
        return true;
    boiteMessage().information(QStringLiteral("Unable to send, no Internet connection"));
    return false;
}

// Tests everything again although the button shows only when sending is possible, because the data
// may have changed since. Each refusal tells its reason and leaves the dialog open.
void TfStartEmailing::bpEnvoiClick()
{
    // A click that arrives while a message or the launch of an earlier one is still open is
    // dropped, so one campaign is not launched twice.
    if (m_envoiEnCours)
        return;
    const CurseurOccupe curseur;
    const DrapeauTenu section(m_envoiEnCours);
    // Once accepted, this showing of the dialog has already had its launch.
    if (result() == QDialog::Accepted)
        return;
    if (!VerifierSmtp() || !VerifierConnexionInternet())
        return;
    // Comes before the tests that read m_bilan. The two messages separate a count still running
    // from one that failed.
    if (!m_bilan) {
        boiteMessage().information(
            m_echecDecompte.isEmpty()
                ? QStringLiteral("Unable to send yet, the recipients are still being checked")
                : QStringLiteral("Unable to send, the recipients could not be checked"));
        return;
    }
    // Counted again: the station's problem rows are few to none here.
    if (m_bilan->decompte.total > 0 || CompterProblemesPoste() > 0) {
        boiteMessage().information(QStringLiteral("Unable to send, invalid recipients"));
        return;
    }
    if (nbDestinataires->text().toInt() <= 0) {
        boiteMessage().information(QStringLiteral("Unable to send, no recipient"));
        return;
    }
    if (lbDefauts->count() > 0) {
        boiteMessage().information(QStringLiteral("Unable to send"));
        return;
    }
    // The dialog closes even if the launch was refused: LancerCampagne has then shown the reason,
    // and the outcome stays in m_dernierLancement.
    LancerCampagne(false, nullptr);
    accept();
}

// Goes straight to the launch with the given recipients, without looking at the campaign's own
// list, its problems or its faults.
void TfStartEmailing::LancerTest(const std::vector<std::unique_ptr<Destinataire>>& destinatairesTest)
{
    if (VerifierSmtp() && VerifierConnexionInternet())
        LancerCampagne(true, &destinatairesTest);
}

// Builds the request and launches it, for a real campaign or a test. The list of test recipients
// is null for a real one. Both outcomes are stored in m_dernierLancement, and only a successful
// launch is announced.
void TfStartEmailing::LancerCampagne(bool test,
                                     const std::vector<std::unique_ptr<Destinataire>>* destinatairesTest)
{
    // The application services are optional: without them the station's settings are not read
    // again and the request has no function to start the sending client.
    ServicesApplication* services = servicesApplication ? servicesApplication() : nullptr;
    if (services)
        services->RelireParametresPoste();
    RafraichirSiOuvert(dmProg->tCompteurs);
    // A test does not rely on FormShow having computed the size, so it measures the message now.
    if (test)
        TailleMessageKo = LancementCampagne::TailleKo(CalculerTailleMessage(false));
    DemandeLancement demande;
    demande.indiceMessage = varGlob().IndiceMessage;
    demande.indiceDossier = varGlob().IndiceDossier;
    demande.utilisateur = varGlob().NomUtilisateur;
    demande.idNumber = varGlob().IdNumber;
    demande.momentPlanifie = QDateTime(edDatePlanification->date(), edHeurePlanification->time());
    demande.tailleMessageKo = TailleMessageKo;
    // A test takes its route from ViaServiceTest and ignores the box, which belongs to the real
    // campaign.
    demande.viaService = test ? ViaServiceTest : cbSendViaASP->isChecked();
    demande.test = test;
    demande.urlServeurSuivi = ParametreGeneral(QStringLiteral("URLTrackingServer"));
    demande.urlServiceEnvoi = ParametreGeneral(QStringLiteral("URLASPServer"));
    // Only the address is passed: the list stays the caller's and must last through the call to
    // Lancer.
    demande.destinatairesTest = destinatairesTest;
    if (test)
        demande.champsDestinataires = ColonnesDestinataires();
    if (services)
        demande.demarrerClientEnvoi = [services] { services->DemarrerClientEnvoi(); };
    // The result is kept after the call, so its outcome, reason and tracking index remain
    // available once the dialog has closed.
    m_dernierLancement = LancementCampagne(*sgbd, dmProg->Compteurs()).Lancer(demande);
    if (m_dernierLancement->issue != ResultatLancement::Lancee)
        boiteMessage().information(m_dernierLancement->raison);
    else
        AnnonceLancements::Instance().Annoncer(m_dernierLancement->indiceSuivi, test);
    // Refreshed after a refusal as well as a success, so open views of the tracking tables show
    // what the database now holds.
    for (DataSet* d : {&dmProg->tEntSuivis, &dmProg->tEntSuiviAEnvoyer, &dmProg->tEntSuiviEnvoye})
        RafraichirSiOuvert(*d);
}
