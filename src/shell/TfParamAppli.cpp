/*
 * Edits the settings of a workstation in a six-page modal dialog over a dataset row. LiaisonChamps
 * binds most edits to columns, while the database page is read from and written to a section of
 * the ini file instead. OK works in a fixed order: addresses completed, entries validated,
 * settings checked, ini section written, rows posted, then accept. When the session ends with
 * unsaved input, it is posted or kept in a JSON copy that the next show offers back. Each show
 * also starts a version check, whose answer may reveal the update button to an administrator.
 */
#include "shell/TfParamAppli.h"
#include "shell/ApplicationEmail.h"

#include "core/BoiteMessage.h"
#include "core/Compress.h"
#include "core/FileFct.h"
#include "core/InfoVersion.h"
#include "core/Utils.h"
#include "core/UtilsAppli.h"
#include "core/UtilsInternet.h"
#include "core/VarGlob.h"
#include "database/CompteursAppli.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/ParamConnectionSGBD.h"
#include "database/SGBD.h"
#include "database/TdmProg.h"
#include "database/VerrousAppli.h"
#include "database/dataset/ChampDonnees.h"
#include "database/dataset/DataSet.h"
#include "shell/BpRollover.h"
#include "shell/CompteEmail.h"
#include "shell/DialogueSaisie.h"
#include "shell/EmplacementImage.h"
#include "shell/FichiersExecution.h"
#include "shell/LiaisonChamps.h"
#include "shell/MailWebFTP.h"
#include "shell/RepriseDialogue.h"
#include "shell/SectionBaseDeDonnees.h"
#include "shell/TacheTelechargement.h"
#include "shell/TfRechercheEditeur.h"
#include "shell/TfSelectProvider.h"
#include "shell/TfTelechargement.h"

#include <QApplication>
#include <QComboBox>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QTabWidget>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <stdexcept>

TfParamAppli* fParamAppli = nullptr;

namespace {

// Makes a widget of type T and names it. The parent owns the result; a null parent, as the pages
// use, leaves it without an owner until addTab hands it to the tab widget.
template <typename T> T* Controle(QWidget* parent, const QString& nom)
{
    auto* c = new T(parent);
    c->setObjectName(nom);
    return c;
}

EmplacementImage* Bouton(QWidget* parent, const QString& nom, QSize taille = {84, 26})
{
    auto* b = Controle<EmplacementImage>(parent, nom);
    b->setFixedSize(taille);
    return b;
}

// Serves both as the column bound to the multi-line text and as its key in the recovery copy.
// Changing it would leave the text in an existing copy without a match.
const QString ColonneTexteDesabonnement = QStringLiteral("Texte Desabonnement Msg Texte");

QLabel* Libelle(QWidget* parent, const QString& texte, const QString& nom = {})
{
    auto* l = new QLabel(texte, parent);
    if (!nom.isEmpty())
        l->setObjectName(nom);
    return l;
}

// A group of label / control rows, with optional trailing text or widget per row.
class Grille
{
public:
    // The layout installs itself on the group box, which then owns it. The Grille object only
    // keeps the row count, so it can be a local that ends after the last row is added.
    explicit Grille(QGroupBox* groupe) : m_grille(new QGridLayout(groupe)) {}
    void Ligne(QWidget* libelle, QWidget* controle, QWidget* apres = nullptr)
    {
        // The label names its control (the recovery offer reads it).
        if (auto* texte = qobject_cast<QLabel*>(libelle))
            texte->setBuddy(controle);
        m_grille->addWidget(libelle, m_ligne, 0);
        m_grille->addWidget(controle, m_ligne, 1);
        if (apres)
            m_grille->addWidget(apres, m_ligne, 2);
        ++m_ligne;
    }

private:
    QGridLayout* m_grille;
    int m_ligne = 0;
};

// A framed, word-wrapped text. Because of the wrapping its height depends on the width it gets,
// which is why GarderHauteurPages asks for a height for a given width.
QGroupBox* Info(QWidget* parent, const QString& texte, const QString& nom = {})
{
    auto* groupe = new QGroupBox(QStringLiteral("Info"), parent);
    if (!nom.isEmpty())
        groupe->setObjectName(nom);
    auto* t = new QLabel(texte, groupe);
    t->setWordWrap(true);
    (new QVBoxLayout(groupe))->addWidget(t);
    return groupe;
}

// Previous / next buttons at the foot of a page.
void Navigation(QVBoxLayout* colonne, EmplacementImage* precedent, EmplacementImage* suivant)
{
    // Either button may be null: the first page has no previous one and the last has no next one.
    // The stretch between them keeps a lone "next" at the right, and the stretch added to the
    // column pushes the row to the bottom of the page.
    auto* ligne = new QHBoxLayout;
    if (precedent)
        ligne->addWidget(precedent);
    ligne->addStretch();
    if (suivant)
        ligne->addWidget(suivant);
    colonne->addStretch();
    colonne->addLayout(ligne);
}

// Shared by the type list, the security list and the test in cbSelectTypeSGBDChange, so that the
// entry shown and the text compared cannot drift apart.
const QLatin1String TexteTypeSqlServer("SQL SERVER");

// The account kinds of the list, their server labels and default ports (the list's index is
// the TypeCompteTracking code).
struct GenreCompte
{
    const char* texte;
    const char* libelleServeur;
};
// The order is part of the stored data: moving an entry changes the meaning of rows already saved.
// A change in the number of entries also needs the upper bound of 3 changed in FormShow and in
// edTypeCompteTrackingChange.
const GenreCompte GenresComptes[] = {{"POP", "POP3 Server"},
                                     {"POPS (SSL)", "POPS Server (SSL)"},
                                     {"IMAP", "IMAP Server"},
                                     {"IMAP (SSL)", "IMAP Server (SSL)"}};

} // namespace

