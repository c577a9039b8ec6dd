#include "messages/ui/TfPageMessage.h"

#include "messages/ui/DelegueBoutonCellule.h"

#include "database/EcransDonnees.h"

#include "core/BaseRegistreAppli.h"
#include "core/BoiteMessage.h"
#include "core/Encodage.h"
#include "core/FileFct.h"
#include "core/FileUtils.h"
#include "core/Utils.h"
#include "core/UtilsAppli.h"
#include "core/UtilsInternet.h"
#include "core/VarGlob.h"
#include "database/CatalogueTables.h"
#include "database/CompteursAppli.h"
#include "database/EcransDonnees.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/FormatChaine.h"
#include "database/Requete.h"
#include "database/RequeteLiberee.h"
#include "database/SGBD.h"
#include "database/Stockage.h"
#include "database/TablesMessage.h"
#include "database/TdmProg.h"
#include "database/VerrousAppli.h"
#include "database/dataset/Abandon.h"
#include "database/dataset/ModeleTableDonnees.h"
#include "messages/ApercuMessage.h"
#include "messages/ColonnesMessage.h"
#include "messages/CopieEnCours.h"
#include "messages/CopieReprise.h"
#include "messages/FusionChamps.h"
#include "messages/Message.h"
#include "messages/ObjetsMessage.h"
#include "messages/ui/ApercuPageMessage.h"
#include "messages/ui/BarreEditeurHtml.h"
#include "messages/ui/ControlesPage.h"
#include "messages/ui/CorpsMessage.h"
#include "messages/ui/DelegueBoutonCellule.h"
#include "messages/ui/EditeurHtmlSimple.h"
#include "messages/ui/PiecesJointesMessage.h"
#include "messages/ui/RepriseChampsMessage.h"
#include "messages/ui/TfAjoutPieceJointe.h"
#include "messages/ui/TfPrevisu.h"
#include "shell/ApercuWeb.h"
#include "shell/ApplicationEmail.h"
#include "shell/CadreApplication.h"
#include "shell/Dbgridutils.h"
#include "shell/DialogueSaisie.h"
#include "shell/EmplacementImage.h"
#include "shell/EtapesDemarrage.h"
#include "shell/Ihm.h"
#include "shell/LigneCourante.h"
#include "shell/MailWebFTP.h"
#include "shell/MessageOuvert.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace {

const QString TexteListeEnvoi =
    QStringLiteral("Function not available because the message is in the sending list");

QPushButton* Bouton(const QString& nom, const QString& texte, const QString& bulle = {})
{
    return BoutonNomme(nom, texte, bulle);
}

// The field buttons beside the bodies leave the focus in the edit: leaving it commits the text,
// which moves its cursor, and the field would go elsewhere than where the user typed.
QPushButton* BoutonChamp(const QString& nom)
{
    QPushButton* bouton = Bouton(nom, QStringLiteral("[ ]"), QStringLiteral("Insert field"));
    bouton->setFocusPolicy(Qt::NoFocus);
    return bouton;
}

// The names the boxes give the message's columns.
QString LibelleColonne(const QString& colonne)
{
    static const QHash<QString, QString> libelles = {
        {QStringLiteral("Titre"), QStringLiteral("The subject")},
        {QStringLiteral("Message"), QStringLiteral("The message name")},
        {QStringLiteral("Sender"), QStringLiteral("The sender name")},
        {QStringLiteral("Reply Email"), QStringLiteral("The reply address")},
        {QStringLiteral("Txt Balise Desabonnement HTML"), QStringLiteral("The remove tag label")},
        {QStringLiteral("Txt Desabonnement Msg Texte"), QStringLiteral("The opt-out message")},
        {QStringLiteral("URLFtp"), QStringLiteral("The FTP address")},
        {QStringLiteral("PortFtp"), QStringLiteral("The FTP port")},
        {QStringLiteral("UserFtp"), QStringLiteral("The FTP user")},
        {QStringLiteral("PasswordFtp"), QStringLiteral("The FTP password")},
        {QStringLiteral("URLWeb"), QStringLiteral("The web site address")},
        {QStringLiteral("TxtVisuMailWeb"), QStringLiteral("The text to see this email")},
        {QStringLiteral("URLWebRemove"), QStringLiteral("The unsubscribe web page")},
        {QStringLiteral("Encodage"), QStringLiteral("The encoding")},
        {QStringLiteral("LastFileAgeMsgHTML"), QStringLiteral("The web copy's state")},
        {QStringLiteral("Msg HTML"), QStringLiteral("The option \"HTML message\"")},
        {QStringLiteral("Msg TXT"), QStringLiteral("The option \"Text message\"")},
        {QStringLiteral("TrackingLiens"), QStringLiteral("The option \"Track links\"")},
        {QStringLiteral("ReadTracking"), QStringLiteral("The option \"Tracking lecture\"")},
        {QStringLiteral("ObjectsOnline"), QStringLiteral("The option \"Objects online (web server)\"")}};
    return libelles.value(colonne, QStringLiteral("The message's changes"));
}

} // namespace

// The user's actions (a click, a key, a window's close) while no box or dialog is up: a failure
// already told is told again only for a new one. A click counts as its press reaches the window,
// before it moves the focus: the field's save on the focus-out and the button's commit on the
// release belong to the same action.
class CompteurGestes : public QObject
{
public:
    explicit CompteurGestes(QObject* parent) : QObject(parent)
    {
        if (qApp)
            qApp->installEventFilter(this);
    }
    quint64 Valeur() const { return m_valeur; }

protected:
    bool eventFilter(QObject* objet, QEvent* evenement) override
    {
        const QEvent::Type type = evenement->type();
        const bool clic = (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) &&
                          objet->isWindowType();
        if ((clic || type == QEvent::KeyPress || type == QEvent::Close) && !QApplication::activeModalWidget())
            ++m_valeur;
        return QObject::eventFilter(objet, evenement);
    }

private:
    quint64 m_valeur = 1;
};

TfPageMessage::TfPageMessage(EditeurHtml* editeur, QWidget* parent) : PageApplication(parent)
{
    setObjectName(QStringLiteral("pageMessage"));
    afficheurWeb = editeur ? editeur : new EditeurHtmlSimple;
    afficheurWeb->setObjectName(QStringLiteral("afficheurWeb"));
    testerFtp = [](const QString& adresse, int port, const QString& utilisateur, const QString& motDePasse,
                   const QString& adresseWeb, bool succes) {
        return TesterFtp(adresse, port, utilisateur, motDePasse, adresseWeb, succes);
    };
    choisirFichier = [this](const QString& titre, const QString& filtre, const QString& fichier) {
        return QFileDialog::getOpenFileName(this, titre, fichier, filtre);
    };
    m_gestes = new CompteurGestes(this);
    ConstruirePage();
    ConstruireCorps();
    BrancherSorties();
    ConstruireRepriseChamps();
}

void TfPageMessage::ConstruireRepriseChamps()
{
    RepriseChampsMessage::Hote hote;
    hote.messageOuvert = [this] { return MessageOuvert(); };
    hote.cle = [] {
        const QSqlDatabase connexion = sgbd ? sgbd->Connexion() : QSqlDatabase();
        return QStringLiteral("%1|%2|%3|%4|message %5")
            .arg(connexion.driverName(), connexion.hostName(), QString::number(connexion.port()),
                 connexion.databaseName(), QString::number(varGlob().IndiceMessage));
    };
    hote.enregistrer = [this](QLineEdit* edit) { Garder([&] { m_sorties.value(edit)(nullptr); }); };
    // The password stays out of the copy: no secret is written in clear.
    m_champs = new RepriseChampsMessage(
        std::move(hote),
        {{edTitreMessage, QStringLiteral("Titre"), QStringLiteral("Subject")},
         {editMessage, QStringLiteral("Message"), QStringLiteral("Name")},
         {editNomExpediteur, QStringLiteral("Sender"), QStringLiteral("Sender name")},
         {editAdresseEmailReponse, QStringLiteral("Reply Email"), QStringLiteral("Reply Email address")},
         {editLibelleBaliseDesabonnementHTML, QStringLiteral("Txt Balise Desabonnement HTML"),
          QStringLiteral("Remove tag label")},
         {editTexteDesabonnementTXT, QStringLiteral("Txt Desabonnement Msg Texte"),
          QStringLiteral("Opt-out message")},
         {edURLDesabonnement, QStringLiteral("URLWebRemove"), QStringLiteral("Unsubscribe web page")},
         {edURLFTP, QStringLiteral("URLFtp"), QStringLiteral("FTP server and folder")},
         {edUserFTP, QStringLiteral("UserFtp"), QStringLiteral("FTP user")},
         {edURLWebFTP, QStringLiteral("URLWeb"), QStringLiteral("Web site URL")},
         {edTxtVisuMailWeb, QStringLiteral("TxtVisuMailWeb"), QStringLiteral("Text to see this email")}},
        this);
}

void TfPageMessage::ConstruireCorps()
{
    CorpsMessage::Hote hote;
    hote.messageOuvert = [this] { return MessageOuvert(); };
    hote.colonne = [this](const QString& nom) { return Colonne(nom); };
    hote.booleen = [this](const QString& nom) { return Booleen(nom); };
    hote.refus = [this] { return RaisonRefus(); };
    hote.signalerEchec = [this](const QString& texte) { SignalerEchec(texte); };
    hote.informer = [this](const QString& texte) { Informer(texte); };
    hote.sourceAffichee = [this] {
        return notebookContenu->currentIndex() == OngletSource && varGlob().IndiceDossier > 0;
    };
    hote.htmlLu = [this](const QString& source) { DetecterEncodageEtObjets(source); };
    hote.validerDeNouveau = [this] { ValiderSaisiesEnCours(); };
    m_corps = new CorpsMessage(
        std::move(hote), {afficheurWeb, editSourceHTML, editTxt, dbTextFileHTMLSelect, dbTextFileTexteSelect},
        this);
}