// The dialog works on the caller's dataset itself (EnregistrerLignes compares its address with the
// data module's), so the dataset must outlive the dialog. The order in the body matters: the page
// methods fill the widget pointers that the tabs, the bindings, the key tracking and the
// connections then use.
TfParamAppli::TfParamAppli(QWidget* proprietaire, DataSet& parametres, Options options)
    : DialogueOkAnnuler(proprietaire, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint),
      m_parametres(parametres), m_options(std::move(options)), m_liaison(new LiaisonChamps(parametres, this)),
      m_verificationVersion(new VerificationVersion(this))
{
    connect(m_verificationVersion, &VerificationVersion::terminee, this,
            &TfParamAppli::AfficherVersionDisponible);
    setObjectName(QStringLiteral("fParamAppli"));
    setModal(true);
    pageControl = Controle<QTabWidget>(this, QStringLiteral("pageControl"));
    CreerPageInformation();
    CreerPageEnvoi();
    CreerPageReception();
    CreerPageMessage();
    CreerPageWebMail();
    CreerPageBaseDeDonnee();
    CreerBoutons();
    // The pages were made without a parent; from here the tab widget owns them. This order is the
    // order of the tabs, and the empty captions are replaced further on.
    for (QWidget* page : {tabInformation, tabEnvoi, tabReception, tabMessage, tabWebMail, tabBaseDeDonnee})
        pageControl->addTab(page, QString());
    // FormCreate's caption; the others are FormShow's.
    pageControl->setTabText(pageControl->indexOf(tabWebMail), QStringLiteral("Online message"));

    // Pairs each bound single-line edit with its column. The same list feeds the binder and
    // m_liens, which Modifiee, EcrireReprise and ProposerReprise walk: an edit added here is
    // bound, watched for changes and kept in the recovery copy. A column holding a password must
    // also be added to the secrets of EcrireReprise.
    const std::pair<QLineEdit*, const char*> liens[] = {{DBEdit6, "Sender"},
                                                        {editAdresseEmailReponse, "Reply Email"},
                                                        {edServeurSmtp, "Smtp"},
                                                        {DBEdit10, "Utilisateur Smtp"},
                                                        {DBEdit11, "Pass Smtp"},
                                                        {DBEdit3, "PortSmtp"},
                                                        {DBEdit13, "Nb Email By Session"},
                                                        {DBEdit14, "Wait Session"},
                                                        {edServeurPop, "Pop"},
                                                        {edPortPort, "PortPop"},
                                                        {edAdresseEmailCVL, "Email CVL"},
                                                        {edUtilisateurEmailCVL, "Utilisateur Email CVL"},
                                                        {edMotDePasseCVL, "Pass Email CVL"},
                                                        {DBEdit19, "Periode Pop Email"},
                                                        {edEditeurHtml, "Editeur Html"},
                                                        {edURLDesabonnement, "URLWebRemove"},
                                                        {edURLFTP, "URLFtp"},
                                                        {edPortFTP, "PortFtp"},
                                                        {edUserFTP, "UserFtp"},
                                                        {edPasswordFTP, "PasswordFtp"},
                                                        {edUrlVisuMailWeb, "URLWeb"}};
    for (const auto& [edit, colonne] : liens) {
        m_liaison->Lier(edit, QString::fromLatin1(colonne));
        m_liens.append({edit, QString::fromLatin1(colonne)});
    }
    // Bound apart because m_liens holds QLineEdit pointers only. Modifiee and the recovery copy
    // therefore handle this multi-line text in lines of their own.
    m_liaison->Lier(DBRichEdit1, ColonneTexteDesabonnement);
    VerifierNombres();

    // The form sees every key first: Enter confirms also inside the multi-line text.
    for (QWidget* w : findChildren<QWidget*>()) {
        if (qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
            qobject_cast<QTabWidget*>(w))
            SuivreClavier(w);
    }
    // In a Qt scroll area the viewport is a widget of its own that receives the mouse events, so a
    // filter on the edit alone would not see them.
    DBRichEdit1->viewport()->installEventFilter(this);

    auto* boutons = new QHBoxLayout;
    boutons->addWidget(bpTmp);
    boutons->addStretch();
    boutons->addWidget(bpValidParametres);
    boutons->addWidget(bpAbandonParametres);
    auto* colonne = new QVBoxLayout(this);
    colonne->addWidget(pageControl);
    colonne->addLayout(boutons);
    colonne->setSizeConstraint(QLayout::SetFixedSize);

    ConnecterGarde(bpValidParametres, &EmplacementImage::clic, this, &TfParamAppli::bpValidParametresClick);
    ConnecterGarde(bpAbandonParametres, &EmplacementImage::clic, this,
                   &TfParamAppli::bpAbandonParametresClick);
    ConnecterGarde(bpSelectEditeurHTML, &EmplacementImage::clic, this,
                   &TfParamAppli::bpSelectEditeurHTMLClick);
    ConnecterGarde(bpParcourir, &EmplacementImage::clic, this, &TfParamAppli::bpParcourirClick);
    ConnecterGarde(bpRechercher, &EmplacementImage::clic, this, &TfParamAppli::bpRechercherClick);
    ConnecterGarde(bpTestPop, &EmplacementImage::clic, this, &TfParamAppli::bpTestPopClick);
    ConnecterGarde(bpTestFTP, &EmplacementImage::clic, this, &TfParamAppli::bpTestFTPClick);
    ConnecterGarde(bpTestConnectSgbd, &EmplacementImage::clic, this, &TfParamAppli::bpTestConnectSgbdClick);
    ConnecterGarde(bpVerification, &EmplacementImage::clic, this, &TfParamAppli::bpVerificationClick);
    ConnecterGarde(bpMaj, &EmplacementImage::clic, this, &TfParamAppli::bpMajClick);
    // QComboBox emits activated for a choice made by the user, not for setCurrentIndex, so true
    // can be passed here. It is also emitted when the same entry is chosen again, which puts the
    // default port back.
    ConnecterGarde(edTypeCompteTracking, &QComboBox::activated, this,
                   [this] { edTypeCompteTrackingChange(true); });
    // Unlike activated, this signal also follows changes made by code. That is why
    // PreparerPageBaseDeDonnee blocks it while loading and FormShow calls the handler itself.
    ConnecterGarde(cbSelectTypeSGBD, &QComboBox::currentIndexChanged, this,
                   &TfParamAppli::cbSelectTypeSGBDChange);
    // Left for another control of the dialog: a box, another window or the dialog's close taking
    // the focus does not normalise (nor refuse) the address.
    for (const auto& [edit, sortie] : {std::pair{edURLFTP, &TfParamAppli::edURLFTPExit},
                                       std::pair{edUrlVisuMailWeb, &TfParamAppli::edUrlVisuMailWebExit},
                                       std::pair{edURLDesabonnement, &TfParamAppli::edURLDesabonnementExit}})
        ConnecterGarde(edit, &QLineEdit::editingFinished, this, [this, sortie] {
            // The result is dropped: RemplacerTexte has already reported a refusal, and only OK
            // and the FTP test have something to stop.
            if (isActiveWindow())
                (this->*sortie)();
        });
    // The numbers of the "previous" buttons have a gap: there is no bpPrecedent4, so bpPrecedent5
    // stands on tabWebMail and bpPrecedent6 on tabBaseDeDonnee.
    Naviguer(bpSuivant1, tabEnvoi);
    Naviguer(bpSuivant2, tabReception);
    Naviguer(bpSuivant3, tabMessage);
    Naviguer(bpSuivant4, tabWebMail);
    Naviguer(bpSuivant5, tabBaseDeDonnee);
    Naviguer(bpPrecedent1, tabInformation);
    Naviguer(bpPrecedent2, tabEnvoi);
    Naviguer(bpPrecedent3, tabReception);
    Naviguer(bpPrecedent5, tabMessage);
    Naviguer(bpPrecedent6, tabWebMail);
}

TfParamAppli::~TfParamAppli()
{
    // In Afficher the former pointer has already been put back when the dialog is destroyed, so
    // the test fails and that pointer survives. If exec() throws, the global still points here and
    // is cleared instead of dangling.
    if (fParamAppli == this)
        fParamAppli = nullptr;
}

void TfParamAppli::Naviguer(EmplacementImage* bouton, QWidget* page)
{
    // The target is the page itself, not a tab number, so a change in the order of the tabs needs
    // no change here.
    ConnecterGarde(bouton, &EmplacementImage::clic, this,
                   [this, page] { pageControl->setCurrentWidget(page); });
}

void TfParamAppli::CreerPageInformation()
{
    tabInformation = Controle<QWidget>(nullptr, QStringLiteral("tabInformation"));
    affVersion = Libelle(tabInformation, {}, QStringLiteral("affVersion"));
    affInfosVersionDisponible = Libelle(tabInformation, {}, QStringLiteral("affInfosVersionDisponible"));
    lienSiteWeb = Libelle(tabInformation, {}, QStringLiteral("lienSiteWeb"));
    lienSupport = Libelle(tabInformation, {}, QStringLiteral("lienSupport"));
    // Both settings are needed: the interaction flags make the anchor respond to mouse and
    // keyboard, and setOpenExternalLinks passes its target to the system. The texts with the
    // anchors come in FormShow.
    for (QLabel* lien : {lienSiteWeb, lienSupport}) {
        lien->setOpenExternalLinks(true);
        lien->setTextInteractionFlags(Qt::TextBrowserInteraction);
    }
    bpMaj = Bouton(tabInformation, QStringLiteral("bpMaj"));
    bpSuivant1 = Bouton(tabInformation, QStringLiteral("bpSuivant1"));
    auto* colonne = new QVBoxLayout(tabInformation);
    auto* titre = Libelle(tabInformation, QStringLiteral("Corvanel"));
    QFont police = titre->font();
    // Relative to the font in use: a 9-point font gives a 15-point title.
    police.setPointSize(police.pointSize() + 6);
    police.setBold(true);
    titre->setFont(police);
    colonne->addWidget(titre);
    colonne->addWidget(affVersion);
    colonne->addWidget(affInfosVersionDisponible);
    colonne->addWidget(bpMaj);
    colonne->addWidget(lienSiteWeb);
    colonne->addWidget(lienSupport);
    Navigation(colonne, nullptr, bpSuivant1);
}

void TfParamAppli::CreerPageEnvoi()
{
    tabEnvoi = Controle<QWidget>(nullptr, QStringLiteral("tabEnvoi"));
    auto* expediteur = new QGroupBox(QStringLiteral("Sender"), tabEnvoi);
    DBEdit6 = Controle<QLineEdit>(expediteur, QStringLiteral("DBEdit6"));
    editAdresseEmailReponse = Controle<QLineEdit>(expediteur, QStringLiteral("editAdresseEmailReponse"));
    Grille g1(expediteur);
    g1.Ligne(Libelle(expediteur, QStringLiteral("Sender name")), DBEdit6);
    g1.Ligne(Libelle(expediteur, QStringLiteral("Reply Email address")), editAdresseEmailReponse);

    auto* serveur = new QGroupBox(QStringLiteral("Outgoing server"), tabEnvoi);
    edServeurSmtp = Controle<QLineEdit>(serveur, QStringLiteral("edServeurSmtp"));
    // Whatever its name says, this button opens the list of SMTP servers (see
    // bpSelectEditeurHTMLClick), hence its place on the server's row.
    bpSelectEditeurHTML = Bouton(serveur, QStringLiteral("bpSelectEditeurHTML"));
    DBEdit10 = Controle<QLineEdit>(serveur, QStringLiteral("DBEdit10"));
    DBEdit11 = Controle<QLineEdit>(serveur, QStringLiteral("DBEdit11"));
    DBEdit11->setEchoMode(QLineEdit::Password);
    DBEdit3 = Controle<QLineEdit>(serveur, QStringLiteral("DBEdit3"));
    Grille g2(serveur);
    g2.Ligne(Libelle(serveur, QStringLiteral("SMTP server")), edServeurSmtp, bpSelectEditeurHTML);
    g2.Ligne(Libelle(serveur, QStringLiteral("SMTP login")), DBEdit10,
             Libelle(serveur, QStringLiteral("(Optionnal)")));
    g2.Ligne(Libelle(serveur, QStringLiteral("SMTP password")), DBEdit11,
             Libelle(serveur, QStringLiteral("(Optionnal)")));
    g2.Ligne(Libelle(serveur, QStringLiteral("Stmp server port")), DBEdit3,
             Libelle(serveur, QStringLiteral("(default port:25)")));

    auto* vitesse = new QGroupBox(QStringLiteral("Outgoing speed"), tabEnvoi);
    DBEdit13 = Controle<QLineEdit>(vitesse, QStringLiteral("DBEdit13"));
    DBEdit14 = Controle<QLineEdit>(vitesse, QStringLiteral("DBEdit14"));
    Grille g3(vitesse);
    g3.Ligne(Libelle(vitesse, QStringLiteral("Email pack settings")), DBEdit13);
    g3.Ligne(Libelle(vitesse, QStringLiteral("Interval")), DBEdit14,
             Libelle(vitesse, QStringLiteral("seconds")));

    bpPrecedent1 = Bouton(tabEnvoi, QStringLiteral("bpPrecedent1"));
    bpSuivant2 = Bouton(tabEnvoi, QStringLiteral("bpSuivant2"));
    auto* colonne = new QVBoxLayout(tabEnvoi);
    colonne->addWidget(expediteur);
    colonne->addWidget(serveur);
    colonne->addWidget(vitesse);
    colonne->addWidget(Info(
        tabEnvoi, QStringLiteral(
                      "Default settings used for any new campaign (sender name, reply email address)The SMTP "
                      "server parameters set the sending properties for the campaign (internet provider, "
                      "...)''Email pack settings'' define the quantity of email send by packs in order to "
                      "not saturate the SMTP server of your internet provider.")));
    Navigation(colonne, bpPrecedent1, bpSuivant2);
}

void TfParamAppli::CreerPageReception()
{
    tabReception = Controle<QWidget>(nullptr, QStringLiteral("tabReception"));
    grpCompteCVL = Controle<QGroupBox>(tabReception, QStringLiteral("grpCompteCVL"));
    grpCompteCVL->setTitle(QStringLiteral("Email account reserved for Corvanel"));
    edTypeCompteTracking = Controle<QComboBox>(grpCompteCVL, QStringLiteral("edTypeCompteTracking"));
    for (const GenreCompte& genre : GenresComptes)
        edTypeCompteTracking->addItem(QString::fromLatin1(genre.texte));
    // Created empty: edTypeCompteTrackingChange writes the label that goes with the selected kind.
    affTypeServeur = Libelle(grpCompteCVL, {}, QStringLiteral("affTypeServeur"));
    edServeurPop = Controle<QLineEdit>(grpCompteCVL, QStringLiteral("edServeurPop"));
    edPortPort = Controle<QLineEdit>(grpCompteCVL, QStringLiteral("edPortPort"));
    affAdresseEmailCVL =
        Libelle(grpCompteCVL, QStringLiteral("Email address"), QStringLiteral("affAdresseEmailCVL"));
    edAdresseEmailCVL = Controle<QLineEdit>(grpCompteCVL, QStringLiteral("edAdresseEmailCVL"));
    affNomUtilisateurEmailCVL = Libelle(grpCompteCVL, QStringLiteral("Email account user name"),
                                        QStringLiteral("affNomUtilisateurEmailCVL"));
    edUtilisateurEmailCVL = Controle<QLineEdit>(grpCompteCVL, QStringLiteral("edUtilisateurEmailCVL"));
    affMotDePasseUtilisateurEmailCVL = Libelle(grpCompteCVL, QStringLiteral("Email account password"),
                                               QStringLiteral("affMotDePasseUtilisateurEmailCVL"));
    edMotDePasseCVL = Controle<QLineEdit>(grpCompteCVL, QStringLiteral("edMotDePasseCVL"));
    edMotDePasseCVL->setEchoMode(QLineEdit::Password);
    affPeriodeLectureEmailCVL = Libelle(grpCompteCVL, QStringLiteral("Tracking read period"),
                                        QStringLiteral("affPeriodeLectureEmailCVL"));
    DBEdit19 = Controle<QLineEdit>(grpCompteCVL, QStringLiteral("DBEdit19"));
    bpTestPop = Bouton(grpCompteCVL, QStringLiteral("bpTestPop"));
    // A Grille row takes a single trailing widget, so the unit and the test button share this
    // container. Adding bpTestPop to its layout makes the container the button's parent. The zero
    // margins keep both in line with the row.
    auto* minutes = new QWidget(grpCompteCVL);
    auto* ligneMinutes = new QHBoxLayout(minutes);
    ligneMinutes->setContentsMargins(0, 0, 0, 0);
    ligneMinutes->addWidget(Libelle(minutes, QStringLiteral("min")));
    ligneMinutes->addWidget(bpTestPop);
    Grille g(grpCompteCVL);
    g.Ligne(Libelle(grpCompteCVL, QStringLiteral("Account type")), edTypeCompteTracking);
    g.Ligne(affTypeServeur, edServeurPop);
    g.Ligne(Libelle(grpCompteCVL, QStringLiteral("Port")), edPortPort);
    g.Ligne(affAdresseEmailCVL, edAdresseEmailCVL);
    g.Ligne(affNomUtilisateurEmailCVL, edUtilisateurEmailCVL);
    g.Ligne(affMotDePasseUtilisateurEmailCVL, edMotDePasseCVL);
    g.Ligne(affPeriodeLectureEmailCVL, DBEdit19, minutes);

    bpPrecedent2 = Bouton(tabReception, QStringLiteral("bpPrecedent2"));
    bpSuivant3 = Bouton(tabReception, QStringLiteral("bpSuivant3"));
    auto* colonne = new QVBoxLayout(tabReception);
    colonne->addWidget(grpCompteCVL);
    colonne->addWidget(
        Info(tabReception,
             QStringLiteral(
                 "in this section you define the email account Corvanel will use to manage all reply "
                 "information (read rate, visited links, remove demands,...)This parameters are identical "
                 "to any account definition made on any mailer such as Outlook, Thunderbird.This account "
                 "must be only used be Corvanel.")));
    Navigation(colonne, bpPrecedent2, bpSuivant3);
}

void TfParamAppli::CreerPageMessage()
{
    tabMessage = Controle<QWidget>(nullptr, QStringLiteral("tabMessage"));
    edEditeurHtml = Controle<QLineEdit>(tabMessage, QStringLiteral("edEditeurHtml"));
    edEditeurHtml->setMinimumWidth(260);
    bpParcourir = Bouton(tabMessage, QStringLiteral("bpParcourir"));
    bpRechercher = Bouton(tabMessage, QStringLiteral("bpRechercher"));
    DBRichEdit1 = Controle<QPlainTextEdit>(tabMessage, QStringLiteral("DBRichEdit1"));
    DBRichEdit1->setFixedHeight(110);
    edURLDesabonnement = Controle<QLineEdit>(tabMessage, QStringLiteral("edURLDesabonnement"));
    // Filled directly rather than through Grille, since the text and the address below span two
    // columns and the editor has two buttons. The labels get no buddy this way, which matters to
    // LibelleDe.
    auto* grille = new QGridLayout;
    grille->addWidget(Libelle(tabMessage, QStringLiteral("HTML editor")), 0, 0);
    grille->addWidget(edEditeurHtml, 0, 1);
    auto* boutons = new QHBoxLayout;
    boutons->addWidget(bpParcourir);
    boutons->addWidget(bpRechercher);
    grille->addLayout(boutons, 0, 2);
    auto* optOut = new QVBoxLayout;
    optOut->addWidget(Libelle(tabMessage, QStringLiteral("Opt-out message")));
    optOut->addWidget(Libelle(tabMessage, QStringLiteral("( for text message )")));
    optOut->addStretch();
    grille->addLayout(optOut, 1, 0);
    grille->addWidget(DBRichEdit1, 1, 1, 1, 2);
    grille->addWidget(Libelle(tabMessage, QStringLiteral("Unsubscribe web page")), 2, 0);
    grille->addWidget(edURLDesabonnement, 2, 1, 1, 2);
    bpPrecedent3 = Bouton(tabMessage, QStringLiteral("bpPrecedent3"));
    bpSuivant4 = Bouton(tabMessage, QStringLiteral("bpSuivant4"));
    auto* colonne = new QVBoxLayout(tabMessage);
    colonne->addLayout(grille);
    Navigation(colonne, bpPrecedent3, bpSuivant4);
}

void TfParamAppli::CreerPageWebMail()
{
    tabWebMail = Controle<QWidget>(nullptr, QStringLiteral("tabWebMail"));
    auto* groupe = new QGroupBox(tabWebMail);
    edURLFTP = Controle<QLineEdit>(groupe, QStringLiteral("edURLFTP"));
    edPortFTP = Controle<QLineEdit>(groupe, QStringLiteral("edPortFTP"));
    edUserFTP = Controle<QLineEdit>(groupe, QStringLiteral("edUserFTP"));
    edPasswordFTP = Controle<QLineEdit>(groupe, QStringLiteral("edPasswordFTP"));
    edPasswordFTP->setEchoMode(QLineEdit::Password);
    edUrlVisuMailWeb = Controle<QLineEdit>(groupe, QStringLiteral("edUrlVisuMailWeb"));
    bpTestFTP = Bouton(groupe, QStringLiteral("bpTestFTP"));
    Grille g(groupe);
    g.Ligne(Libelle(groupe, QStringLiteral("FTP server and folder")), edURLFTP);
    g.Ligne(Libelle(groupe, QStringLiteral("Port FTP")), edPortFTP);
    g.Ligne(Libelle(groupe, QStringLiteral("FTP user")), edUserFTP);
    g.Ligne(Libelle(groupe, QStringLiteral("FTP password")), edPasswordFTP);
    g.Ligne(Libelle(groupe, QStringLiteral("Web site URL")), edUrlVisuMailWeb, bpTestFTP);
    bpPrecedent5 = Bouton(tabWebMail, QStringLiteral("bpPrecedent5"));
    bpSuivant5 = Bouton(tabWebMail, QStringLiteral("bpSuivant5"));
    auto* colonne = new QVBoxLayout(tabWebMail);
    colonne->addWidget(groupe);
    colonne->addWidget(
        Info(tabWebMail, QStringLiteral("FTP parameters to duplicate your email on a web site")));
    Navigation(colonne, bpPrecedent5, bpSuivant5);
}