TfPageMessage::~TfPageMessage()
{
    if (dmProg)
        dmProg->DefinirObservateurTableDestinataires(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Layout

void TfPageMessage::ConstruirePage()
{
    auto* disposition = new QVBoxLayout(this);
    auto* ligneTitre = new QHBoxLayout;
    ligneTitre->addWidget(Nommer(new QLabel(QStringLiteral("Subject")), QStringLiteral("affTitreMessage")));
    edTitreMessage = Nommer(new QLineEdit, QStringLiteral("edTitreMessage"));
    ligneTitre->addWidget(edTitreMessage, 1);
    disposition->addLayout(ligneTitre);

    notebookContenu = Nommer(new QTabWidget, QStringLiteral("notebookContenu"));
    popupMenuListChamps = Nommer(new QMenu(this), QStringLiteral("popupMenuListChamps"));
    menuItemInsererUnChamp =
        Nommer(new QMenu(QStringLiteral("Insert field"), this), QStringLiteral("menuItemInsererUnChamp"));
    notebookContenu->addTab(ConstruireOngletHtml(), QStringLiteral("HTML Msg"));
    auto* ongletSource = Nommer(new QWidget, QStringLiteral("tabSourceHtml"));
    auto* dispositionSource = new QVBoxLayout(ongletSource);
    dispositionSource->setContentsMargins(0, 0, 0, 0);
    bpInsertionChampDansSrcHtml = BoutonChamp(QStringLiteral("bpInsertionChampDansSrcHtml"));
    dispositionSource->addWidget(bpInsertionChampDansSrcHtml, 0, Qt::AlignLeft);
    editSourceHTML = Nommer(new QPlainTextEdit, QStringLiteral("editSourceHTML"));
    editSourceHTML->setLineWrapMode(QPlainTextEdit::NoWrap);
    dispositionSource->addWidget(editSourceHTML, 1);
    ConnecterGarde(bpInsertionChampDansSrcHtml, &QPushButton::clicked, this,
                   &TfPageMessage::bpInsertionChampDansSrcHtmlClick);
    notebookContenu->addTab(ongletSource, QStringLiteral("HTML source"));
    dbgObjetsMessages = Nommer(new QTableView, QStringLiteral("dbgObjetsMessages"));
    notebookContenu->addTab(dbgObjetsMessages, QStringLiteral("Message objects"));
    notebookContenu->addTab(ConstruireOngletTexte(), QStringLiteral("Text msg"));
    m_piecesJointes = new PiecesJointesMessage(
        {[this] { return MessageOuvert(); }, [this] { return EstRefuseListeEnvoi(); }});
    notebookContenu->addTab(m_piecesJointes, QStringLiteral("Attach files"));
    notebookContenu->addTab(ConstruireOngletParametres(), QStringLiteral("Parameters"));
    notebookContenu->addTab(ConstruireOngletSiteWeb(), QStringLiteral("Online message"));
    ApercuPageMessage::Hote apercu;
    apercu.messageOuvert = [this] { return MessageOuvert(); };
    apercu.colonne = [this](const QString& nom) { return Colonne(nom); };
    apercu.texteLarge = [this](const QString& nom) { return TexteLarge(nom); };
    apercu.booleen = [this](const QString& nom) { return Booleen(nom); };
    apercu.affiche = [this] {
        return notebookContenu->currentIndex() == OngletApercu && varGlob().IndiceDossier > 0;
    };
    apercu.validerSujet = [this] { edTitreMessageExit(nullptr); };
    m_apercu = new ApercuPageMessage(std::move(apercu));
    notebookContenu->addTab(m_apercu, QStringLiteral("Msg view"));
    // The objects tab is never shown.
    MontrerOnglet(notebookContenu, OngletObjets, false);
    notebookContenu->setTabEnabled(OngletObjets, false);
    disposition->addWidget(notebookContenu, 1);
    ConnecterGarde(notebookContenu, &QTabWidget::currentChanged, this, &TfPageMessage::notebookContenuChange);
}

QWidget* TfPageMessage::ConstruireOngletHtml()
{
    auto* onglet = Nommer(new QWidget, QStringLiteral("tabMsgHtml"));
    auto* disposition = new QVBoxLayout(onglet);
    barreEditeurHtml = new BarreEditeurHtml(*afficheurWeb, menuItemInsererUnChamp);
    barreEditeurHtml->policeParDefaut = [this] {
        const QString police = Cadre() ? Cadre()->PoliceHtmlParDefaut() : QString();
        return !police.isEmpty() ? police : LirePoliceHtmlParDefaut();
    };
    ConnecterGarde(barreEditeurHtml->bpInsertionChampDansHtml->defaultAction(), &QAction::triggered, this,
                   &TfPageMessage::bpInsertionChampDansHtmlClick);
    disposition->addWidget(barreEditeurHtml);
    disposition->addWidget(afficheurWeb, 1);
    auto* ligne = new QHBoxLayout;
    dbTextFileHTMLSelect = Nommer(new QLabel, QStringLiteral("dbTextFileHTMLSelect"));
    dbTextFileHTMLSelect->setTextInteractionFlags(Qt::TextSelectableByMouse);
    bpSelectionHTML = Bouton(QStringLiteral("bpSelectionHTML"), QStringLiteral("..."),
                             QStringLiteral("Select external HTML file"));
    bpEditHtml = Bouton(QStringLiteral("bpEditHtml"), QStringLiteral("Edit"),
                        QStringLiteral("Open defined external HTML Editor"));
    bpRefreshHtml =
        Bouton(QStringLiteral("bpRefreshHtml"), QStringLiteral("Refresh"), QStringLiteral("Refresh"));
    bpRefreshHtml->hide();
    ligne->addWidget(dbTextFileHTMLSelect, 1);
    ligne->addWidget(bpSelectionHTML);
    ligne->addWidget(bpEditHtml);
    ligne->addWidget(bpRefreshHtml);
    disposition->addLayout(ligne);
    ConnecterGarde(bpSelectionHTML, &QPushButton::clicked, this, &TfPageMessage::bpSelectionHTMLClick);
    ConnecterGarde(bpEditHtml, &QPushButton::clicked, this, &TfPageMessage::bpEditHtmlClick);
    ConnecterGarde(bpRefreshHtml, &QPushButton::clicked, this, &TfPageMessage::bpRefreshHtmlClick);
    return onglet;
}

QWidget* TfPageMessage::ConstruireOngletTexte()
{
    auto* onglet = Nommer(new QWidget, QStringLiteral("tabMsgTexte"));
    auto* disposition = new QVBoxLayout(onglet);
    editTxt = Nommer(new QPlainTextEdit, QStringLiteral("editTxt"));
    disposition->addWidget(editTxt, 1);
    auto* ligne = new QHBoxLayout;
    bpInsertionChampDansTxt = BoutonChamp(QStringLiteral("bpInsertionChampDansTxt"));
    ConnecterGarde(bpInsertionChampDansTxt, &QPushButton::clicked, this,
                   &TfPageMessage::bpInsertionChampDansTxtClick);
    ligne->addWidget(bpInsertionChampDansTxt);
    dbTextFileTexteSelect = Nommer(new QLabel, QStringLiteral("dbTextFileTexteSelect"));
    bpSelectionTxt = Bouton(QStringLiteral("bpSelectionTxt"), QStringLiteral("..."),
                            QStringLiteral("Select external text file"));
    ligne->addWidget(dbTextFileTexteSelect, 1);
    ligne->addWidget(bpSelectionTxt);
    disposition->addLayout(ligne);
    ConnecterGarde(bpSelectionTxt, &QPushButton::clicked, this, &TfPageMessage::bpSelectionTxtClick);
    return onglet;
}

QWidget* TfPageMessage::ConstruireOngletParametres()
{
    auto* onglet = Nommer(new QWidget, QStringLiteral("tabParametres"));
    auto* formulaire = new QFormLayout(onglet);
    editMessage = Nommer(new QLineEdit, QStringLiteral("editMessage"));
    editMessage->setMaxLength(100);
    editNomExpediteur = Nommer(new QLineEdit, QStringLiteral("editNomExpediteur"));
    editAdresseEmailReponse = Nommer(new QLineEdit, QStringLiteral("editAdresseEmailReponse"));
    editLibelleBaliseDesabonnementHTML =
        Nommer(new QLineEdit, QStringLiteral("editLibelleBaliseDesabonnementHTML"));
    editTexteDesabonnementTXT = Nommer(new QLineEdit, QStringLiteral("editTexteDesabonnementTXT"));
    edEncodage = Nommer(new QLineEdit, QStringLiteral("edEncodage"));
    edEncodage->setReadOnly(true);
    edURLDesabonnement = Nommer(new QLineEdit, QStringLiteral("edURLDesabonnement"));
    cbMessageHtml = Nommer(new QCheckBox(QStringLiteral("HTML message")), QStringLiteral("cbMessageHtml"));
    cbMessageTexte = Nommer(new QCheckBox(QStringLiteral("Text message")), QStringLiteral("cbMessageTexte"));
    cbTrackingLiens = Nommer(new QCheckBox(QStringLiteral("Track links")), QStringLiteral("cbTrackingLiens"));
    cbTrackingLecture =
        Nommer(new QCheckBox(QStringLiteral("Tracking lecture")), QStringLiteral("cbTrackingLecture"));
    cbObjectsOnLine = Nommer(new QCheckBox(QStringLiteral("Objects online (web server)")),
                             QStringLiteral("cbObjectsOnLine"));
    formulaire->addRow(QStringLiteral("Name"), editMessage);
    formulaire->addRow(QStringLiteral("Sender name"), editNomExpediteur);
    formulaire->addRow(QStringLiteral("Reply Email address"), editAdresseEmailReponse);
    formulaire->addRow(Nommer(new QLabel(QStringLiteral("Remove tag label")),
                              QStringLiteral("affLibelleBaliseDesabonnementHTML")),
                       editLibelleBaliseDesabonnementHTML);
    auto* ligneTexte = new QHBoxLayout;
    ligneTexte->addWidget(editTexteDesabonnementTXT, 1);
    ligneTexte->addWidget(Nommer(new QLabel(QStringLiteral("( for text message )")),
                                 QStringLiteral("affNoteDesabonnementTXT")));
    formulaire->addRow(
        Nommer(new QLabel(QStringLiteral("Opt-out message")), QStringLiteral("affTexteDesabonnementTXT")),
        ligneTexte);
    formulaire->addRow(QStringLiteral("Encoding"), edEncodage);
    formulaire->addRow(cbMessageHtml, cbMessageTexte);
    formulaire->addRow(cbTrackingLiens, cbTrackingLecture);
    formulaire->addRow(Nommer(new QLabel(QStringLiteral("( no tracking for text message)")),
                              QStringLiteral("affPasDeSuiviTexte")));
    formulaire->addRow(cbObjectsOnLine);
    formulaire->addRow(
        Nommer(new QLabel(QStringLiteral("Unsubscribe web page")), QStringLiteral("affURLDesabonnement")),
        edURLDesabonnement);
    const QList<std::pair<QCheckBox*, QString>> cases = {{cbMessageHtml, QStringLiteral("Msg HTML")},
                                                         {cbMessageTexte, QStringLiteral("Msg TXT")},
                                                         {cbTrackingLiens, QStringLiteral("TrackingLiens")},
                                                         {cbTrackingLecture, QStringLiteral("ReadTracking")},
                                                         {cbObjectsOnLine, QStringLiteral("ObjectsOnline")}};
    for (const auto& [caseACocher, colonne] : cases)
        ConnecterGarde(caseACocher, &QCheckBox::toggled, this,
                       [this, caseACocher, colonne] { CaseCliquee(caseACocher, colonne); });
    return onglet;
}

QWidget* TfPageMessage::ConstruireOngletSiteWeb()
{
    auto* onglet = Nommer(new QWidget, QStringLiteral("tabSiteWeb"));
    auto* formulaire = new QFormLayout(onglet);
    formulaire->addRow(new QLabel(QStringLiteral("FTP parameters to duplicate your email on a web site")));
    edURLFTP = Nommer(new QLineEdit, QStringLiteral("edURLFTP"));
    edPortFTP = Nommer(new QLineEdit, QStringLiteral("edPortFTP"));
    edPortFTP->setValidator(new QIntValidator(0, 2147483647, edPortFTP));
    edPortFTP->setMaxLength(11);
    edUserFTP = Nommer(new QLineEdit, QStringLiteral("edUserFTP"));
    edPasswordFTP = Nommer(new QLineEdit, QStringLiteral("edPasswordFTP"));
    edPasswordFTP->setEchoMode(QLineEdit::Password);
    edPasswordFTP->setStyleSheet(QStringLiteral("lineedit-password-character: 35"));
    edURLWebFTP = Nommer(new QLineEdit, QStringLiteral("edURLWebFTP"));
    edTxtVisuMailWeb = Nommer(new QLineEdit, QStringLiteral("edTxtVisuMailWeb"));
    bpTestFTP = Bouton(QStringLiteral("bpTestFTP"), QStringLiteral("Test FTP"), QStringLiteral("Test FTP"));
    // As long as their columns: a longer text would be refused when it is saved.
    for (const auto& [champ, colonne] :
         {std::pair{edURLFTP, "URLFtp"}, std::pair{edUserFTP, "UserFtp"}, std::pair{edURLWebFTP, "URLWeb"},
          std::pair{edURLDesabonnement, "URLWebRemove"}})
        if (const int longueur =
                catalogueTables().longueurTexte(QStringLiteral("Messages"), QLatin1String(colonne));
            longueur > 0)
            champ->setMaxLength(longueur);
    formulaire->addRow(QStringLiteral("FTP server and folder"), edURLFTP);
    formulaire->addRow(QStringLiteral("Port FTP"), edPortFTP);
    formulaire->addRow(QStringLiteral("FTP user"), edUserFTP);
    formulaire->addRow(QStringLiteral("FTP password"), edPasswordFTP);
    formulaire->addRow(QStringLiteral("Web site URL"), edURLWebFTP);
    formulaire->addRow(QStringLiteral("Text to see this email"), edTxtVisuMailWeb);
    formulaire->addRow(bpTestFTP);
    ConnecterGarde(bpTestFTP, &QPushButton::clicked, this, &TfPageMessage::bpTestFTPClick);
    return onglet;
}

void TfPageMessage::BrancherSorties()
{
    m_sorties = {
        {edTitreMessage, [this](QWidget* c) { edTitreMessageExit(c); }},
        {editMessage, [this](QWidget* c) { editMessageExit(c); }},
        {editNomExpediteur, [this](QWidget* c) { editNomExpediteurExit(c); }},
        {editAdresseEmailReponse, [this](QWidget* c) { editAdresseEmailReponseExit(c); }},
        {editLibelleBaliseDesabonnementHTML,
         [this](QWidget* c) { editLibelleBaliseDesabonnementHTMLExit(c); }},
        {editTexteDesabonnementTXT, [this](QWidget* c) { editTexteDesabonnementTXTExit(c); }},
        {edURLDesabonnement, [this](QWidget* c) { edURLDesabonnementExit(c); }},
        {edURLFTP, [this](QWidget* c) { edURLFTPExit(c); }},
        {edPortFTP, [this](QWidget* c) { edPortFTPExit(c); }},
        {edUserFTP, [this](QWidget* c) { edUserFTPExit(c); }},
        {edPasswordFTP, [this](QWidget* c) { edPasswordFTPExit(c); }},
        {edURLWebFTP, [this](QWidget* c) { edURLWebFTPExit(c); }},
        {edTxtVisuMailWeb, [this](QWidget* c) { edTxtVisuMailWebExit(c); }},
        {editSourceHTML, [this](QWidget*) { m_corps->EnregistrerSourceHtml(); }},
        {editTxt, [this](QWidget*) { m_corps->EnregistrerTexte(); }},
    };
    for (QObject* controle : m_sorties.keys())
        controle->installEventFilter(this);
}

bool TfPageMessage::eventFilter(QObject* objet, QEvent* evenement)
{
    // Only a move to another control of the program commits: a popup (the field menu of the edit)
    // or another window taking the activation leaves the edit, its cursor and its text as they are.
    const auto raison = [evenement] { return static_cast<QFocusEvent*>(evenement)->reason(); };
    // Nor does a page hidden for another one: the page's commit follows, once.
    if (evenement->type() == QEvent::FocusOut && raison() != Qt::PopupFocusReason &&
        raison() != Qt::ActiveWindowFocusReason && isVisibleTo(window())) {
        const auto sortie = m_sorties.constFind(objet);
        if (sortie != m_sorties.constEnd())
            Garder([&] { (*sortie)(static_cast<QWidget*>(objet)); });
    } else if (evenement->type() == QEvent::FocusIn) {
        if (objet == edURLFTP)
            edURLFTPEnter();
        else if (objet == edURLDesabonnement)
            edURLDesabonnementEnter();
    }
    return PageApplication::eventFilter(objet, evenement);
}

void TfPageMessage::AppliquerTextes()
{
    notebookContenu->setTabText(OngletHtml, QStringLiteral("HTML Msg"));
    notebookContenu->setTabText(OngletSource, QStringLiteral("HTML source"));
    notebookContenu->setTabText(OngletObjets, QStringLiteral("Message objects"));
    notebookContenu->setTabText(OngletTexte, QStringLiteral("Text msg"));
    notebookContenu->setTabText(OngletPiecesJointes, QStringLiteral("Attach files"));
    notebookContenu->setTabText(OngletParametres, QStringLiteral("Parameters"));
    notebookContenu->setTabText(OngletSiteWeb, QStringLiteral("Online message"));
    notebookContenu->setTabText(OngletApercu, QStringLiteral("Msg view"));
    m_apercu->AppliquerTextes();
    barreEditeurHtml->AppliquerTextes();
}

void TfPageMessage::ConstruireBoutons(std::vector<std::unique_ptr<BpRollover>>&)
{
    AfficherBarreEditeurHtml();
}

// ---------------------------------------------------------------------------------------------
// HTML editor commands

void TfPageMessage::AfficherBarreEditeurHtml()
{
    barreEditeurHtml->Afficher();
    bpRefreshHtml->hide();
    // Once (a unique connection cannot be asked of a lambda: Qt refused it and nothing showed).
    if (!m_menuEditeurBranche)
        m_menuEditeurBranche =
            connect(afficheurWeb, &EditeurHtml::MenuDemande, barreEditeurHtml,
                    [this](const QPoint& point) { barreEditeurHtml->popupMenuAfficheurWeb->popup(point); });
}

void TfPageMessage::ReconstruireMenusListeChamps(const QStringList& libelles)
{
    for (QMenu* menu : {popupMenuListChamps, menuItemInsererUnChamp}) {
        menu->clear();
        for (const QString& libelle : libelles) {
            QAction* action = menu->addAction(QString(libelle).replace(u'&', QStringLiteral("&&")));
            ConnecterGarde(action, &QAction::triggered, this,
                           [this, libelle] { InsererChampFusion(libelle); });
        }
    }
}

void TfPageMessage::OuvrirMenuChamps(QWidget* bouton)
{
    if (EstRefuseListeEnvoi())
        return;
    // Below the button: the menu belongs to it, not to a corner of the window.
    popupMenuListChamps->popup(bouton->mapToGlobal(QPoint(0, bouton->height())));
}

void TfPageMessage::bpInsertionChampDansHtmlClick()
{
    OuvrirMenuChamps(barreEditeurHtml->bpInsertionChampDansHtml);
}

void TfPageMessage::bpInsertionChampDansSrcHtmlClick()
{
    OuvrirMenuChamps(bpInsertionChampDansSrcHtml);
}

void TfPageMessage::bpInsertionChampDansTxtClick()
{
    OuvrirMenuChamps(bpInsertionChampDansTxt);
}

void TfPageMessage::InsererChampFusion(const QString& libelle)
{
    const QString balise = u'[' + libelle + u']';
    switch (notebookContenu->currentIndex()) {
    case OngletHtml:
        CollerTexteDansEditeur(balise);
        afficheurWeb->setFocus();
        return;
    case OngletSource:
        editSourceHTML->document()->setModified(true);
        editSourceHTML->insertPlainText(balise);
        editSourceHTML->setFocus();
        return;
    case OngletTexte:
        editTxt->document()->setModified(true);
        editTxt->insertPlainText(balise);
        editTxt->setFocus();
        return;
    default:
        return;
    }
}

void TfPageMessage::CollerTexteDansEditeur(const QString& texte)
{
    QGuiApplication::clipboard()->setText(texte);
    afficheurWeb->Executer(EditeurHtml::Commande::Coller);
}

// ---------------------------------------------------------------------------------------------
// Page hooks

void TfPageMessage::Demarrer()
{
    if (!sgbd || !dmProg)
        return;
    m_colonnes = std::make_unique<ColonnesMessage>(*sgbd, &dmProg->tMessages);
    m_piecesJointes->Demarrer();
    // The frame's folder button opens the chooser through this page.
    if (Cadre() && !m_choixBranche) {
        m_choixBranche = true;
        ConnecterGarde(&Cadre()->MessageCourant(), &MessageOuvert::choixDemande, this,
                       &TfPageMessage::bpDossierClick);
    }
    if (ihm)
        ihm->DonnerServices().fusionnerChemin = [](const QString& chemin) {
            if (!dmProg || !dmProg->tDestinataires.Active())
                return chemin;
            bool refuse = false;
            const QString fusionne =
                FusionnerCheminPieceJointe(EnregistrementFusion(dmProg->tDestinataires), chemin, refuse);
            return refuse ? chemin : fusionne;
        };
    m_apercu->BrancherDestinataires();
    dmProg->DefinirObservateurTableDestinataires(this);
}

std::vector<std::function<void()>> TfPageMessage::ApresPremierAffichage()
{
    if (!sgbd || !dmProg)
        return {};
    ReprendreCopiesInterrompues();
    int indice = 0;
    LireEntierRegistre(QStringLiteral("IdMsg"), indice);
    bool ouvert = false;
    if (indice > 0) {
        try {
            ouvert = OuvrirMessageParIndice(indice);
        } catch (const ErreurBaseDeDonnees& erreur) {
            boiteMessage().erreur(erreur.Message());
        }
    }
    EtapesDemarrage::Noter("last message opened");
    // The other pages follow the message (the recipients' table reopened among them), then the
    // page shows it, each in a turn of its own once the window has shown the message.
    if (!ouvert)
        return {[this] { bpDossierClick(); }};
    return {[this] { SuivreOuvertureMessage(); }, [this] { AfficherOuvertureMessage(); }};
}

void TfPageMessage::ReprendreCopiesInterrompues()
{
    const QStringList reprises = CopieEnCours::Reprendre(*sgbd);
    if (reprises.isEmpty())
        return;
    for (DataSet* lignes : {&dmProg->tDossiers, &dmProg->tDossiersSelect, &dmProg->tMessages,
                            &dmProg->tMessagesSelect, &dmProg->tMessagesDossierEnCours})
        if (lignes->Active())
            lignes->Refresh();
    boiteMessage().information(reprises.join(QLatin1Char('\n')));
}

void TfPageMessage::Entrer()
{
    m_corps->Demarrer();
}

void TfPageMessage::Quitter()
{
    m_corps->Suspendre();
}

void TfPageMessage::Arreter()
{
    m_corps->Arreter();
    m_champs->Arreter();
    if (dmProg)
        dmProg->DefinirObservateurTableDestinataires(nullptr);
    if (ihm)
        ihm->DonnerServices().fusionnerChemin = nullptr;
    m_colonnes.reset();
}

// ---------------------------------------------------------------------------------------------
// Reading the open message

bool TfPageMessage::MessageOuvert() const
{
    return dmProg && sgbd && varGlob().IndiceDossier > 0 && varGlob().IndiceMessage > 0 &&
           dmProg->tMessages.Active() && !dmProg->tMessages.Eof();
}

DataSet& TfPageMessage::Messages() const
{
    return dmProg->tMessages;
}

QString TfPageMessage::Colonne(const QString& nom) const
{
    return Messages().FieldByName(nom).AsString();
}

QString TfPageMessage::TexteLarge(const QString& nom) const
{
    return Stockage::LireTexte(Messages(), nom);
}

bool TfPageMessage::Booleen(const QString& nom) const
{
    const ChampDonnees& champ = Messages().FieldByName(nom);
    return !champ.IsNull() && sgbd->LireBooleen(champ.Value());
}

QString TfPageMessage::RaisonRefus()
{
    if (!verrousAppli)
        return {};
    if (verrousAppli->EstMessageDansListeEnvoi(varGlob().IndiceMessage))
        return TexteListeEnvoi;
    // Another user's edit lock; our own lets the change through.
    if (verrousAppli->DetientEditionMessage() || !verrousAppli->EstMessageEnEdition())
        return {};
    return verrousAppli->Refus();
}

bool TfPageMessage::EstRefuseListeEnvoi()
{
    if (!verrousAppli || !verrousAppli->EstMessageDansListeEnvoi(varGlob().IndiceMessage))
        return false;
    boiteMessage().information(TexteListeEnvoi);
    return true;
}

bool TfPageMessage::PrendreVerrou(QWidget* controle, bool& pris)
{
    pris = false;
    if (!controle || !verrousAppli)
        return true;
    if (!verrousAppli->VerrouillerEditionMessage()) {
        boiteMessage().information(verrousAppli->Refus());
        return false;
    }
    pris = true;
    return true;
}

void TfPageMessage::RendreVerrou(bool pris)
{
    if (pris && verrousAppli)
        verrousAppli->DeverrouillerEditionMessage();
}

bool TfPageMessage::ModificationInterdite()
{
    const QString raison = RaisonRefus();
    if (raison.isEmpty())
        return false;
    boiteMessage().information(raison);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Opening a message

bool TfPageMessage::ChargerMessageDansControles()
{
    DataSet& dossiers = dmProg->tDossiersSelect;
    DataSet& choix = dmProg->tMessagesSelect;
    if (!dossiers.Active() || dossiers.Eof() || dossiers.IsEmpty())
        return false;
    VarGlob& etat = varGlob();
    etat.IndiceDossier =
        static_cast<qint32>(dossiers.FieldByName(QStringLiteral("Indice Dossier")).AsInteger());
    etat.DefinirDossierCourant(dossiers.FieldByName(QStringLiteral("Dossier")).AsString());
    if (!choix.Active() || choix.Eof() || choix.IsEmpty())
        return false;

    const int indice = static_cast<int>(choix.FieldByName(QStringLiteral("Indice Message")).AsInteger());
    MigrerTextesChoisis(indice);
    dmProg->FiltrerMessagesDossierEnCours(etat.IndiceDossier);
    etat.IndiceMessage = indice;
    AfficherProprietesChoisies();

    if (Cadre())
        Cadre()->MessageCourant().DefinirCharge(true);
    const bool html = sgbd->LireBooleen(choix.FieldByName(QStringLiteral("Msg HTML")).Value());
    const bool texte = sgbd->LireBooleen(choix.FieldByName(QStringLiteral("Msg TXT")).Value());
    MontrerOngletsCorps(html, texte);
    try {
        dmProg->RouvrirFiltresDestinataires();
        m_piecesJointes->Rouvrir();
    } catch (const ErreurBaseDeDonnees&) {
        // The page opens all the same; the grids show what they could read.
    }

    const bool ouvert = dmProg->tDossiers.Locate(QStringLiteral("Indice Dossier"), etat.IndiceDossier) &&
                        Messages().Locate(QStringLiteral("Indice Message"), indice);
    if (ouvert) {
        AfficherOptionsMessage();
        if (compteursAppli)
            compteursAppli->IncrementerOuvertureMessage();
        EcrireEntierRegistre(QStringLiteral("IdMsg"), indice);
        ChargerCorpsOuverts(html, texte);
        m_champs->Proposer();
    } else {
        dmProg->tListeRougeDossier.Close();
    }
    // The other pages show the open message: the launch group and title, the folder remove list's
    // caption.
    if (Cadre())
        Cadre()->MessageCourant().AnnoncerOuverture(ouvert);
    return ouvert;
}

void TfPageMessage::MigrerTextesChoisis(int indice)
{
    DataSet& choix = dmProg->tMessagesSelect;
    if (choix.FieldByName(QStringLiteral("DataEncodage")).AsString() == Stockage::MarqueUtf7)
        return;
    QStringList textes;
    for (const QString& colonne : ColonnesMessage::ColonnesUtf7)
        textes << choix.FieldByName(colonne).AsString();
    ColonnesMessage colonnes(*sgbd, nullptr);
    QString raison;
    if (colonnes.MigrerTextesUtf7(indice, textes, &raison))
        choix.Refresh();
    else
        boiteMessage().avertissement(raison);
}

void TfPageMessage::AfficherProprietesChoisies()
{
    DataSet& choix = dmProg->tMessagesSelect;
    VarGlob& etat = varGlob();
    etat.DefinirMessageCourant(choix.FieldByName(QStringLiteral("Message")).AsString());
    etat.DefinirTitreMessage(Stockage::LireTexte(choix, QStringLiteral("Titre")));
    edTitreMessage->setText(etat.TitreMessage);
    edTitreMessage->setModified(false);
    editMessage->setText(etat.NomMessage);
    editMessage->setModified(false);
    editNomExpediteur->setText(Stockage::LireTexte(choix, QStringLiteral("Sender")));
    editLibelleBaliseDesabonnementHTML->setText(
        Stockage::LireTexte(choix, QStringLiteral("Txt Balise Desabonnement HTML")));
    editTexteDesabonnementTXT->setText(
        Stockage::LireTexte(choix, QStringLiteral("Txt Desabonnement Msg Texte")));
    editAdresseEmailReponse->setText(choix.FieldByName(QStringLiteral("Reply Email")).AsString());
    for (QLineEdit* edit : {editNomExpediteur, editLibelleBaliseDesabonnementHTML, editTexteDesabonnementTXT,
                            editAdresseEmailReponse})
        edit->setModified(false);
    RemplirChampsWeb();
    edEncodage->setText(etat.CatalogueEncodages.DonnerLibelleParCode(
        choix.FieldByName(QStringLiteral("Encodage")).AsString()));
}

void TfPageMessage::MontrerOngletsCorps(bool html, bool texte)
{
    const QSignalBlocker bloqueur(notebookContenu);
    MontrerOnglet(notebookContenu, OngletHtml, html);
    MontrerOnglet(notebookContenu, OngletTexte, texte);
    if (html)
        notebookContenu->setCurrentIndex(OngletHtml);
    else if (texte)
        notebookContenu->setCurrentIndex(OngletTexte);
}

void TfPageMessage::ChargerCorpsOuverts(bool html, bool texte)
{
    DataSet& listeRouge = dmProg->tListeRougeDossier;
    listeRouge.Close();
    listeRouge.SetSQL(QStringLiteral("select * from ListeRouge where IdDossier=%1 order by Date DESC")
                          .arg(varGlob().IndiceDossier));
    listeRouge.Open();
    m_corps->ChargerCorpsOuverts(html, texte);
    AfficherOngletsContenu();
    AjusterVisibiliteOptions();
    if (Cadre()) {
        Cadre()->AllerALaPage(CadreApplication::PageMessage);
        Cadre()->DemanderReouvertureDestinataires(true);
    }
}

void TfPageMessage::RemplirChampsWeb()
{
    DataSet& choix = dmProg->tMessagesSelect;
    DataSet& poste = dmProg->tParamAppli;
    const auto valeur = [&](const QString& colonne) {
        const QString propre = choix.FieldByName(colonne).AsString();
        if (!propre.isEmpty() || !poste.Active() || poste.IsEmpty())
            return propre;
        return poste.FieldByName(colonne).AsString();
    };
    edURLFTP->setText(valeur(QStringLiteral("URLFtp")));
    edUserFTP->setText(valeur(QStringLiteral("UserFtp")));
    edPasswordFTP->setText(valeur(QStringLiteral("PasswordFtp")));
    edURLWebFTP->setText(valeur(QStringLiteral("URLWeb")));
    edURLDesabonnement->setText(valeur(QStringLiteral("URLWebRemove")));
    qint64 port = choix.FieldByName(QStringLiteral("PortFtp")).AsInteger();
    if (port == 0 && poste.Active() && !poste.IsEmpty())
        port = poste.FieldByName(QStringLiteral("PortFtp")).AsInteger();
    edPortFTP->setText(QString::number(port));
    edTxtVisuMailWeb->setText(Stockage::LireTexte(choix, QStringLiteral("TxtVisuMailWeb")));
    for (QLineEdit* edit :
         {edURLFTP, edUserFTP, edPasswordFTP, edURLWebFTP, edURLDesabonnement, edPortFTP, edTxtVisuMailWeb})
        edit->setModified(false);
}

bool TfPageMessage::OuvrirMessageParIndice(int indiceMessage)
{
    DataSet& dossiers = dmProg->tDossiersSelect;
    DataSet& choix = dmProg->tMessagesSelect;
    if (!dossiers.Active())
        dossiers.Open();
    if (!choix.Active())
        choix.Open();
    bool resultat = false;
    if (choix.Locate(QStringLiteral("Indice Message"), indiceMessage) &&
        dossiers.Locate(QStringLiteral("Indice Dossier"),
                        choix.FieldByName(QStringLiteral("Indice Dossier")).Value()))
        resultat = ChargerMessageDansControles();
    dossiers.Close();
    return resultat;
}

void TfPageMessage::bpDossierClick()
{
    m_corps->Suspendre();
    // What could not be saved stays on screen: the chooser would replace it.
    if (!ValiderAvantDeQuitter()) {
        m_corps->Demarrer();
        return;
    }
    if (verrousAppli && varGlob().IndiceMessage > 0)
        verrousAppli->DeverrouillerEditionMessage();
    if (AfficherChoixDossierMessage)
        AfficherChoixDossierMessage();
    RafraichirApresOuvertureMessage();
}

void TfPageMessage::RafraichirApresOuvertureMessage()
{
    SuivreOuvertureMessage();
    AfficherOuvertureMessage();
}

void TfPageMessage::SuivreOuvertureMessage()
{
    if (CadreApplication* cadre = Cadre()) {
        // The domain check reads the recipients of the message just opened, not the previous one's.
        cadre->RouvrirTableDestinatairesDemandee();
        cadre->MessageCourant().DemanderDomainesDestinataires();
    }
}

void TfPageMessage::AfficherOuvertureMessage()
{
    CadreApplication* cadre = Cadre();
    if (varGlob().IndiceMessage > 0 && dmProg && dmProg->tMessages.Active())
        notebookContenuChange(notebookContenu->currentIndex());
    if (cadre) {
        cadre->MessageCourant().DemanderRafraichissementOnglet();
        cadre->EntrerPageCourante();
    }
    m_corps->Demarrer();
}

void TfPageMessage::AfficherOngletsContenu()
{
    if (!MessageOuvert())
        return;
    const bool html = Booleen(QStringLiteral("Msg HTML"));
    const bool texte = Booleen(QStringLiteral("Msg TXT"));
    const QSignalBlocker bloqueur(notebookContenu);
    MontrerOnglet(notebookContenu, OngletHtml, html);
    MontrerOnglet(notebookContenu, OngletSource, html);
    MontrerOnglet(notebookContenu, OngletTexte, texte);
    MontrerOnglet(notebookContenu, OngletSiteWeb, html);
    m_apercu->MontrerOnglets(html, texte);
}

void TfPageMessage::AfficherOptionsMessage()
{
    if (!MessageOuvert())
        return;
    // Each box runs its click handler, which finds it equal to the stored value.
    cbMessageHtml->setChecked(Booleen(QStringLiteral("Msg HTML")));
    cbMessageTexte->setChecked(Booleen(QStringLiteral("Msg TXT")));
    cbTrackingLiens->setChecked(Booleen(QStringLiteral("TrackingLiens")));
    cbTrackingLecture->setChecked(Booleen(QStringLiteral("ReadTracking")));
    cbObjectsOnLine->setChecked(Booleen(QStringLiteral("ObjectsOnline")));
}

void TfPageMessage::AjusterVisibiliteOptions()
{
    const bool html = cbMessageHtml->isChecked();
    const bool texte = cbMessageTexte->isChecked();
    for (const QString& nom :
         {QStringLiteral("affLibelleBaliseDesabonnementHTML"), QStringLiteral("affURLDesabonnement")})
        if (auto* libelle = findChild<QLabel*>(nom))
            libelle->setVisible(html);
    for (QWidget* controle : std::initializer_list<QWidget*>{
             editLibelleBaliseDesabonnementHTML, cbTrackingLiens, cbTrackingLecture, edURLDesabonnement})
        controle->setVisible(html);
    MontrerOnglet(notebookContenu, OngletSiteWeb, html);
    for (const QString& nom :
         {QStringLiteral("affPasDeSuiviTexte"), QStringLiteral("affTexteDesabonnementTXT"),
          QStringLiteral("affNoteDesabonnementTXT")})
        if (auto* libelle = findChild<QLabel*>(nom))
            libelle->setVisible(texte);
    editTexteDesabonnementTXT->setVisible(texte);
}

void TfPageMessage::RafraichirAffichageMessage()
{
    VarGlob& etat = varGlob();
    if (etat.IndiceMessage <= 0 || !dmProg || !Messages().Active()) {
        etat.DefinirMessageCourant({});
        etat.DefinirTitreMessage({});
        return;
    }
    Messages().Refresh();
    m_corps->timerReloadSrcHtmlEtTxtTimer();
    if (Messages().Eof())
        return;
    etat.DefinirMessageCourant(Colonne(QStringLiteral("Message")));
    etat.DefinirTitreMessage(TexteLarge(QStringLiteral("Titre")));
    AfficherOptionsMessage();
    AjusterVisibiliteOptions();
    AfficherOngletsContenu();
}

void TfPageMessage::notebookContenuChange(int onglet)
{
    if (m_ongletPrecedent == OngletHtml && onglet != OngletHtml)
        tabMsgHtmlExit();
    m_ongletPrecedent = onglet;
    ValiderSaisiesEnCours();
    RafraichirAffichageMessage();
    if (varGlob().IndiceDossier <= 0 || !MessageOuvert())
        return;
    switch (onglet) {
    case OngletApercu:
        m_apercu->DemanderSynchroFtpSiHtml();
        m_apercu->RafraichirGrille();
        // The tab shows first: the preview (and its browser, made at the first) is a step of its own.
        QTimer::singleShot(0, m_apercu, &ApercuPageMessage::Reconstruire);
        break;
    case OngletSource:
        m_corps->SynchroniserSourceDepuisEditeur();
        break;
    case OngletTexte:
        // A memo whose save failed keeps what was typed.
        if (!editTxt->document()->isModified())
            m_corps->ChargerTexteDansMemo(Colonne(QStringLiteral("Chemin Msg TXT")));
        break;
    case OngletPiecesJointes:
        if (dmProg->tPiecesJointes.Active())
            dmProg->tPiecesJointes.Refresh();
        break;
    default:
        break;
    }
}

void TfPageMessage::tabMsgHtmlExit()
{
    if (verrousAppli && varGlob().IndiceMessage > 0)
        verrousAppli->DeverrouillerEditionMessage();
}

// ---------------------------------------------------------------------------------------------
// Committing

bool TfPageMessage::SaisiesEnAttente() const
{
    if (m_corps->SaisiesEnAttente())
        return true;
    for (const QLineEdit* edit :
         {edTitreMessage, editMessage, editNomExpediteur, editAdresseEmailReponse,
          editLibelleBaliseDesabonnementHTML, editTexteDesabonnementTXT, edURLFTP, edUserFTP, edPasswordFTP,
          edURLWebFTP, edTxtVisuMailWeb, edURLDesabonnement})
        if (edit->isModified())
            return true;
    return false;
}

void TfPageMessage::ValiderSaisiesEnCours()
{
    // The frame has shown another page already: it comes back to this one, after the change.
    if (!ValiderAvantDeQuitter() && Cadre() && window()->isVisible() && !isVisibleTo(window()))
        QTimer::singleShot(0, this, [this] {
            if (Cadre())
                Cadre()->AllerALaPage(CadreApplication::PageMessage);
        });
}

bool TfPageMessage::ValiderAvantDeQuitter()
{
    const std::optional<QString> lue = afficheurWeb->LireSource();
    const bool enregistre = ValiderSaisies();
    // The commit took the body as the editor last reported it; what it had not reported yet is
    // saved once it answered.
    m_corps->EnregistrerApresReponse(lue);
    return enregistre;
}

void TfPageMessage::ApresDernieresSaisies(RaisonFin raison, std::function<void(bool)> suite)
{
    // At the session's end nobody reads a box: what cannot be saved stays as the recovery copy.
    if (raison == RaisonFin::Session)
        m_silencieux = true;
    afficheurWeb->Actualiser(this, [this, suite = std::move(suite)] {
        const bool enregistre = ValiderSaisies();
        if (!enregistre) {
            m_corps->EcrireCopiesReprise();
            m_champs->Ecrire();
        }
        suite(enregistre);
    });
}

bool TfPageMessage::ValiderSaisies()
{
    if (!MessageOuvert())
        return true;
    m_echec = false;
    const bool actif = m_corps->Actif();
    m_corps->Suspendre();
    Garder([this] {
        if (const QString raison = SaisiesEnAttente() ? RaisonRefus() : QString(); !raison.isEmpty()) {
            AfficherValeursStockees();
            // The bodies keep their typing in copies of their own, and say so with the reason.
            if (m_corps->SaisiesEnAttente())
                m_corps->Enregistrer();
            else
                Informer(raison);
            return;
        }
        editMessageExit(nullptr);
        m_corps->Enregistrer();
        edTitreMessageExit(nullptr);
        editNomExpediteurExit(nullptr);
        editAdresseEmailReponseExit(nullptr);
        editLibelleBaliseDesabonnementHTMLExit(nullptr);
        editTexteDesabonnementTXTExit(nullptr);
        edURLFTPExit(nullptr);
        edUserFTPExit(nullptr);
        edPasswordFTPExit(nullptr);
        edURLWebFTPExit(nullptr);
        edTxtVisuMailWebExit(nullptr);
        edURLDesabonnementExit(nullptr);
    });
    if (actif)
        m_corps->Demarrer();
    // What was saved leaves the fields' copy; what was not stays in it.
    m_champs->Ecrire();
    return !m_echec;
}

void TfPageMessage::Garder(const std::function<void()>& action)
{
    try {
        action();
    } catch (const ErreurBaseDeDonnees& erreur) {
        SignalerEchec(erreur.MessageEcriture(LibelleColonne({}), QStringLiteral("Messages")));
    }
}

void TfPageMessage::Informer(const QString& texte)
{
    if (m_silencieux)
        qWarning().noquote() << texte;
    else
        boiteMessage().information(texte);
}

void TfPageMessage::SignalerEchec(const QString& texte, BoiteMessage::Genre genre)
{
    m_echec = true;
    ++m_nombreEchecs;
    if (m_silencieux) {
        qWarning().noquote() << texte;
        return;
    }
    // The saves that one action runs (a focus-out, the commit, the editor's later answer) fail
    // alike: the user reads it once.
    const quint64 geste = m_gestes->Valeur();
    if (texte == m_dernierEchec && geste == m_gesteDernierEchec)
        return;
    m_dernierEchec = texte;
    m_gesteDernierEchec = geste;
    boiteMessage().afficher(genre, {}, texte, BoiteMessage::Ok, BoiteMessage::Aucun);
}

std::optional<bool> TfPageMessage::EcrireLigne(const QString& colonne, const std::function<bool()>& ecriture)
{
    try {
        return ecriture();
    } catch (const ErreurBaseDeDonnees& erreur) {
        SignalerEchec(erreur.MessageEcriture(LibelleColonne(colonne), QStringLiteral("Messages")));
        return std::nullopt;
    }
}

void TfPageMessage::AfficherValeursStockees()
{
    if (!MessageOuvert())
        return;
    const auto remettre = [](QLineEdit* edit, const QString& valeur) {
        edit->setText(valeur);
        edit->setModified(false);
    };
    remettre(edTitreMessage, varGlob().TitreMessage);
    remettre(editMessage, varGlob().NomMessage);
    remettre(editNomExpediteur, TexteLarge(QStringLiteral("Sender")));
    remettre(editAdresseEmailReponse, Colonne(QStringLiteral("Reply Email")));
    remettre(editLibelleBaliseDesabonnementHTML, TexteLarge(QStringLiteral("Txt Balise Desabonnement HTML")));
    remettre(editTexteDesabonnementTXT, TexteLarge(QStringLiteral("Txt Desabonnement Msg Texte")));
    remettre(edURLFTP, Colonne(QStringLiteral("URLFtp")));
    remettre(edUserFTP, Colonne(QStringLiteral("UserFtp")));
    remettre(edPasswordFTP, Colonne(QStringLiteral("PasswordFtp")));
    remettre(edURLWebFTP, Colonne(QStringLiteral("URLWeb")));
    remettre(edTxtVisuMailWeb, TexteLarge(QStringLiteral("TxtVisuMailWeb")));
    remettre(edURLDesabonnement, Colonne(QStringLiteral("URLWebRemove")));
    remettre(edPortFTP, QString::number(Messages().FieldByName(QStringLiteral("PortFtp")).AsInteger()));
}

// ---------------------------------------------------------------------------------------------
// Properties

bool TfPageMessage::MettreAJourColonneTexte(const QString& colonne, const QString& texte)
{
    return EcrireLigne(colonne,
                       [&] {
                           return m_colonnes && m_colonnes->MettreAJourColonneTexte(varGlob().IndiceDossier,
                                                                                    varGlob().IndiceMessage,
                                                                                    colonne, texte);
                       })
        .value_or(false);
}

bool TfPageMessage::MettreAJourColonneEntier(const QString& colonne, int valeur)
{
    return EcrireLigne(colonne,
                       [&] {
                           return m_colonnes && m_colonnes->MettreAJourColonneEntier(varGlob().IndiceDossier,
                                                                                     varGlob().IndiceMessage,
                                                                                     colonne, valeur);
                       })
        .value_or(false);
}

bool TfPageMessage::MettreAJourColonneBooleen(const QString& colonne, bool valeur)
{
    return EcrireLigne(colonne,
                       [&] {
                           return m_colonnes && m_colonnes->MettreAJourColonneBooleen(varGlob().IndiceDossier,
                                                                                      varGlob().IndiceMessage,
                                                                                      colonne, valeur);
                       })
        .value_or(false);
}

void TfPageMessage::EnregistrerChampTexte(QWidget* controle, QLineEdit* edit, const QString& colonne)
{
    if (!MessageOuvert() || edit->text() == Colonne(colonne))
        return;
    bool pris = false;
    if (!PrendreVerrou(controle, pris)) {
        edit->setText(Colonne(colonne));
        edit->setModified(false);
        return;
    }
    // A refused write keeps the typed text, still to be saved.
    if (MettreAJourColonneTexte(colonne, edit->text()))
        edit->setModified(false);
    RendreVerrou(pris);
}

bool TfPageMessage::PoserAdresseComplete(QLineEdit* edit, const QString& adresse, const QString& colonne)
{
    // The field would cut the completed address (a scheme, a final "/") silently: the typed text
    // stays instead, unsaved, and the user is told.
    if (adresse.size() > edit->maxLength()) {
        boiteMessage().avertissement(QStringLiteral("The address is too long for the field %1: completed it "
                                                    "takes %2 characters, and the field holds %3.\nShorten "
                                                    "it; it was not saved.")
                                         .arg(colonne)
                                         .arg(adresse.size())
                                         .arg(edit->maxLength()));
        return false;
    }
    edit->setText(adresse);
    return true;
}

bool TfPageMessage::EcrireTexteLarge(const QString& colonne, const QString& texte)
{
    return EcrireTexteLargeLigne(colonne, texte).value_or(false);
}

std::optional<bool> TfPageMessage::EcrireTexteLargeLigne(const QString& colonne, const QString& texte)
{
    QString raison;
    const std::optional<bool> ecrit =
        EcrireLigne(colonne, [&] { return stockage && stockage->EcrireTexte(colonne, texte, &raison); });
    if (ecrit == false && !raison.isEmpty())
        boiteMessage().avertissement(raison);
    return ecrit;
}

void TfPageMessage::EnregistrerChampTexteLarge(QWidget* controle, QLineEdit* edit, const QString& colonne)
{
    if (!MessageOuvert() || edit->text() == TexteLarge(colonne))
        return;
    bool pris = false;
    if (!PrendreVerrou(controle, pris)) {
        edit->setText(TexteLarge(colonne));
        edit->setModified(false);
        return;
    }
    // A text too long once encoded is refused: the stored one comes back. One the database refused
    // stays, still to be saved.
    const std::optional<bool> ecrit = EcrireTexteLargeLigne(colonne, edit->text());
    if (ecrit == false)
        edit->setText(TexteLarge(colonne));
    if (ecrit)
        edit->setModified(false);
    RendreVerrou(pris);
}

void TfPageMessage::EnregistrerChampEntier(QWidget* controle, QLineEdit* edit, const QString& colonne)
{
    if (!MessageOuvert())
        return;
    const int valeur = edit->text().trimmed().toInt();
    if (valeur == Messages().FieldByName(colonne).AsInteger())
        return;
    bool pris = false;
    if (!PrendreVerrou(controle, pris)) {
        edit->setText(QString::number(Messages().FieldByName(colonne).AsInteger()));
        edit->setModified(false);
        return;
    }
    if (MettreAJourColonneEntier(colonne, valeur))
        edit->setModified(false);
    RendreVerrou(pris);
}

void TfPageMessage::EnregistrerEncodage(bool prendreVerrou, QLineEdit* edit, const QString& colonne)
{
    if (!MessageOuvert())
        return;
    QString code = varGlob().CatalogueEncodages.DonnerCodeParLibelle(edit->text());
    if (code.isEmpty())
        code = QStringLiteral("utf-8");
    if (code == Colonne(colonne))
        return;
    bool pris = false;
    if (!PrendreVerrou(prendreVerrou ? edit : nullptr, pris)) {
        edit->setText(varGlob().CatalogueEncodages.DonnerLibelleParCode(Colonne(colonne)));
        return;
    }
    MettreAJourColonneTexte(colonne, code);
    RendreVerrou(pris);
}

void TfPageMessage::edTitreMessageExit(QWidget* controle)
{
    if (!MessageOuvert() || !edTitreMessage->isModified())
        return;
    bool pris = false;
    if (!PrendreVerrou(controle, pris)) {
        edTitreMessage->setText(varGlob().TitreMessage);
        edTitreMessage->setModified(false);
        varGlob().DefinirTitreMessage(varGlob().TitreMessage);
        return;
    }
    const std::optional<bool> ecrit = EcrireTexteLargeLigne(QStringLiteral("Titre"), edTitreMessage->text());
    if (!ecrit) {
        // Refused by the database: the subject stays as typed, still to be saved.
        RendreVerrou(pris);
        return;
    }
    if (*ecrit) {
        varGlob().DefinirTitreMessage(edTitreMessage->text());
        if (dmProg->tDestinataires.Active() && !QCoreApplication::closingDown())
            m_apercu->Reconstruire();
    } else {
        edTitreMessage->setText(varGlob().TitreMessage);
    }
    edTitreMessage->setModified(false);
    RendreVerrou(pris);
}

void TfPageMessage::editMessageExit(QWidget* controle)
{
    VarGlob& etat = varGlob();
    const QString nom = editMessage->text();
    if (!MessageOuvert() || !editMessage->isModified() || nom == etat.NomMessage)
        return;
    bool pris = false;
    if (PrendreVerrou(controle, pris)) {
        int existants = 0;
        const bool lu =
            EcrireLigne(QStringLiteral("Message"), [&] {
                existants = sgbd->CompterEnregistrements(
                    QStringLiteral("Messages"),
                    FormaterChaine(QStringLiteral("Message = %s and Deleted = %s and [Indice Message] <> %d"),
                                   {sgbd->FormaterTexteSQL(nom), sgbd->LiteralFaux(), etat.IndiceMessage}));
                return true;
            }).has_value();
        if (!lu) {
            RendreVerrou(pris);
            return;
        }
        if (existants == 0) {
            if (!MettreAJourColonneTexte(QStringLiteral("Message"), nom)) {
                // Refused by the database: the name stays as typed, still to be saved.
                RendreVerrou(pris);
                return;
            }
            etat.DefinirMessageCourant(nom);
        } else {
            boiteMessage().information(QStringLiteral("Message already exist"));
            editMessage->setText(etat.NomMessage);
        }
        RendreVerrou(pris);
    } else {
        editMessage->setText(etat.NomMessage);
    }
    editMessage->setModified(false);
}

void TfPageMessage::editNomExpediteurExit(QWidget* controle)
{
    EnregistrerChampTexteLarge(controle, editNomExpediteur, QStringLiteral("Sender"));
}

namespace {

// The compared fields: written only when their modified mark is set.
template <typename Lire, typename Ecrire>
void EnregistrerChampCompare(QLineEdit* edit, bool ouvert, const Lire& lire, const Ecrire& ecrire,
                             const std::function<bool(bool&)>& prendre,
                             const std::function<void(bool)>& rendre)
{
    if (!ouvert || edit->text() == lire())
        return;
    bool pris = false;
    if (!prendre(pris)) {
        edit->setText(lire());
        edit->setModified(false);
        return;
    }
    if (edit->isModified()) {
        const std::optional<bool> ecrit = ecrire(edit->text());
        // Refused by the database: the text stays as typed, still to be saved.
        if (!ecrit) {
            rendre(pris);
            return;
        }
        if (!*ecrit)
            edit->setText(lire());
    }
    edit->setModified(false);
    rendre(pris);
}

} // namespace

void TfPageMessage::editAdresseEmailReponseExit(QWidget* controle)
{
    // The sending leaves out a reply address it cannot use: one typed so is refused here, and the
    // text stays in the field to be corrected.
    const QString adresse = editAdresseEmailReponse->text().trimmed();
    if (MessageOuvert() && !adresse.isEmpty() &&
        editAdresseEmailReponse->text() != TexteLarge(QStringLiteral("Reply Email")) &&
        !VerifierSyntaxeEmail(adresse)) {
        // Leaving is refused as for a failed save: the user stays with the address.
        SignalerEchec(QStringLiteral("Invalid email"), BoiteMessage::Genre::Information);
        if (controle)
            editAdresseEmailReponse->setFocus(Qt::OtherFocusReason);
        return;
    }
    EnregistrerChampCompare(
        editAdresseEmailReponse, MessageOuvert(),
        [this] { return TexteLarge(QStringLiteral("Reply Email")); },
        [this](const QString& texte) {
            return EcrireLigne(QStringLiteral("Reply Email"), [&] {
                return m_colonnes &&
                       m_colonnes->MettreAJourColonneTexte(varGlob().IndiceDossier, varGlob().IndiceMessage,
                                                           QStringLiteral("Reply Email"), texte);
            });
        },
        [this, controle](bool& pris) { return PrendreVerrou(controle, pris); },
        [this](bool pris) { RendreVerrou(pris); });
}

void TfPageMessage::editLibelleBaliseDesabonnementHTMLExit(QWidget* controle)
{
    const QString colonne = QStringLiteral("Txt Balise Desabonnement HTML");
    EnregistrerChampCompare(
        editLibelleBaliseDesabonnementHTML, MessageOuvert(), [this, colonne] { return TexteLarge(colonne); },
        [this, colonne](const QString& texte) { return EcrireTexteLargeLigne(colonne, texte); },
        [this, controle](bool& pris) { return PrendreVerrou(controle, pris); },
        [this](bool pris) { RendreVerrou(pris); });
}

void TfPageMessage::editTexteDesabonnementTXTExit(QWidget* controle)
{
    const QString colonne = QStringLiteral("Txt Desabonnement Msg Texte");
    EnregistrerChampCompare(
        editTexteDesabonnementTXT, MessageOuvert(), [this, colonne] { return TexteLarge(colonne); },
        [this, colonne](const QString& texte) { return EcrireTexteLargeLigne(colonne, texte); },
        [this, controle](bool& pris) { return PrendreVerrou(controle, pris); },
        [this](bool pris) { RendreVerrou(pris); });
}

void TfPageMessage::edURLDesabonnementEnter()
{
    PageDesabonnementAvantSaisie = edURLDesabonnement->text();
}

void TfPageMessage::edURLDesabonnementExit(QWidget* controle)
{
    if (!MessageOuvert())
        return;
    if (!edURLDesabonnement->text().trimmed().isEmpty() &&
        !PoserAdresseComplete(edURLDesabonnement, NormaliserUrlHttp(edURLDesabonnement->text(), false),
                              QStringLiteral("URLWebRemove")))
        return;
    if (edURLDesabonnement->text() != PageDesabonnementAvantSaisie) {
        const int echecs = m_nombreEchecs;
        EnregistrerChampTexte(controle, edURLDesabonnement, QStringLiteral("URLWebRemove"));
        if (m_nombreEchecs == echecs)
            MettreAJourColonneEntier(QStringLiteral("LastFileAgeMsgHTML"), 0);
    }
}

void TfPageMessage::edURLFTPEnter()
{
    AdresseFtpAvantSaisie = edURLFTP->text();
}

void TfPageMessage::edURLFTPExit(QWidget* controle)
{
    if (!MessageOuvert())
        return;
    // An empty address stays empty: no scheme alone is ever stored.
    const QString adresse =
        edURLFTP->text().trimmed().isEmpty() ? QString() : NormaliserUrlFtp(edURLFTP->text());
    if (!PoserAdresseComplete(edURLFTP, adresse, QStringLiteral("URLFtp")))
        return;
    if (AdresseFtpAvantSaisie != QStringLiteral("NULL") && AdresseFtpAvantSaisie != adresse) {
        // Another server: the web copy is uploaded again in full.
        const bool marque = MettreAJourColonneEntier(QStringLiteral("LastFileAgeMsgHTML"), 0) &&
                            EcrireLigne(QStringLiteral("LastFileAgeMsgHTML"), [this] {
                                sgbd->ExecuterRequeteFormat(QStringLiteral("update ObjetsMessages set "
                                                                           "LastFileAgeObjet=0 where [Indice "
                                                                           "Message] = %d"),
                                                            varGlob().IndiceMessage);
                                return true;
                            }).has_value();
        // Marked again at the next try when refused.
        if (marque)
            AdresseFtpAvantSaisie = adresse;
    }
    EnregistrerChampTexte(controle, edURLFTP, QStringLiteral("URLFtp"));
}

void TfPageMessage::edUserFTPExit(QWidget* controle)
{
    EnregistrerChampTexte(controle, edUserFTP, QStringLiteral("UserFtp"));
}

void TfPageMessage::edPasswordFTPExit(QWidget* controle)
{
    EnregistrerChampTexte(controle, edPasswordFTP, QStringLiteral("PasswordFtp"));
}

void TfPageMessage::edURLWebFTPExit(QWidget* controle)
{
    if (!MessageOuvert())
        return;
    if (!edURLWebFTP->text().trimmed().isEmpty() &&
        !PoserAdresseComplete(edURLWebFTP, NormaliserUrlHttp(edURLWebFTP->text(), true),
                              QStringLiteral("URLWeb")))
        return;
    EnregistrerChampTexte(controle, edURLWebFTP, QStringLiteral("URLWeb"));
}

void TfPageMessage::edTxtVisuMailWebExit(QWidget* controle)
{
    EnregistrerChampTexteLarge(controle, edTxtVisuMailWeb, QStringLiteral("TxtVisuMailWeb"));
}

void TfPageMessage::edPortFTPExit(QWidget* controle)
{
    EnregistrerChampEntier(controle, edPortFTP, QStringLiteral("PortFtp"));
}

void TfPageMessage::CaseCliquee(QCheckBox* caseACocher, const QString& colonne)
{
    if (!MessageOuvert())
        return;
    const bool coche = caseACocher->isChecked();
    if (coche == Booleen(colonne))
        return;
    bool pris = false;
    if (!PrendreVerrou(caseACocher, pris)) {
        const QSignalBlocker bloqueur(caseACocher);
        caseACocher->setChecked(Booleen(colonne));
        return;
    }
    if (!MettreAJourColonneBooleen(colonne, coche)) {
        // Refused by the database (told): the box shows the stored value again.
        const QSignalBlocker bloqueur(caseACocher);
        caseACocher->setChecked(Booleen(colonne));
        RendreVerrou(pris);
        return;
    }
    if (caseACocher == cbMessageHtml) {
        if (coche) {
            if (Colonne(QStringLiteral("Chemin Msg HTML")).trimmed().isEmpty())
                MettreAJourColonneTexte(QStringLiteral("Chemin Msg HTML"),
                                        DonnerFichierMessageHtml(varGlob().IndiceMessage));
            Messages().Refresh();
            m_corps->SuivreFichierHtml();
        } else {
            Messages().Refresh();
        }
    } else if (caseACocher == cbMessageTexte) {
        if (coche && Colonne(QStringLiteral("Chemin Msg TXT")).trimmed().isEmpty())
            MettreAJourColonneTexte(QStringLiteral("Chemin Msg TXT"),
                                    DonnerFichierMessageTexte(varGlob().IndiceMessage));
        Messages().Refresh();
        dbTextFileTexteSelect->setText(Colonne(QStringLiteral("Chemin Msg TXT")));
    }
    if (caseACocher == cbMessageHtml || caseACocher == cbMessageTexte) {
        AfficherOngletsContenu();
        AjusterVisibiliteOptions();
    }
    RendreVerrou(pris);
    if (caseACocher == cbObjectsOnLine && coche) {
        const bool valide = testerFtp(edURLFTP->text(), edPortFTP->text().toInt(), edUserFTP->text(),
                                      edPasswordFTP->text(), edURLWebFTP->text(), false);
        // A failed test unticks the box, which stores false.
        if (!valide)
            caseACocher->setChecked(false);
    }
}

void TfPageMessage::bpTestFTPClick()
{
    if (MessageOuvert() && SaisiesEnAttente() && ModificationInterdite()) {
        AfficherValeursStockees();
    } else {
        edURLFTPExit(nullptr);
        edUserFTPExit(nullptr);
        edPasswordFTPExit(nullptr);
        edURLWebFTPExit(nullptr);
        edTxtVisuMailWebExit(nullptr);
        edPortFTPExit(nullptr);
    }
    testerFtp(edURLFTP->text(), edPortFTP->text().toInt(), edUserFTP->text(), edPasswordFTP->text(),
              edURLWebFTP->text(), true);
}

// ---------------------------------------------------------------------------------------------
// Body files

void TfPageMessage::DetecterEncodageEtObjets(const QString& source)
{
    if (!MessageOuvert())
        return;
    const Encodage encodage = DetecterEncodage(source);
    const QString code = encodage.DonnerCode().isEmpty() ? QStringLiteral("utf-8") : encodage.DonnerCode();
    edEncodage->setText(varGlob().CatalogueEncodages.DonnerLibelleParCode(code));
    if (!Encodages::CodesEgaux(code, Colonne(QStringLiteral("Encodage"))))
        EnregistrerEncodage(false, edEncodage, QStringLiteral("Encodage"));
    try {
        SynchroniserObjetsMessage(*sgbd, varGlob().IndiceMessage);
        if (dmProg->tObjetsMessages.Active())
            dmProg->tObjetsMessages.Refresh();
    } catch (const ErreurBaseDeDonnees&) {
        // The objects keep their last rows; the next load or save tries again.
    }
}

// ---------------------------------------------------------------------------------------------
// Body file choosers

void TfPageMessage::bpSelectionHTMLClick()
{
    if (!MessageOuvert() || EstRefuseListeEnvoi())
        return;
    bool pris = false;
    if (!PrendreVerrou(bpSelectionHTML, pris))
        return;
    // The chosen file would replace what could not be saved.
    if (!ValiderAvantDeQuitter()) {
        RendreVerrou(pris);
        return;
    }
    m_corps->Suspendre();
    const QString actuel = Colonne(QStringLiteral("Chemin Msg HTML"));
    const QString choisi = choisirFichier(
        QStringLiteral("Select HTML file"), QStringLiteral("File (*.html *.htm)"),
        QFileInfo::exists(actuel) ? actuel : DonnerDossierParent() + QStringLiteral("templates"));
    if (!choisi.isEmpty() && MessageOuvert()) {
        sgbd->ExecuterRequeteFormat(
            QStringLiteral("update  Messages set [Chemin Msg HTML] = %s where [Indice Message] = %d "),
            sgbd->FormaterTexteSQL(choisi), varGlob().IndiceMessage);
        Messages().Refresh();
        m_corps->SuivreFichierHtml();
    }
    m_corps->Demarrer();
    RendreVerrou(pris);
}

void TfPageMessage::bpSelectionTxtClick()
{
    if (!MessageOuvert())
        return;
    bool pris = false;
    if (!PrendreVerrou(bpSelectionTxt, pris))
        return;
    // The chosen file replaces the memo: what was typed in it is saved first, or the user stays.
    m_echec = false;
    Garder([this] { m_corps->EnregistrerTexte(); });
    if (m_echec) {
        RendreVerrou(pris);
        return;
    }
    const QString choisi = choisirFichier(QStringLiteral("Select text file"),
                                          QStringLiteral("Fichier txt (*.txt);;Autres fichiers textes (*)"),
                                          Colonne(QStringLiteral("Chemin Msg TXT")));
    if (!choisi.isEmpty() && MessageOuvert()) {
        sgbd->ExecuterRequeteFormat(
            QStringLiteral("update  Messages set [Chemin Msg TXT] = %s where [Indice Message] = %d "),
            sgbd->FormaterTexteSQL(choisi), varGlob().IndiceMessage);
        Messages().Refresh();
        m_corps->SuivreFichierTexte();
    }
    RendreVerrou(pris);
}

void TfPageMessage::bpEditHtmlClick()
{
    if (!MessageOuvert() || EstRefuseListeEnvoi())
        return;
    // The other editor would open the file without what could not be saved.
    if (!ValiderAvantDeQuitter())
        return;
    if (verrousAppli) {
        verrousAppli->DeverrouillerEditionMessage();
        if (verrousAppli->EstMessageEnEdition()) {
            boiteMessage().information(verrousAppli->Refus());
            return;
        }
    }
    const QString editeur = dmProg->tParamAppli.Active() && !dmProg->tParamAppli.IsEmpty()
                                ? dmProg->tParamAppli.FieldByName(QStringLiteral("Editeur html")).AsString()
                                : QString();
    // The program and its arguments as given: no shell reads them.
    if (editeur.trimmed().isEmpty() ||
        !QProcess::startDetached(
            editeur, CorpsHtml::ArgumentsEditeurExterne(editeur, Colonne(QStringLiteral("Chemin Msg HTML")))))
        boiteMessage().information(QStringLiteral("Unable to open HTML editor"));
}

void TfPageMessage::bpRefreshHtmlClick()
{
    m_corps->ChargerHtmlDansEditeur();
}

// ---------------------------------------------------------------------------------------------
// Preview

void TfPageMessage::FermerDestinataires()
{
    dmProg->tDestinataires.Close();
}

void TfPageMessage::OuvrirDestinataires(const QString& sql)
{
    DataSet& destinataires = dmProg->tDestinataires;
    destinataires.Close();
    const auto sansSauts = [](QString texte) { return texte.remove(u'\r').remove(u'\n'); };
    if (sansSauts(destinataires.SQL()) != sansSauts(sql))
        destinataires.SetSQL(sql);
    destinataires.SetKeyFields({QStringLiteral("Indice Auto")});
    destinataires.Open();
}

void TfPageMessage::ConfigurerGrillesDestinataires()
{
    // The recipient page's grid follows the dataset's new fields by itself.
    m_apercu->RafraichirGrille();
}

QStringList TfPageMessage::NomsChampsDestinataires() const
{
    return dmProg->tDestinataires.FieldNames();
}

void TfPageMessage::ReconstruireMenusChamps(const QStringList& libelles)
{
    ReconstruireMenusListeChamps(libelles);
    EcransDonnees& ecrans = EcransDonnees::courant();
    ecrans.MajOngletDestinataires();
    ecrans.MajOngletDomainesExclus();
}

// ---------------------------------------------------------------------------------------------
// Attachments