void TfParamAppli::CreerPageBaseDeDonnee()
{
    tabBaseDeDonnee = Controle<QWidget>(nullptr, QStringLiteral("tabBaseDeDonnee"));
    auto* groupe = new QGroupBox(tabBaseDeDonnee);
    affTypeBaseDeDonnee =
        Libelle(groupe, QStringLiteral("Select DB type"), QStringLiteral("affTypeBaseDeDonnee"));
    cbSelectTypeSGBD = Controle<QComboBox>(groupe, QStringLiteral("cbSelectTypeSGBD"));
    // The third entry is empty and can be selected like the others; EnregistrerPageBaseDeDonnee
    // refuses it when the page is saved.
    cbSelectTypeSGBD->addItems({QStringLiteral("MYSQL"), TexteTypeSqlServer, QString()});
    affSecurite = Libelle(groupe, QStringLiteral("Security"), QStringLiteral("affSecurite"));
    cbSecurite = Controle<QComboBox>(groupe, QStringLiteral("cbSecurite"));
    cbSecurite->addItems({QStringLiteral("WINDOWS"), TexteTypeSqlServer});
    affServeur = Libelle(groupe, QStringLiteral("Server"), QStringLiteral("affServeur"));
    // The edits of this page are not bound to columns: PreparerPageBaseDeDonnee fills them from
    // the ini file and EnregistrerPageBaseDeDonnee writes them back.
    edServeurSGBD = Controle<QLineEdit>(groupe, QStringLiteral("edServeurSGBD"));
    affBaseDonnee = Libelle(groupe, QStringLiteral("Database"), QStringLiteral("affBaseDonnee"));
    edBaseSGBD = Controle<QLineEdit>(groupe, QStringLiteral("edBaseSGBD"));
    affUtilisateurSGBD = Libelle(groupe, QStringLiteral("User"), QStringLiteral("affUtilisateurSGBD"));
    edUtilisateurSGBD = Controle<QLineEdit>(groupe, QStringLiteral("edUtilisateurSGBD"));
    affPasswordSGBD = Libelle(groupe, QStringLiteral("Password"), QStringLiteral("affPasswordSGBD"));
    edPasswordSGBD = Controle<QLineEdit>(groupe, QStringLiteral("edPasswordSGBD"));
    edPasswordSGBD->setEchoMode(QLineEdit::Password);
    bpTestConnectSgbd = Bouton(groupe, QStringLiteral("bpTestConnectSgbd"));
    bpVerification = Bouton(groupe, QStringLiteral("bpVerification"), {120, 26});
    Grille g(groupe);
    g.Ligne(affTypeBaseDeDonnee, cbSelectTypeSGBD);
    g.Ligne(affSecurite, cbSecurite);
    g.Ligne(affServeur, edServeurSGBD);
    g.Ligne(affBaseDonnee, edBaseSGBD);
    g.Ligne(affUtilisateurSGBD, edUtilisateurSGBD);
    g.Ligne(affPasswordSGBD, edPasswordSGBD, bpTestConnectSgbd);
    auto* verification = new QHBoxLayout;
    verification->addStretch();
    verification->addWidget(bpVerification);
    grpBoxInfoBaseDeDonnee =
        Info(tabBaseDeDonnee,
             QStringLiteral("Database parameter changes would be applied after restarting the application"),
             QStringLiteral("grpBoxInfoBaseDeDonnee"));
    bpPrecedent6 = Bouton(tabBaseDeDonnee, QStringLiteral("bpPrecedent6"));
    auto* colonne = new QVBoxLayout(tabBaseDeDonnee);
    colonne->addWidget(groupe);
    colonne->addLayout(verification);
    colonne->addWidget(grpBoxInfoBaseDeDonnee);
    Navigation(colonne, bpPrecedent6, nullptr);
}

void TfParamAppli::CreerBoutons()
{
    bpValidParametres = Bouton(this, QStringLiteral("bpValidParametres"));
    bpAbandonParametres = Bouton(this, QStringLiteral("bpAbandonParametres"));
    // Not a button but a read-only edit 4 pixels wide, without a frame, which
    // bpValidParametresClick uses as a place to put the focus. ClickFocus keeps it out of the Tab
    // order, while a call to setFocus still reaches it.
    bpTmp = Controle<QLineEdit>(this, QStringLiteral("bpTmp"));
    bpTmp->setReadOnly(true);
    bpTmp->setFrame(false);
    bpTmp->setFocusPolicy(Qt::ClickFocus);
    bpTmp->setFixedWidth(4);
    bpTmp->setStyleSheet(QStringLiteral("background: transparent"));
}

// ---------------------------------------------------------------------------------------------
// Opening

bool TfParamAppli::Afficher(QWidget* proprietaire, Options options)
{
    // The data module must exist before the call, since its tParamAppli is taken straight away.
    // The former global is put back afterwards, so a nested call leaves the outer dialog
    // registered.
    TfParamAppli dialogue(proprietaire, dmProg->tParamAppli, std::move(options));
    TfParamAppli* precedent = fParamAppli;
    fParamAppli = &dialogue;
    const bool ok = dialogue.exec() == QDialog::Accepted;
    fParamAppli = precedent;
    return ok;
}

// ---------------------------------------------------------------------------------------------
// Show and hide

void TfParamAppli::FormShow()
{
    // Made anew at each show and deleted at the hide. Deleting first covers a show that no hide
    // came before; deleting a null pointer does nothing.
    delete fSelectProvider;
    fSelectProvider = new TfSelectProvider(this);

    setWindowTitle(QStringLiteral("Application settings"));
    const std::pair<QWidget*, const char*> onglets[] = {{tabInformation, "About"},
                                                        {tabEnvoi, "Send"},
                                                        {tabReception, "Email account"},
                                                        {tabMessage, "Message"},
                                                        {tabBaseDeDonnee, "Database"}};
    for (const auto& [page, texte] : onglets)
        pageControl->setTabText(pageControl->indexOf(page), QString::fromLatin1(texte));
    bpSelectEditeurHTML->setToolTip(QStringLiteral("Select SMTP server in list"));
    bpParcourir->setToolTip(QStringLiteral("Select external HTML editor"));
    bpRechercher->setToolTip(QStringLiteral("Auto-search for HTML editor"));

    ListeBoutons = std::make_unique<std::vector<std::unique_ptr<BpRollover>>>();
    // Pairs a button with its normal image and the one shown under the mouse. The list owns what
    // is built here, so FormHide ends all of it with one reset.
    auto construire = [this](EmplacementImage* e, const char* normale, const char* survol) {
        ListeBoutons->push_back(
            std::make_unique<BpRollover>(e, QString::fromLatin1(normale), QString::fromLatin1(survol)));
    };
    construire(bpParcourir, "btn_txt_parcourir_off", "btn_txt_parcourir_on");
    construire(bpRechercher, "btn_txt_rechercher_off", "btn_txt_rechercher_on");
    construire(bpSelectEditeurHTML, "Btn_select_off", "Btn_select_on");
    construire(bpValidParametres, "Btn_OK_off", "Btn_OK_on");
    construire(bpAbandonParametres, "Btn_cancel_off", "Btn_cancel_on");
    for (EmplacementImage* e : {bpSuivant1, bpSuivant2, bpSuivant3, bpSuivant4, bpSuivant5})
        construire(e, "btn_txt_suivant_off", "btn_txt_suivant_on");
    for (EmplacementImage* e : {bpPrecedent1, bpPrecedent2, bpPrecedent3, bpPrecedent5, bpPrecedent6})
        construire(e, "btn_txt_precedent_off", "btn_txt_precedent_on");
    for (EmplacementImage* e : {bpTestPop, bpTestConnectSgbd, bpTestFTP})
        construire(e, "btn_txt_test_off", "btn_txt_test_on");
    construire(bpVerification, "btn_controle_integrite_off", "btn_controle_integrite_on");
    construire(bpMaj, "Btn_mettreAjour_off", "Btn_mettreAjour_on");

    // Must come before the call of cbSelectTypeSGBDChange below. This one shows the security list
    // according to the mode, then selects the type with signals blocked; the later call settles
    // the visibility from the type. With MYSQL selected, an administrator therefore ends up
    // without the security list.
    PreparerPageBaseDeDonnee();

    pageControl->setCurrentWidget(tabInformation);
    // Shown only by the version check when an update may be installed.
    bpMaj->setToolTip(QStringLiteral("Update Corvanel"));
    bpMaj->hide();
    // Comes after the hide, because the answer to this check is what may show the button again.
    VerifierVersionDisponible();

    cbSelectTypeSGBDChange();
    {
        const ChampDonnees& type = m_parametres.FieldByName(QStringLiteral("TypeCompteTracking"));
        const QSignalBlocker bloqueur(edTypeCompteTracking);
        // A null column selects 0, "POP". A value outside the list is brought to the nearest end,
        // so 7 selects 3, "IMAP (SSL)".
        edTypeCompteTracking->setCurrentIndex(type.IsNull() ? 0 : qBound(0, int(type.AsInteger()), 3));
    }
    // With false the stored port is kept and only a null one gets the default. With true, a port
    // set by hand, say 1100, would be replaced at each opening.
    edTypeCompteTrackingChange(false);

    // Keeps what stands before the first slash, so that both the text shown and the link use the
    // bare host.
    const QString hote = QStringLiteral("www.corvanel.example/").section(u'/', 0, 0);
    lienSiteWeb->setText(QStringLiteral("<a href=\"http://%1\">%1</a>").arg(hote));
    lienSupport->setText(QStringLiteral("<a href=\"mailto:support@corvanel.example\">Technical support</a>"));
    GarderHauteurPages();
    // What a session end could not save is offered once the dialog shows under the question.
    QTimer::singleShot(0, this, &TfParamAppli::ProposerReprise);
}

// A tab widget measures wrapped text on its current page only: the dialog keeps the tallest page's
// height, so that it does not change size from page to page.
void TfParamAppli::GarderHauteurPages()
{
    // The loop makes each page current in turn; with the signals blocked, nothing connected to the
    // tab widget takes this for a change of page by the user.
    const QSignalBlocker bloqueur(pageControl);
    QWidget* courante = pageControl->currentWidget();
    // Taken once before the loop, so that all the pages are measured against the same width. Pages
    // needing heights of 300, 420 and 380 give a minimum of 420.
    const int largeur = pageControl->sizeHint().width();
    int hauteur = 0;
    for (int i = 0; i < pageControl->count(); ++i) {
        pageControl->setCurrentIndex(i);
        hauteur = qMax(hauteur, pageControl->hasHeightForWidth() ? pageControl->heightForWidth(largeur)
                                                                 : pageControl->sizeHint().height());
    }
    // The page that was current comes back, so the measuring does not show. The height is set only
    // now, when it can no longer influence the measures.
    pageControl->setCurrentWidget(courante);
    pageControl->setMinimumHeight(hauteur);
}

void TfParamAppli::FormHide()
{
    // Its answer would belong to a showing that is over.
    m_verificationVersion->Arreter();
    ListeBoutons.reset();
    delete fSelectProvider;
    // The null pointer is what bpSelectEditeurHTMLClick tests before it uses the dialog.
    fSelectProvider = nullptr;
}

// ---------------------------------------------------------------------------------------------
// OK and Cancel

void TfParamAppli::bpValidParametresClick()
{
    // Set first so that an OK that is refused leaves no earlier acceptance behind; accept() at the
    // end sets the other result.
    setResult(QDialog::Rejected);
    // Enter can confirm while an address is still being typed, so both addresses are completed
    // here as leaving the field would do. The || stops at the first refusal, and the user gets one
    // box rather than two.
    if (!edURLFTPExit() || !edUrlVisuMailWebExit())
        return;
    // Moving the focus to bpTmp makes the edit in use lose it, which lets its editingFinished
    // handler run as if the user had gone to another field. The QPointer becomes null if the
    // widget is destroyed in the meantime, and the test before the focus is given back relies on
    // that.
    const QPointer<QWidget> saisie = focusWidget();
    bpTmp->setFocus();
    // The binder goes first because ValiderParametres reads some of its values from the row, not
    // from the edits.
    if (!ValiderSaisies() || !ValiderParametres())
        return;
    // Only settings that passed their checks reach "email.ini".
    if (!EnregistrerPageBaseDeDonnee())
        return;
    if (!EnregistrerLignes()) {
        // Remembers that a confirmed OK could not be saved, so that TerminerSession tries again
        // even if no edit is marked as modified.
        m_okRefuse = true;
        // Refused by the database: the user is back where he was typing.
        if (saisie)
            saisie->setFocus();
        return;
    }
    accept();
}

// Saved before the dialog closes: a write the database refuses keeps the user with what was typed,
// and the next OK saves it. The settings button then finds the rows saved.
bool TfParamAppli::EnregistrerLignes()
{
    // Only a row in Edit or Insert state has something to post; a row in another state counts as
    // saved.
    const auto enSaisie = [](const DataSet& d) {
        return d.CurrentState() == DataSet::State::Edit || d.CurrentState() == DataSet::State::Insert;
    };
    if (enSaisie(m_parametres) &&
        !DialogueSaisie::Poster(m_parametres, QStringLiteral("The settings of this workstation")))
        return false;
    // The row of the whole installation is posted only when this dialog edits the data module's
    // own settings. With another dataset or no data module the pointer stays null and the method
    // reports success. When the first row is refused the second is not tried.
    DataSet* generaux =
        dmProg && &m_parametres == &dmProg->tParamAppli ? &dmProg->tParamsGenerauxAppli : nullptr;
    return !generaux || !enSaisie(*generaux) ||
           DialogueSaisie::Poster(*generaux, QStringLiteral("The settings of the installation"));
}

// If the saving fails the dialog is not accepted here: EnregistrerEnFin has then written the
// recovery copy, or logged why it could not.
void TfParamAppli::TerminerSession()
{
    // Nobody is left to answer (a refusal box may still be open): settings the user typed are saved
    // as OK would, or kept in the recovery copy. A dialog left untouched is cancelled.
    if ((m_okRefuse || Modifiee()) && EnregistrerEnFin())
        accept();
}

bool TfParamAppli::Modifiee() const
{
    // Relies on Qt's own flags, which typing sets and a call of QLineEdit::setText clears. The
    // edits of the database page are not in m_liens and do not count.
    return DBRichEdit1->document()->isModified() ||
           std::any_of(m_liens.cbegin(), m_liens.cend(),
                       [](const auto& lien) { return lien.first->isModified(); });
}

bool TfParamAppli::EnregistrerEnFin()
{
    // This path saves dataset rows only; unlike OK, it does not write the database page to the ini
    // file. An exception from the binder, from the check below or from a post leads to the same
    // end: a line in the log, the recovery copy and false.
    DataSet* generaux =
        dmProg && &m_parametres == &dmProg->tParamAppli ? &dmProg->tParamsGenerauxAppli : nullptr;
    try {
        m_liaison->Valider();
        // Settings OK's checks would refuse are not saved: the copy keeps them for the user.
        if (!ValiderParametres())
            throw std::runtime_error("they did not pass the checks of OK");
        for (DataSet* ligne : {&m_parametres, generaux}) {
            if (!ligne)
                continue;
            // Nobody may answer a box now: a failure goes to the log.
            const DataSet::ErrorEvent surErreur = std::exchange(ligne->OnPostError, nullptr);
            // Puts the handler back at the end of each turn, also when Post() throws, so that the
            // dataset keeps its usual error handling afterwards.
            const auto remettre = qScopeGuard([&] { ligne->OnPostError = surErreur; });
            ligne->Post();
        }
        return true;
    } catch (const std::exception& erreur) {
        qWarning().noquote() << "The settings typed could not be saved at the end of the program:"
                             << QString::fromLocal8Bit(erreur.what());
        EcrireReprise();
        return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Recovery copy

QString TfParamAppli::CheminReprise() const
{
    // Named by the database and the user whose row the dialog edits.
    return RepriseDialogue::CheminPour(QStringLiteral("settings of %1").arg(varGlob().NomUtilisateur),
                                       QStringLiteral("settings.json"));
}

void TfParamAppli::EcrireReprise()
{
    // The passwords stay out of it: no secret is written in clear.
    static const QStringList secrets = {QStringLiteral("Pass Smtp"), QStringLiteral("Pass Email CVL"),
                                        QStringLiteral("PasswordFtp")};
    // Maps each column name to the text shown, which lets ProposerReprise find its way back by
    // column. Unchanged texts are written too; the reader sorts out the ones that differ.
    QJsonObject saisies;
    for (const auto& [edit, colonne] : std::as_const(m_liens))
        if (!secrets.contains(colonne))
            saisies.insert(colonne, edit->text());
    saisies.insert(ColonneTexteDesabonnement, DBRichEdit1->toPlainText());
    const QString chemin = CheminReprise();
    QString erreur;
    // Each test runs only if the one before it passed: a path is known, its folder exists or could
    // be made, the file was written. When one of the first two stops the chain, erreur is still
    // empty in the log line.
    if (chemin.isEmpty() || !QDir().mkpath(QFileInfo(chemin).path()) ||
        !EcrireFichierPrive(chemin, QJsonDocument(saisies).toJson(), &erreur))
        qWarning().noquote() << "Nor could they be kept in" << chemin << ":" << erreur;
    else
        qWarning().noquote() << "They are kept in" << chemin
                             << "and offered at the next opening of the settings.";
}

void TfParamAppli::ProposerReprise()
{
    // Without a copy, or with one that cannot be opened, the method ends without a word and leaves
    // the dialog as it is.
    QFile fichier(CheminReprise());
    if (fichier.fileName().isEmpty() || !fichier.open(QIODevice::ReadOnly))
        return;
    // Content that is not valid JSON gives an empty object: nothing differs, no question is asked,
    // and the file is removed at the end.
    const QJsonObject saisies = QJsonDocument::fromJson(fichier.readAll()).object();
    fichier.close();
    QList<std::pair<QLineEdit*, QString>> differents;
    QStringList libelles;
    // Keeps only what would change the dialog. A column missing from the copy, as the passwords
    // are, is passed over, and so is a value equal to the text already shown. The labels collected
    // alongside make the list in the question.
    for (const auto& [edit, colonne] : std::as_const(m_liens)) {
        const auto valeur = saisies.constFind(colonne);
        if (valeur != saisies.constEnd() && valeur->toString() != edit->text()) {
            differents.append({edit, valeur->toString()});
            libelles << LibelleDe(edit, colonne);
        }
    }
    // The key is tested as well as the text, because a missing key also reads as an empty string
    // and would otherwise look like a wish to clear the opt-out message.
    const QString texte = saisies.value(ColonneTexteDesabonnement).toString();
    const bool texteDifferent =
        saisies.contains(ColonneTexteDesabonnement) && texte != DBRichEdit1->toPlainText();
    if (texteDifferent)
        libelles << QStringLiteral("Opt-out message");
    // With no difference the confirmation is not reached, thanks to the order of the two
    // conditions. The values are put back only on Oui.
    if (!libelles.isEmpty() &&
        boiteMessage().confirmation(
            QStringLiteral(
                "Settings typed in this dialog (%1) were not saved before the program ended.\nPut them "
                "back in the dialog (OK then saves them)? No deletes them.")
                .arg(libelles.join(QStringLiteral(", "))),
            BoiteMessage::Oui | BoiteMessage::Non, {}, BoiteMessage::Oui) == BoiteMessage::Oui) {
        // As typed: the binder hands them to the row.
        for (const auto& [edit, valeur] : std::as_const(differents)) {
            edit->setText(valeur);
            // QLineEdit emits textEdited for typing only, not for setText, so it is emitted by
            // hand here.
            Q_EMIT edit->textEdited(valeur);
        }
        if (texteDifferent)
            DBRichEdit1->setPlainText(texte);
    }
    // Reached whatever the answer was, and also when nothing differed, so a copy is offered at
    // most once if the removal succeeds.
    fichier.remove();
}

QString TfParamAppli::LibelleDe(QLineEdit* edit, const QString& colonne) const
{
    // Goes by the buddy link that Grille::Ligne sets. An edit whose label has no buddy, such as
    // the editor path on the Message page, is named by its column instead.
    for (const QLabel* libelle : findChildren<QLabel*>())
        if (libelle->buddy() == edit && !libelle->text().isEmpty())
            return libelle->text();
    return colonne;
}

void TfParamAppli::bpAbandonParametresClick()
{
    reject();
}

bool TfParamAppli::ValiderSaisies()
{
    // Filled by whichever catch applies. The database error is caught first so that its own
    // Message() is used; another exception gives its what() text, read as UTF-8.
    QString message;
    try {
        m_liaison->Valider();
        return true;
    } catch (const ErreurBaseDeDonnees& e) {
        message = e.Message();
    } catch (const std::exception& e) {
        message = QString::fromUtf8(e.what());
    }
    // When the binder can name the control, its page comes forward and it gets the focus.
    // Otherwise only the message is shown and the user stays where he was.
    if (QWidget* controle = m_liaison->ControleRefuse())
        Refuser(message, PageDe(controle), controle);
    else
        boiteMessage().information(message);
    return false;
}

void TfParamAppli::VerifierNombres()
{
    struct Nombre
    {
        QLineEdit* edit;
        const char* libelle;
        bool port;
    };
    // The table is local, yet the checks are run later: each lambda below therefore copies its
    // Nombre, and the labels are string literals that last for the whole run. The last member
    // selects the port range check.
    const Nombre nombres[] = {{DBEdit3, "Stmp server port", true},
                              {DBEdit13, "Email pack settings", false},
                              {DBEdit14, "Interval", false},
                              {edPortPort, "Port", true},
                              {DBEdit19, "Tracking read period", false},
                              {edPortFTP, "Port FTP", true}};
    for (const Nombre& nombre : nombres)
        m_liaison->Verifier(nombre.edit, [this, nombre](const QString& texte) {
            return RaisonNombreRefuse(texte, QString::fromLatin1(nombre.libelle), PageDe(nombre.edit),
                                      nombre.port);
        });
    // Refusals the binder signals by itself thus look the same as those of ValiderSaisies: page,
    // focus, then message.
    m_liaison->DefinirSignalementRefus(
        [this](QWidget* controle, const QString& raison) { Refuser(raison, PageDe(controle), controle); });
}

QString TfParamAppli::RaisonNombreRefuse(const QString& texte, const QString& libelle, QWidget* page,
                                         bool port) const
{
    const QString nombre = texte.trimmed();
    // Empty: no value, which the opening completes for the ports.
    if (nombre.isEmpty())
        return {};
    // The caption is read when the check runs, since the constructor leaves most tabs without one
    // until FormShow. The message then names the tab as the user sees it.
    const QString champ = QStringLiteral("\"%1\" on the %2 tab: ")
                              .arg(libelle, pageControl->tabText(pageControl->indexOf(page)));
    bool ok = false;
    // The C locale makes the result independent of the regional settings of the workstation. "2.5"
    // and "abc" both fail here.
    const qint64 valeur = QLocale::c().toLongLong(nombre, &ok);
    if (!ok)
        return champ + QStringLiteral("'%1' is not a whole number.").arg(nombre);
    // The range counts for ports only: 0 and 70000 are refused, 1 and 65535 pass. An empty result
    // from this method means that the text is accepted.
    if (port && (valeur < 1 || valeur > 65535))
        return champ + QStringLiteral("%1 is not a port number: a port is from 1 to 65535.").arg(valeur);
    return {};
}

QWidget* TfParamAppli::PageDe(QWidget* controle) const
{
    // Climbs from the control through its parents until one of them is a page: for edPortPort the
    // steps are the edit, grpCompteCVL, then tabReception. A null control, or one outside the
    // pages, gives the current page, so that Refuser does not switch.
    for (QWidget* w = controle; w; w = w->parentWidget())
        if (pageControl->indexOf(w) >= 0)
            return w;
    return pageControl->currentWidget();
}

void TfParamAppli::Refuser(const QString& message, QWidget* page, QWidget* controle)
{
    // The page comes first, because a control on a hidden page cannot hold the focus. The box
    // comes last, so that the field is already selected behind it when the user closes it.
    pageControl->setCurrentWidget(page);
    controle->setFocus();
    // The text is kept: selected, the next key replaces it.
    if (auto* edit = qobject_cast<QLineEdit*>(controle))
        edit->selectAll();
    boiteMessage().information(message);
}

bool TfParamAppli::ValiderParametres()
{
    // A missing or zero period is replaced rather than refused: 0 typed in the field is saved as
    // 10 minutes. This happens before the checks below, so the row has its value even when one of
    // them stops OK.
    ChampDonnees& periode = m_parametres.FieldByName(QStringLiteral("Periode Pop Email"));
    if (periode.IsNull() || periode.AsInteger() == 0)
        periode.SetAsInteger(10);
    // The trimmed copies serve the checks only; nothing writes them back to the edits or the row.
    const QString reponse = editAdresseEmailReponse->text().trimmed();
    const QString suivi = edAdresseEmailCVL->text().trimmed();
    if (reponse.isEmpty()) {
        Refuser(QStringLiteral("Email sender address required"), tabEnvoi, editAdresseEmailReponse);
        return false;
    }
    if (!VerifierSyntaxeEmail(reponse)) {
        Refuser(QStringLiteral("Email sender address not valid"), tabEnvoi, editAdresseEmailReponse);
        return false;
    }
    if (m_parametres.FieldByName(QStringLiteral("Smtp")).AsString().trimmed().isEmpty()) {
        Refuser(QStringLiteral("You should enter a Stmp server adresse"), tabEnvoi, edServeurSmtp);
        return false;
    }
    if (!VerifierAdresseCompteSuivi())
        return false;
    // Comes last, when both addresses are known to be filled in and well formed, so two empty
    // fields are never reported as equal addresses.
    if (reponse == suivi) {
        Refuser(QStringLiteral("Email sender address should be different from Email account for Corvanel"),
                tabEnvoi, editAdresseEmailReponse);
        return false;
    }
    return true;
}

// Shared by OK and the account test, so that both refuse the same addresses in the same words.
// Each refusal has already been shown when false is returned.
bool TfParamAppli::VerifierAdresseCompteSuivi()
{
    const QString suivi = edAdresseEmailCVL->text().trimmed();
    if (suivi.isEmpty()) {
        Refuser(QStringLiteral("Address Email empty"), tabReception, edAdresseEmailCVL);
        return false;
    }
    if (!VerifierSyntaxeEmail(suivi)) {
        Refuser(QStringLiteral("Address Email not valid"), tabReception, edAdresseEmailCVL);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Send, Email account, Message and Online message pages

void TfParamAppli::edTypeCompteTrackingChange(bool parUtilisateur)
{
    // A port still being typed would otherwise come back over the kind's default.
    if (parUtilisateur && !ValiderSaisies())
        return;
    // With nothing selected currentIndex() is -1; the bound makes it 0, so that GenresComptes is
    // not read outside its entries.
    const int genre = qBound(0, edTypeCompteTracking->currentIndex(), 3);
    affTypeServeur->setText(QString::fromLatin1(GenresComptes[genre].libelleServeur));
    // The list is not among the bound edits, so this handler itself carries the index to the row.
    m_parametres.FieldByName(QStringLiteral("TypeCompteTracking")).SetAsInteger(genre);
    ChampDonnees& port = m_parametres.FieldByName(QStringLiteral("PortPop"));
    if (parUtilisateur || port.IsNull())
        port.SetAsInteger(CompteEmail::PortParDefaut(genre));
}

void TfParamAppli::bpSelectEditeurHTMLClick()
{
    if (!fSelectProvider)
        return;
    // A folder given in the options wins; the data module's is used only when the option is empty
    // and a module exists. The ini path and the program folder are chosen by the same pattern
    // elsewhere in the dialog.
    const QString dossier =
        m_options.dossierData.isEmpty() && dmProg ? dmProg->DossierData() : m_options.dossierData;
    fSelectProvider->ChargerListe(QDir(dossier).filePath(QStringLiteral("ispEn.txt")));
    // The index is tested as well because the dialog can be accepted with nothing selected, for
    // instance when the list is empty.
    if (fSelectProvider->exec() != QDialog::Accepted || fSelectProvider->cbSelectProvider->currentIndex() < 0)
        return;
    const QString serveur =
        TfSelectProvider::ServeurDeLigne(fSelectProvider->cbSelectProvider->currentText());
    // A null server leaves the column as it was. The test is for null, not for empty: an empty but
    // non-null text would be written.
    if (!serveur.isNull())
        m_parametres.FieldByName(QStringLiteral("Smtp")).SetAsString(serveur);
}

void TfParamAppli::bpParcourirClick()
{
    const QString chemin = QFileDialog::getOpenFileName(this, QStringLiteral("Select HTML editor"));
    // A cancelled file box returns an empty path, and the editor already set is then kept.
    if (!chemin.isEmpty())
        m_parametres.FieldByName(QStringLiteral("Editeur Html")).SetAsString(chemin);
}

void TfParamAppli::bpRechercherClick()
{
    fRechercheEditeur = new TfRechercheEditeur(this, m_options.racinesRechercheEditeurs);
    const bool ok = fRechercheEditeur->exec() == QDialog::Accepted;
    // Read before the delete below, since the search dialog and what it holds end there. Whether
    // to use the path is decided afterwards.
    const QString chemin = fRechercheEditeur->CheminChoisi();
    delete fRechercheEditeur;
    fRechercheEditeur = nullptr;
    if (ok && !chemin.isEmpty())
        m_parametres.FieldByName(QStringLiteral("Editeur Html")).SetAsString(chemin);
}

void TfParamAppli::bpTestPopClick()
{
    // Validated first because the test mixes two sources: the kind and the port come from the row,
    // the server, user and password from the edits.
    if (!ValiderSaisies())
        return;
    // No return may be added between here and restoreOverrideCursor: Qt stacks these cursors, and
    // one left on the stack would keep the wait cursor over the whole application.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (VerifierAdresseCompteSuivi()) {
        CompteEmail compte(int(m_parametres.FieldByName(QStringLiteral("TypeCompteTracking")).AsInteger()),
                           edServeurPop->text(),
                           int(m_parametres.FieldByName(QStringLiteral("PortPop")).AsInteger()),
                           edUtilisateurEmailCVL->text(), edMotDePasseCVL->text());
        compte.DefinirFichierAutorites(m_options.fichierAutorites);
        if (compte.Connecter(5000)) {
            // The connection itself is the whole test, so it is closed as soon as it has
            // succeeded; no message is read.
            compte.Deconnecter();
            boiteMessage().information(QStringLiteral("Email account Corvanel  validated"), BoiteMessage::Ok,
                                       QStringLiteral("Info"));
        } else {
            boiteMessage().information(QStringLiteral("Error Connecting Email account.\n Please check Email "
                                                      "account settings.\n") +
                                           compte.Erreur(),
                                       BoiteMessage::Ok, QStringLiteral("Error"));
        }
    }
    QApplication::restoreOverrideCursor();
}

void TfParamAppli::bpTestFTPClick()
{
    // Completes the addresses before the test reads them, so that it tries the same texts that OK
    // would save.
    if (!edURLFTPExit() || !edUrlVisuMailWebExit())
        return;
    // Takes the digits at the start of the port as shown, leading spaces allowed: " 21" and
    // "21abc" both give 21, while an empty field or "abc" gives 0. A number too large for an int
    // also gives 0, as toInt() then fails.
    static const QRegularExpression chiffres(QStringLiteral("^\\s*(\\d+)"));
    const QRegularExpressionMatch port = chiffres.match(edPortFTP->text());
    TesterFtp(edURLFTP->text(), port.hasMatch() ? port.captured(1).toInt() : 0, edUserFTP->text(),
              edPasswordFTP->text(), edUrlVisuMailWeb->text(), true, m_options.fichierAutorites);
}

// This method and the two after it differ only in how the address is completed and in the caption
// used for a refusal. False means that the completed address does not fit its field, so that a
// caller can stop.
bool TfParamAppli::edURLFTPExit()
{
    return RemplacerTexte(edURLFTP, NormaliserUrlFtp(edURLFTP->text()),
                          QStringLiteral("FTP server and folder"));
}

bool TfParamAppli::edUrlVisuMailWebExit()
{
    return RemplacerTexte(edUrlVisuMailWeb, NormaliserUrlHttp(edUrlVisuMailWeb->text(), true),
                          QStringLiteral("Web site URL"));
}

bool TfParamAppli::edURLDesabonnementExit()
{
    return RemplacerTexte(edURLDesabonnement, NormaliserUrlHttp(edURLDesabonnement->text(), false),
                          QStringLiteral("Unsubscribe web page"));
}

bool TfParamAppli::RemplacerTexte(QLineEdit* edit, const QString& texte, const QString& libelle)
{
    // An address already in its completed form ends here, without a textEdited that would touch
    // the row for nothing.
    if (edit->text() == texte)
        return true;
    // The field would cut the completed address (a scheme, a final "/") silently: the typed text
    // stays instead, and the user is told which field and how long it may be.
    if (texte.size() > edit->maxLength()) {
        // Refuser moves the focus and opens a box, either of which can run an Exit handler and
        // lead back here. While the flag is true no second box opens, though the method still
        // returns false. The rollback restores the flag when the block ends. With a maximum of
        // 100, a completed address of 101 characters takes this branch.
        if (!m_refusAdresse) {
            const QScopedValueRollback refus(m_refusAdresse, true);
            Refuser(
                QStringLiteral("The address in \"%1\" is too long: completed (its scheme, a final \"/\") it "
                               "takes %2 characters, and the field holds %3 at most.\nShorten it; it was not "
                               "changed.")
                    .arg(libelle)
                    .arg(texte.size())
                    .arg(edit->maxLength()),
                PageDe(edit), edit);
        }
        return false;
    }
    edit->setText(texte);
    // As typed: the binder hands it to the row with the edit's other changes.
    Q_EMIT edit->textEdited(texte);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Database page

void TfParamAppli::PreparerPageBaseDeDonnee()
{
    // Outside administrator mode the edits become read-only, so their content stays visible in
    // normal colours; the lists have no such state in Qt and are disabled instead.
    const bool admin = varGlob().EstModeAdmin();
    const QPalette::ColorRole fond = admin ? QPalette::Base : QPalette::Button;
    for (QLineEdit* e : {edServeurSGBD, edBaseSGBD, edUtilisateurSGBD, edPasswordSGBD}) {
        e->setReadOnly(!admin);
        e->setBackgroundRole(fond);
        // Line edits paint their background with the Base colour, so the button colour is put in
        // its place to make read-only fields look locked. In administrator mode Base simply
        // receives the dialog's own Base colour.
        QPalette p = e->palette();
        p.setColor(QPalette::Base, palette().color(fond));
        e->setPalette(p);
    }
    for (QComboBox* c : {cbSelectTypeSGBD, cbSecurite})
        c->setEnabled(admin);
    cbSecurite->setVisible(admin);
    // It speaks of a restart: only where OK can write the page.
    grpBoxInfoBaseDeDonnee->setVisible(PageBaseDeDonneeEnregistrable());

    const QString chemin =
        m_options.cheminIni.isEmpty() && dmProg ? dmProg->CheminFichierIni() : m_options.cheminIni;
    // Read again at each show, so entries left over from a cancelled showing give way to what the
    // file holds.
    const SectionBaseDeDonnees section = SectionBaseDeDonnees::Lire(chemin);
    edUtilisateurSGBD->setText(section.utilisateur);
    edPasswordSGBD->setText(section.motDePasse);
    edServeurSGBD->setText(section.serveur);
    edBaseSGBD->setText(section.base);
    // Blocks the list until the end of the method: selecting the entry would otherwise run
    // cbSelectTypeSGBDChange, which FormShow calls itself a little later.
    const QSignalBlocker bloqueur(cbSelectTypeSGBD);
    // "ACCESS" and "SQLITE" are not in the list: no entry is selected.
    cbSelectTypeSGBD->setCurrentIndex(
        section.type.isEmpty()
            ? -1
            : cbSelectTypeSGBD->findText(section.type, Qt::MatchExactly | Qt::MatchCaseSensitive));
    // findText returns -1 for a text that is not in the list, and the security list then shows no
    // selection.
    cbSecurite->setCurrentIndex(
        cbSecurite->findText(section.securite, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

void TfParamAppli::cbSelectTypeSGBDChange()
{
    // Goes by the text, not the index, so the empty entry and the absence of a selection both hide
    // the security list and its label.
    const bool sqlServer = cbSelectTypeSGBD->currentText() == TexteTypeSqlServer;
    cbSecurite->setVisible(sqlServer);
    affSecurite->setVisible(sqlServer);
}

bool TfParamAppli::PageBaseDeDonneeEnregistrable() const
{
    // The pointer is tested first because it may be null. This one rule governs both the restart
    // notice and the writing, so the notice appears exactly when OK can write the page.
    return sgbd && sgbd->MultiUtilisateur() && varGlob().EstModeAdmin();
}

bool TfParamAppli::EnregistrerPageBaseDeDonnee()
{
    // A page that cannot be written counts as a success; otherwise OK would never get past this
    // step for an ordinary user.
    if (!PageBaseDeDonneeEnregistrable())
        return true;
    SectionBaseDeDonnees nouvelle;
    nouvelle.serveur = edServeurSGBD->text();
    nouvelle.base = edBaseSGBD->text();
    nouvelle.type = cbSelectTypeSGBD->currentText();
    nouvelle.securite = cbSecurite->currentText();
    nouvelle.utilisateur = edUtilisateurSGBD->text();
    nouvelle.motDePasse = edPasswordSGBD->text();
    // An empty kind would leave the next start without a database.
    if (nouvelle.type.isEmpty()) {
        Refuser(QStringLiteral("Select the database type (MYSQL or SQL SERVER)."), tabBaseDeDonnee,
                cbSelectTypeSGBD);
        return false;
    }
    const QString chemin =
        m_options.cheminIni.isEmpty() && dmProg ? dmProg->CheminFichierIni() : m_options.cheminIni;
    // The former section has to be read before Ecrire replaces it, since the comparison that
    // decides on the restart message needs both.
    const SectionBaseDeDonnees avant = SectionBaseDeDonnees::Lire(chemin);
    QString erreur;
    if (!nouvelle.Ecrire(chemin, erreur)) {
        Refuser(erreur, tabBaseDeDonnee, edPasswordSGBD);
        return false;
    }
    // The section has been written whether it changed or not; the restart is mentioned only when
    // MemeServeur tells the new one from the former one.
    if (!nouvelle.MemeServeur(avant))
        boiteMessage().erreur(QStringLiteral("You should restart the software to apply the new parameters"));
    return true;
}

void TfParamAppli::bpTestConnectSgbdClick()
{
    // Built from what the page shows, not from the ini file, so that settings can be tried before
    // OK saves them. The test itself writes nothing to that file.
    ParamConnectionSGBD parametres;
    parametres.serveur = edServeurSGBD->text();
    parametres.base = edBaseSGBD->text();
    parametres.typeSGBD = cbSelectTypeSGBD->currentText();
    parametres.securite = cbSecurite->currentText();
    parametres.utilisateur = edUtilisateurSGBD->text();
    parametres.motDePasse = edPasswordSGBD->text();
    QString erreur;
    // Three endings are possible: a success message, the error text, or no box at all when the
    // failure brings no text.
    if (SGBD::TesterConnexion(parametres, &erreur))
        boiteMessage().information(QStringLiteral("Connection base de donnée OK"));
    else if (!erreur.isEmpty())
        boiteMessage().erreur(erreur);
}

void TfParamAppli::bpVerificationClick()
{
    // Either object may be null and is then skipped. Both steps share one try: if the counters
    // cannot be reset, the locks are not released either and the closing message is not shown.
    try {
        if (compteursAppli)
            compteursAppli->RemettreAZeroCompteurs();
        if (verrousAppli)
            verrousAppli->LibererTousVerrous();
    } catch (const ErreurBaseDeDonnees& e) {
        boiteMessage().erreur(e.Message());
        return;
    }
    boiteMessage().information(QStringLiteral("End of verify"));
}

// ---------------------------------------------------------------------------------------------
// Version check and update

namespace {

const QString ErreurConnexionServeur = QStringLiteral("Error, can't connect to remote server");
const QString ErreurMiseAJour = QStringLiteral("Error during the update.");

} // namespace

std::optional<QString> TfParamAppli::LireTexteHttp(const QString& serveur, const QString& chemin)
{
    return VerificationVersion::LireTexte(serveur, chemin);
}

std::optional<std::array<int, 3>> TfParamAppli::LireVersion(const QString& texte)
{
    InfoVersion::Numeros numeros{};
    if (!InfoVersion::AnalyserVersion(texte.trimmed(), numeros))
        return std::nullopt;
    // Only the first three numbers of the published text are kept; AfficherVersionDisponible
    // brings the program's own version to the same three-part form before comparing.
    return std::array<int, 3>{numeros[0], numeros[1], numeros[2]};
}

QString TfParamAppli::TexteVersionProgramme() const
{
    // A version given in the options replaces EMAIL_VERSION everywhere in the dialog, in the label
    // as well as in the comparison.
    return m_options.versionProgramme.isEmpty() ? QStringLiteral(EMAIL_VERSION) : m_options.versionProgramme;
}

void TfParamAppli::VerifierVersionDisponible()
{
    affVersion->setText(QStringLiteral("Version %1").arg(TexteVersionProgramme()));
    const QString serveur = AdresseServeurMiseAJour();
    // Without a server there is nothing to ask: a check still running is stopped, and a default
    // result goes through the usual display, which also emits versionVerifiee.
    if (serveur.trimmed().isEmpty()) {
        m_verificationVersion->Arreter();
        AfficherVersionDisponible({});
        return;
    }
    affInfosVersionDisponible->setText(QStringLiteral("Checking for a new release..."));
    // The limit is 15000 ms unless the options give another. The answer comes back through the
    // terminee signal, which the constructor connected to AfficherVersionDisponible.
    m_verificationVersion->Lancer(
        serveur, std::chrono::milliseconds(m_options.delaiVerificationVersionMs.value_or(15000)));
}

void TfParamAppli::AfficherVersionDisponible(const VerificationVersion::Resultat& resultat)
{
    // The guard emits the signal on each way out of the method, after the label and the button
    // have been set, so a listener finds them in their final state.
    const auto fin = qScopeGuard([this] { Q_EMIT versionVerifiee(); });
    // Only a server that could not be reached, or a version list that could not be read, is an error.
    if (!resultat.listeLue) {
        affInfosVersionDisponible->setText(ErreurConnexionServeur);
        return;
    }
    // Kept for bpMajClick, which builds its download folder from it. An answer without a folder
    // does not erase the one received earlier.
    if (!resultat.dossier.isEmpty())
        m_dossierDerniereVersion = resultat.dossier;
    // An empty list, or a release whose version text cannot be read, offers nothing newer.
    const std::optional<std::array<int, 3>> distante =
        resultat.texteVersion ? LireVersion(*resultat.texteVersion) : std::nullopt;
    InfoVersion::Numeros propre{};
    InfoVersion::AnalyserVersion(TexteVersionProgramme(), propre);
    // The own text leaves the release number out: major.minor.build.
    const std::array<int, 3> propreTriple{propre[0], propre[1], propre[3]};
    // std::array compares number by number from the left. Own numbers 4, 2, 7, 10 become 4.2.10,
    // which is older than a published 4.10.0 because 2 is below 10, although a comparison of the
    // texts would say the opposite. Equal versions count as up to date.
    if (!distante || propreTriple >= *distante) {
        affInfosVersionDisponible->setText(QStringLiteral("Your version is up to date."));
        return;
    }
    affInfosVersionDisponible->setText(QStringLiteral("A new release is available : ") + QLatin1Char(' ') +
                                       resultat.texteVersion->trimmed());
    // Other users read that a release exists but get no button to install it.
    if (varGlob().EstModeAdmin())
        bpMaj->show();
}

void TfParamAppli::bpMajClick()
{
    // Only an administrator updates, whatever called the handler.
    if (!varGlob().EstModeAdmin())
        return;
    // An answer other than OK stops here, before a file is removed or downloaded.
    if (boiteMessage().information(
            QStringLiteral("You should verify that no other computer is using Corvanel"),
            BoiteMessage::Ok | BoiteMessage::Annuler) != BoiteMessage::Ok)
        return;
    const QDir programme(m_options.dossierProgramme.isEmpty() && dmProg ? dmProg->DossierProgramme()
                                                                        : m_options.dossierProgramme);
    // cleanPath resolves the "..": with the program in /opt/app/bin the root is /opt/app, and the
    // data and report files below are placed under it.
    const QDir racine(QDir::cleanPath(programme.absolutePath() + QStringLiteral("/..")));
    // When there is no such file, remove() merely returns false, which is not looked at.
    QFile::remove(programme.filePath(QStringLiteral("email.bak")));
    const QString serveur = AdresseServeurMiseAJour();
    const QString titre = QStringLiteral("Update Corvanel");
    const QString dossier = RacineMiseAJour + m_dossierDerniereVersion;
    // Only the updater counts: the other files of the release may fail, and the log says why.
    const auto secondaire = [&](const QString& distant, const QString& local, bool verifie) {
        IssueTelechargement issue;
        if (!TelechargerFichier(titre, serveur, distant, local, 1, verifie, &issue))
            qCWarning(journalTelechargements).noquote() << issue.raison;
    };
    secondaire(dossier + QStringLiteral("/ispEn.txt"), racine.filePath(QStringLiteral("data/ispEn.txt")),
               false);
    for (const FichierExecution& f : ListeFichiersExecution()) {
        // Of the whole list, only the report files and the .js files are fetched here. Each entry
        // brings its remote name, its target and whether it must be verified.
        if (f.cible.startsWith(QLatin1String("reports/")) || f.cible.endsWith(QLatin1String(".js")))
            secondaire(f.distant, racine.filePath(f.cible), f.verifie);
    }
    // The updater is run: over HTTPS, checked against its published SHA-256, unpacked before
    // anything is stopped.
    const QString archive = programme.filePath(QStringLiteral("updateVelmora.gz"));
    const QString programmeMiseAJour = programme.filePath(QStringLiteral("updateVelmora"));
    IssueTelechargement issue;
    if (!TelechargerFichier(titre, serveur, dossier + QStringLiteral("/updateVelmoraEn.gz"), archive, 1, true,
                            &issue)) {
        qCWarning(journalTelechargements).noquote() << issue.raison;
        // A server that cannot be trusted is worth more than the general failure.
        if (issue.Refus())
            boiteMessage().erreur(issue.raison);
        // Shown after a refusal as well, so the user then sees the precise reason first and the
        // general failure second.
        boiteMessage().erreur(ErreurMiseAJour);
        return;
    }
    // The permissions are set only when the unpacking succeeded. The owner needs the execute right
    // to start the file. If either step fails the method ends with nothing stopped, and the
    // program goes on running.
    if (!DecompresserGzip(archive, programmeMiseAJour) ||
        !QFile::setPermissions(programmeMiseAJour,
                               QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
        boiteMessage().erreur(ErreurMiseAJour);
        return;
    }
    // From here on the program is shutting down, with the updater unpacked and ready. This
    // callback is optional and has no replacement, while redemarrer and terminer fall back to
    // RedemarrerParMiseAJour and quit() when they are not set.
    if (m_options.preparerFermeture)
        m_options.preparerFermeture();
    // OK is the sole button, so the answer is not looked at; the box holds back the restart until
    // the user has read it.
    boiteMessage().confirmation(QStringLiteral("Corvanel is going to restart"), BoiteMessage::Ok);
    if (m_options.redemarrer)
        m_options.redemarrer();
    else
        RedemarrerParMiseAJour();
    // The restart program waits for this process to end.
    if (m_options.terminer)
        m_options.terminer();
    else
        QCoreApplication::quit();
}
