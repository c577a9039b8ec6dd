/*
 * Builds the tabs on which a message is edited and carries data between their controls and the
 * database. The work is shared with helpers: m_champs for the single-line fields, m_corps for the
 * HTML and text bodies, m_apercu for the preview and m_piecesJointes for the attachments, most of
 * them reaching the page through lambdas. Opening copies the chooser's current rows
 * (tDossiersSelect, tMessagesSelect) into varGlob and the controls, then places tMessages on the
 * same message, from which later reads are made. Typing is saved when focus leaves a control, when
 * the tab changes and before the chooser opens. MessageOuvert is the test to make before reading a
 * column, as the column readers check nothing themselves.
 */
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
#include "messages/ui/ChampsMessage.h"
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

} // namespace

TfPageMessage::TfPageMessage(EditeurHtml* editeur, QWidget* parent) : PageApplication(parent)
{
    setObjectName(QStringLiteral("pageMessage"));
    // A null editor is replaced here by a plain one, so the rest of the page uses afficheurWeb
    // without a null test. This has to come before ConstruirePage, whose toolbar takes a reference
    // to it.
    afficheurWeb = editeur ? editeur : new EditeurHtmlSimple;
    afficheurWeb->setObjectName(QStringLiteral("afficheurWeb"));
    // Held as a function object, so the FTP test can be swapped without touching its two callers,
    // CaseCliquee and bpTestFTPClick. The same goes for choisirFichier and the two file choosers.
    testerFtp = [](const QString& adresse, int port, const QString& utilisateur, const QString& motDePasse,
                   const QString& adresseWeb, bool succes) {
        return TesterFtp(adresse, port, utilisateur, motDePasse, adresseWeb, succes);
    };
    choisirFichier = [this](const QString& titre, const QString& filtre, const QString& fichier) {
        return QFileDialog::getOpenFileName(this, titre, fichier, filtre);
    };
    // The order matters: ConstruireChamps and ConstruireCorps hand over pointers to widgets that
    // ConstruirePage creates, and BrancherSorties installs event filters on those same widgets.
    ConstruirePage();
    ConstruireChamps();
    ConstruireCorps();
    BrancherSorties();
}

void TfPageMessage::ConstruireChamps()
{
    // The helper knows neither the datasets nor the page; it reads through these callbacks. They
    // look the column up at the moment of the call, so they follow tMessages when another message
    // is opened.
    ChampsMessage::Hote hote;
    hote.messageOuvert = [this] { return MessageOuvert(); };
    hote.colonne = [this](const QString& nom) { return Colonne(nom); };
    hote.texteLarge = [this](const QString& nom) { return TexteLarge(nom); };
    hote.entier = [this](const QString& nom) { return Messages().FieldByName(nom).AsInteger(); };
    // A saved subject redraws the preview, but not without an open recipients' table, nor while
    // the program is closing down.
    hote.sujetEnregistre = [this] {
        if (dmProg->tDestinataires.Active() && !QCoreApplication::closingDown())
            m_apercu->Reconstruire();
    };
    m_champs = new ChampsMessage(std::move(hote),
                                 {edTitreMessage, editMessage, editNomExpediteur, editAdresseEmailReponse,
                                  editLibelleBaliseDesabonnementHTML, editTexteDesabonnementTXT, edEncodage,
                                  edURLDesabonnement, edURLFTP, edPortFTP, edUserFTP, edPasswordFTP,
                                  edURLWebFTP, edTxtVisuMailWeb},
                                 this);
}

void TfPageMessage::ConstruireCorps()
{
    // The lambdas for refusals, failures and notices lead to m_champs, so the bodies and the
    // fields report in one place. That is why ValiderSaisies can ask m_champs alone, with Echec,
    // how a save of both went.
    CorpsMessage::Hote hote;
    hote.messageOuvert = [this] { return MessageOuvert(); };
    hote.colonne = [this](const QString& nom) { return Colonne(nom); };
    hote.booleen = [this](const QString& nom) { return Booleen(nom); };
    hote.refus = [this] { return m_champs->RaisonRefus(); };
    hote.signalerEchec = [this](const QString& texte) { m_champs->SignalerEchec(texte); };
    hote.informer = [this](const QString& texte) { m_champs->Informer(texte); };
    // The source counts as shown when its tab is the current one and a folder is open; the body
    // helper asks this instead of looking at the notebook itself.
    hote.sourceAffichee = [this] {
        return notebookContenu->currentIndex() == OngletSource && varGlob().IndiceDossier > 0;
    };
    // Called with HTML the body helper has read, so the encoding label and the message's objects
    // follow the body's content.
    hote.htmlLu = [this](const QString& source) { DetecterEncodageEtObjets(source); };
    hote.validerDeNouveau = [this] { ValiderSaisiesEnCours(); };
    m_corps = new CorpsMessage(
        std::move(hote), {afficheurWeb, editSourceHTML, editTxt, dbTextFileHTMLSelect, dbTextFileTexteSelect},
        this);
}

// Demarrer registered this page as an observer, and dmProg may outlive it, so the pointer is
// withdrawn here too. After Arreter this merely sets null a second time.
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
    // Both menus exist before the tabs do, because ConstruireOngletHtml passes
    // menuItemInsererUnChamp to the toolbar. They stay empty until ReconstruireMenusListeChamps
    // fills them.
    popupMenuListChamps = Nommer(new QMenu(this), QStringLiteral("popupMenuListChamps"));
    menuItemInsererUnChamp =
        Nommer(new QMenu(QStringLiteral("Insert field"), this), QStringLiteral("menuItemInsererUnChamp"));
    // The order of the addTab calls gives the tabs their indexes, and the Onglet constants in
    // setTabText, MontrerOnglet and the switches depend on it. A tab inserted in the middle shifts
    // those after it, so the constants must change with it.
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
    // The attachments tab gets two questions it can ask the page: whether a message is open, and
    // whether the message is refused because it is in the sending list.
    m_piecesJointes = new PiecesJointesMessage(
        {[this] { return MessageOuvert(); }, [this] { return EstRefuseListeEnvoi(); }});
    notebookContenu->addTab(m_piecesJointes, QStringLiteral("Attach files"));
    notebookContenu->addTab(ConstruireOngletParametres(), QStringLiteral("Parameters"));
    // Built after the parameters tab because it also limits the length of edURLDesabonnement, a
    // field which that tab creates.
    notebookContenu->addTab(ConstruireOngletSiteWeb(), QStringLiteral("Online message"));
    ApercuPageMessage::Hote apercu;
    apercu.messageOuvert = [this] { return MessageOuvert(); };
    apercu.colonne = [this](const QString& nom) { return Colonne(nom); };
    apercu.texteLarge = [this](const QString& nom) { return TexteLarge(nom); };
    apercu.booleen = [this](const QString& nom) { return Booleen(nom); };
    apercu.affiche = [this] {
        return notebookContenu->currentIndex() == OngletApercu && varGlob().IndiceDossier > 0;
    };
    // Lets the preview save the subject through the same handler as leaving the field, so there is
    // one way of storing it.
    apercu.validerSujet = [this] { m_champs->edTitreMessageExit(nullptr); };
    m_apercu = new ApercuPageMessage(std::move(apercu));
    notebookContenu->addTab(m_apercu, QStringLiteral("Msg view"));
    // The objects tab is never shown.
    MontrerOnglet(notebookContenu, OngletObjets, false);
    // The tab is hidden and disabled but not removed: it keeps its index, and the tabs after it
    // keep theirs.
    notebookContenu->setTabEnabled(OngletObjets, false);
    disposition->addWidget(notebookContenu, 1);
    // Connected after the tabs are in place: QTabWidget emits currentChanged when its first tab is
    // added, and notebookContenuChange would then use m_corps and m_champs, which do not exist
    // yet.
    ConnecterGarde(notebookContenu, &QTabWidget::currentChanged, this, &TfPageMessage::notebookContenuChange);
}

QWidget* TfPageMessage::ConstruireOngletHtml()
{
    auto* onglet = Nommer(new QWidget, QStringLiteral("tabMsgHtml"));
    auto* disposition = new QVBoxLayout(onglet);
    barreEditeurHtml = new BarreEditeurHtml(*afficheurWeb, menuItemInsererUnChamp);
    // Asked when the font is needed, not read once here: the frame's answer wins when it is not
    // empty, otherwise LirePoliceHtmlParDefaut gives the font. Without a frame the second source
    // is used directly.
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
    // The user cannot type an encoding: DetecterEncodageEtObjets derives it from the HTML source
    // and shows its label here.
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
    // The label has an object name because AjusterVisibiliteOptions finds it by that name to hide
    // it with its field. Renaming it here alone would leave it visible for a message without HTML.
    // The other named labels of this form are found the same way.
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
    // Each box is paired with the Messages column it stores, so one handler, CaseCliquee, serves
    // all five.
    const QList<std::pair<QCheckBox*, QString>> cases = {{cbMessageHtml, QStringLiteral("Msg HTML")},
                                                         {cbMessageTexte, QStringLiteral("Msg TXT")},
                                                         {cbTrackingLiens, QStringLiteral("TrackingLiens")},
                                                         {cbTrackingLecture, QStringLiteral("ReadTracking")},
                                                         {cbObjectsOnLine, QStringLiteral("ObjectsOnline")}};
    // The signal is toggled, not clicked, so it also fires when the program calls setChecked.
    // CaseCliquee therefore has to compare the box with the stored value before it writes.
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
    // The upper bound is the largest signed 32-bit integer, the type that toInt yields when the
    // port is passed to the FTP test. The validator is a child of the edit and is deleted with it.
    edPortFTP->setValidator(new QIntValidator(0, 2147483647, edPortFTP));
    edPortFTP->setMaxLength(11);
    edUserFTP = Nommer(new QLineEdit, QStringLiteral("edUserFTP"));
    edPasswordFTP = Nommer(new QLineEdit, QStringLiteral("edPasswordFTP"));
    edPasswordFTP->setEchoMode(QLineEdit::Password);
    // Character code 35 is the number sign, so a typed password shows as a row of # characters.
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
    // The two body editors have a save of their own and are not handled as fields. eventFilter
    // looks them up here when m_champs->Quitter answers false for the control.
    m_sortiesCorps = {
        {editSourceHTML, [this] { m_corps->EnregistrerSourceHtml(); }},
        {editTxt, [this] { m_corps->EnregistrerTexte(); }},
    };
    // Every control whose typing must be saved on leaving is listed here; a new edit left out of
    // the list would not be committed when focus moves away. edEncodage is absent because it is
    // read-only.
    for (QObject* controle : std::initializer_list<QObject*>{
             edTitreMessage, editMessage, editNomExpediteur, editAdresseEmailReponse,
             editLibelleBaliseDesabonnementHTML, editTexteDesabonnementTXT, edURLDesabonnement, edURLFTP,
             edPortFTP, edUserFTP, edPasswordFTP, edURLWebFTP, edTxtVisuMailWeb, editSourceHTML, editTxt})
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
        // The field helper has the first say. When it answers false, the control may be one of the
        // two body editors, whose save then runs inside Garder, so that a failure is recorded like
        // that of a field.
        if (!m_champs->Quitter(objet, static_cast<QWidget*>(objet)))
            if (const auto sortie = m_sortiesCorps.constFind(objet); sortie != m_sortiesCorps.constEnd())
                m_champs->Garder(*sortie);
    } else if (evenement->type() == QEvent::FocusIn) {
        // The field helper is also told of the control being entered, whatever the reason for the
        // focus change.
        m_champs->Entrer(objet);
    }
    // Saving does not consume the event: it goes on to the base class, so the edit still handles
    // its own focus change.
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

// The list of rollover buttons is left untouched: what this page prepares at this point is the
// HTML toolbar and the editor's context menu.
void TfPageMessage::ConstruireBoutons(std::vector<std::unique_ptr<BpRollover>>&)
{
    AfficherBarreEditeurHtml();
}

// ---------------------------------------------------------------------------------------------
// HTML editor commands

void TfPageMessage::AfficherBarreEditeurHtml()
{
    // Can be called repeatedly: showing and hiding have no further effect, and the stored
    // connection below keeps the context menu from being attached twice. The toolbar is the
    // context of that connection, so Qt drops it when the toolbar is destroyed.
    barreEditeurHtml->Afficher();
    bpRefreshHtml->hide();
    // Once (a unique connection cannot be asked of a lambda: Qt refused it and nothing showed).
    if (!m_menuEditeurBranche)
        m_menuEditeurBranche =
            connect(afficheurWeb, &EditeurHtml::MenuDemande, barreEditeurHtml,
                    [this](const QPoint& point) { barreEditeurHtml->popupMenuAfficheurWeb->popup(point); });
}

// Fills both field menus with the same labels, one for the buttons beside the bodies and one for
// the editor's toolbar. Clearing first means a new list of recipient columns replaces the old one
// instead of being added to it.
void TfPageMessage::ReconstruireMenusListeChamps(const QStringList& libelles)
{
    for (QMenu* menu : {popupMenuListChamps, menuItemInsererUnChamp}) {
        menu->clear();
        for (const QString& libelle : libelles) {
            // Qt reads a single & in a menu text as a shortcut mark, so it is doubled for display:
            // R&D becomes R&&D and shows as R&D. The replacement works on a copy, and the lambda
            // keeps the untouched label, so the inserted field is [R&D].
            QAction* action = menu->addAction(QString(libelle).replace(u'&', QStringLiteral("&&")));
            ConnecterGarde(action, &QAction::triggered, this,
                           [this, libelle] { InsererChampFusion(libelle); });
        }
    }
}

void TfPageMessage::OuvrirMenuChamps(QWidget* bouton)
{
    // A message in the sending list must not change, so the menu does not open;
    // EstRefuseListeEnvoi has already told the user why.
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
    // The field is the label in square brackets, so Name gives [Name]. The current tab decides
    // which body receives it, and on a tab without a body nothing is inserted.
    const QString balise = u'[' + libelle + u']';
    switch (notebookContenu->currentIndex()) {
    case OngletHtml:
        CollerTexteDansEditeur(balise);
        afficheurWeb->setFocus();
        return;
    case OngletSource:
        // The modified flag is what SourceNonEnregistree looks at when the user leaves the tab, so
        // an inserted field has to count as typing.
        editSourceHTML->document()->setModified(true);
        editSourceHTML->insertPlainText(balise);
        editSourceHTML->setFocus();
        return;
    case OngletTexte:
        // Here too the field counts as typing: notebookContenuChange reloads the memo from its
        // file only while this flag is clear.
        editTxt->document()->setModified(true);
        editTxt->insertPlainText(balise);
        editTxt->setFocus();
        return;
    default:
        return;
    }
}

// The editor is given the text through the clipboard and its own paste command, so it lands at the
// editor's cursor and replaces what the clipboard held.
void TfPageMessage::CollerTexteDansEditeur(const QString& texte)
{
    QGuiApplication::clipboard()->setText(texte);
    afficheurWeb->Executer(EditeurHtml::Commande::Coller);
}

// ---------------------------------------------------------------------------------------------
// Page hooks

void TfPageMessage::Demarrer()
{
    // Without the database objects nothing is started or connected. ApresPremierAffichage makes
    // the same test, so the page then stays empty instead of failing.
    if (!sgbd || !dmProg)
        return;
    m_champs->Demarrer();
    m_piecesJointes->Demarrer();
    // The frame's folder button opens the chooser through this page.
    if (Cadre() && !m_choixBranche) {
        // The flag keeps the chooser from being connected twice if the page is started again; two
        // connections would run bpDossierClick twice for one request.
        m_choixBranche = true;
        ConnecterGarde(&Cadre()->MessageCourant(), &MessageOuvert::choixDemande, this,
                       &TfPageMessage::bpDossierClick);
    }
    // Offers the rest of the program a way to fill the fields of an attachment's path from the
    // current recipient.
    if (ihm)
        ihm->DonnerServices().fusionnerChemin = [](const QString& chemin) {
            // With no recipients open there is nothing to merge with, so the path comes back as it
            // was given.
            if (!dmProg || !dmProg->tDestinataires.Active())
                return chemin;
            bool refuse = false;
            const QString fusionne =
                FusionnerCheminPieceJointe(EnregistrementFusion(dmProg->tDestinataires), chemin, refuse);
            // A refused merge also returns the original path, so the caller does not receive a
            // half-merged one.
            return refuse ? chemin : fusionne;
        };
    m_apercu->BrancherDestinataires();
    // Registers this page as the recipients table's observer. The pointer is not owned by dmProg,
    // so Arreter and the destructor both reset it.
    dmProg->DefinirObservateurTableDestinataires(this);
}

std::vector<std::function<void()>> TfPageMessage::ApresPremierAffichage()
{
    if (!sgbd || !dmProg)
        return {};
    // Runs before the last message is reopened, so the datasets that OuvrirMessageParIndice
    // searches already include what the resumed copies changed.
    ReprendreCopiesInterrompues();
    int indice = 0;
    // indice starts at 0 and message numbers are positive, so when the registry supplies no
    // positive number no message is opened and the chooser is shown instead.
    LireEntierRegistre(QStringLiteral("IdMsg"), indice);
    bool ouvert = false;
    if (indice > 0) {
        try {
            // A database error here is told to the user and leaves ouvert false, so the start goes
            // on with the chooser.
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
    // The caller runs the returned steps later. These two are the halves of
    // RafraichirApresOuvertureMessage and keep its order; the chooser's path needs one step
    // because bpDossierClick runs both halves itself.
    return {[this] { SuivreOuvertureMessage(); }, [this] { AfficherOuvertureMessage(); }};
}

void TfPageMessage::ReprendreCopiesInterrompues()
{
    // An empty list means there was nothing to tell about interrupted copies, so the datasets are
    // left alone and no box appears.
    const QStringList reprises = CopieEnCours::Reprendre(*sgbd);
    if (reprises.isEmpty())
        return;
    // The five datasets show folders and messages, so each one that is open is read again. A
    // closed one needs nothing, as it reads the current rows when it is opened.
    for (DataSet* lignes : {&dmProg->tDossiers, &dmProg->tDossiersSelect, &dmProg->tMessages,
                            &dmProg->tMessagesSelect, &dmProg->tMessagesDossierEnCours})
        if (lignes->Active())
            lignes->Refresh();
    boiteMessage().information(reprises.join(QLatin1Char('\n')));
}

// Entrer starts the body helper and Quitter suspends it. The chooser, the commit and the HTML file
// selection also suspend it for a while, and have to start it again on their way out.
void TfPageMessage::Entrer()
{
    m_corps->Demarrer();
}

void TfPageMessage::Quitter()
{
    m_corps->Suspendre();
}

// Undoes Demarrer: the helpers stop, then the pointer to this page and the path service are
// withdrawn, so other parts of the program no longer call on them.
void TfPageMessage::Arreter()
{
    m_corps->Arreter();
    m_champs->Arreter();
    if (dmProg)
        dmProg->DefinirObservateurTableDestinataires(nullptr);
    if (ihm)
        ihm->DonnerServices().fusionnerChemin = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Reading the open message

bool TfPageMessage::MessageOuvert() const
{
    // The tests run from left to right, so dmProg is known to exist before its dataset is read.
    // Eof matters as well as Active: the table can be open without a current row, and reading a
    // column would then have no message behind it.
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

// For columns whose text has to be read through Stockage; Colonne reads the field's string
// directly. The subject, for one, goes through here.
QString TfPageMessage::TexteLarge(const QString& nom) const
{
    return Stockage::LireTexte(Messages(), nom);
}

bool TfPageMessage::Booleen(const QString& nom) const
{
    const ChampDonnees& champ = Messages().FieldByName(nom);
    // A null column counts as false. Any other value is converted by sgbd, which knows how the
    // database stores a boolean.
    return !champ.IsNull() && sgbd->LireBooleen(champ.Value());
}

// Both a test and a message: when it returns true the user has already been told, so callers
// simply return. Without a lock manager nothing is refused.
bool TfPageMessage::EstRefuseListeEnvoi()
{
    if (!verrousAppli || !verrousAppli->EstMessageDansListeEnvoi(varGlob().IndiceMessage))
        return false;
    boiteMessage().information(VerrousAppli::TexteDansListeEnvoi);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Opening a message

bool TfPageMessage::ChargerMessageDansControles()
{
    // Makes the chooser's current rows the open message. The controls are filled from the
    // chooser's datasets first; tDossiers and tMessages are placed on the same rows afterwards,
    // and the result is true when both were found.
    DataSet& dossiers = dmProg->tDossiersSelect;
    DataSet& choix = dmProg->tMessagesSelect;
    if (!dossiers.Active() || dossiers.Eof() || dossiers.IsEmpty())
        return false;
    // The folder becomes current before the message is looked at, so a folder without messages is
    // still recorded in varGlob although the method then returns false.
    VarGlob& etat = varGlob();
    etat.IndiceDossier =
        static_cast<qint32>(dossiers.FieldByName(QStringLiteral("Indice Dossier")).AsInteger());
    etat.DefinirDossierCourant(dossiers.FieldByName(QStringLiteral("Dossier")).AsString());
    if (!choix.Active() || choix.Eof() || choix.IsEmpty())
        return false;

    // The number is read before the migration, which may refresh the chooser's dataset, and is
    // used from here on instead of the dataset's current row.
    const int indice = static_cast<int>(choix.FieldByName(QStringLiteral("Indice Message")).AsInteger());
    // Comes before AfficherProprietesChoisies, so the controls are filled with the texts as
    // converted.
    MigrerTextesChoisis(indice);
    dmProg->FiltrerMessagesDossierEnCours(etat.IndiceDossier);
    etat.IndiceMessage = indice;
    AfficherProprietesChoisies();

    if (Cadre())
        Cadre()->MessageCourant().DefinirCharge(true);
    // Read from the chooser's row because tMessages is not yet placed on this message; Booleen
    // would answer for the previous one.
    const bool html = sgbd->LireBooleen(choix.FieldByName(QStringLiteral("Msg HTML")).Value());
    const bool texte = sgbd->LireBooleen(choix.FieldByName(QStringLiteral("Msg TXT")).Value());
    MontrerOngletsCorps(html, texte);
    try {
        dmProg->RouvrirFiltresDestinataires();
        m_piecesJointes->Rouvrir();
    } catch (const ErreurBaseDeDonnees&) {
        // The page opens all the same; the grids show what they could read.
    }

    // The message is searched for after its folder has been found; if either is missing, the
    // message does not count as open.
    const bool ouvert = dmProg->tDossiers.Locate(QStringLiteral("Indice Dossier"), etat.IndiceDossier) &&
                        Messages().Locate(QStringLiteral("Indice Message"), indice);
    if (ouvert) {
        // Setting the boxes runs CaseCliquee, which compares them with tMessages. This therefore
        // needs the dataset on the new row, or the previous message's values would be compared.
        AfficherOptionsMessage();
        if (compteursAppli)
            compteursAppli->IncrementerOuvertureMessage();
        // Remembers the message for the next start, where ApresPremierAffichage reads the same
        // entry. It is written once the message has really been found.
        EcrireEntierRegistre(QStringLiteral("IdMsg"), indice);
        ChargerCorpsOuverts(html, texte);
        m_champs->Proposer();
    } else {
        // The folder's remove list would otherwise go on showing the rows of the folder opened
        // before.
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
    // The marker in DataEncodage says that the texts are already converted. Without this test they
    // would be converted again at each opening, and text that is no longer UTF-7 would be decoded
    // as if it were.
    if (choix.FieldByName(QStringLiteral("DataEncodage")).AsString() == Stockage::MarqueUtf7)
        return;
    // The values are passed without their names, so their order in ColonnesUtf7 is what ties each
    // one to its column.
    QStringList textes;
    for (const QString& colonne : ColonnesMessage::ColonnesUtf7)
        textes << choix.FieldByName(colonne).AsString();
    ColonnesMessage colonnes(*sgbd, nullptr);
    QString raison;
    // After a conversion the row is read again, so the controls show the new texts. A failure
    // gives a warning with its reason, and the opening goes on with the texts as they are.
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
    // The text goes through varGlob first, so the control and the rest of the program show the
    // same subject. Clearing the modified flag keeps a loaded value from passing for typing.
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
    // The column holds the encoding's code, while the field shows the catalogue's label for it.
    edEncodage->setText(etat.CatalogueEncodages.DonnerLibelleParCode(
        choix.FieldByName(QStringLiteral("Encodage")).AsString()));
}

void TfPageMessage::MontrerOngletsCorps(bool html, bool texte)
{
    // Hiding the current tab or choosing another would emit currentChanged, and
    // notebookContenuChange would commit and refresh in the middle of the opening.
    // AfficherOuvertureMessage makes that call later, once everything is in place.
    const QSignalBlocker bloqueur(notebookContenu);
    MontrerOnglet(notebookContenu, OngletHtml, html);
    MontrerOnglet(notebookContenu, OngletTexte, texte);
    // HTML comes first when the message has both bodies. With neither body no tab is chosen here.
    if (html)
        notebookContenu->setCurrentIndex(OngletHtml);
    else if (texte)
        notebookContenu->setCurrentIndex(OngletTexte);
}

void TfPageMessage::ChargerCorpsOuverts(bool html, bool texte)
{
    DataSet& listeRouge = dmProg->tListeRougeDossier;
    // Closed before its query is replaced, so the rows read next are those of the folder now
    // current.
    listeRouge.Close();
    listeRouge.SetSQL(QStringLiteral("select * from ListeRouge where IdDossier=%1 order by Date DESC")
                          .arg(varGlob().IndiceDossier));
    listeRouge.Open();
    // The bodies are loaded before the tabs are shown or hidden for this message.
    m_corps->ChargerCorpsOuverts(html, texte);
    AfficherOngletsContenu();
    AjusterVisibiliteOptions();
    if (Cadre()) {
        Cadre()->AllerALaPage(CadreApplication::PageMessage);
        // This is merely a request: the recipients' table is reopened later, when
        // SuivreOuvertureMessage calls RouvrirTableDestinatairesDemandee.
        Cadre()->DemanderReouvertureDestinataires(true);
    }
}

void TfPageMessage::RemplirChampsWeb()
{
    DataSet& choix = dmProg->tMessagesSelect;
    DataSet& poste = dmProg->tParamAppli;
    // The message's own value wins; an empty one is replaced by the same column of the
    // application's parameters, if that table is open and has a row. The replacement is just
    // displayed here, not written to the message.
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
    // For the port, 0 plays the part of the empty text. A message with 0 and parameters with 21
    // shows 21; a message with 2121 keeps 2121; with no parameters open, 0 is shown.
    qint64 port = choix.FieldByName(QStringLiteral("PortFtp")).AsInteger();
    if (port == 0 && poste.Active() && !poste.IsEmpty())
        port = poste.FieldByName(QStringLiteral("PortFtp")).AsInteger();
    edPortFTP->setText(QString::number(port));
    // The text for the online copy has no default in the parameters: an empty column leaves the
    // field empty.
    edTxtVisuMailWeb->setText(Stockage::LireTexte(choix, QStringLiteral("TxtVisuMailWeb")));
    for (QLineEdit* edit :
         {edURLFTP, edUserFTP, edPasswordFTP, edURLWebFTP, edURLDesabonnement, edPortFTP, edTxtVisuMailWeb})
        edit->setModified(false);
}

bool TfPageMessage::OuvrirMessageParIndice(int indiceMessage)
{
    DataSet& dossiers = dmProg->tDossiersSelect;
    DataSet& choix = dmProg->tMessagesSelect;
    // ChargerMessageDansControles refuses closed datasets, so the two that the chooser normally
    // uses are opened here when needed.
    if (!dossiers.Active())
        dossiers.Open();
    if (!choix.Active())
        choix.Open();
    bool resultat = false;
    // The message is found first because its row gives the number of the folder to look for. If
    // either is missing, nothing is loaded and the result is false.
    if (choix.Locate(QStringLiteral("Indice Message"), indiceMessage) &&
        dossiers.Locate(QStringLiteral("Indice Dossier"),
                        choix.FieldByName(QStringLiteral("Indice Dossier")).Value()))
        resultat = ChargerMessageDansControles();
    // The folders are closed whatever the outcome, even if they were open on entry, while
    // tMessagesSelect stays open. Code that needs the folder's row afterwards must use tDossiers.
    dossiers.Close();
    return resultat;
}

void TfPageMessage::bpDossierClick()
{
    // The body helper must not work on the message while the chooser replaces it. Each way out
    // starts it again: directly below on a refusal, otherwise at the end of
    // AfficherOuvertureMessage.
    m_corps->Suspendre();
    // What could not be saved stays on screen: the chooser would replace it.
    if (!ValiderAvantDeQuitter()) {
        m_corps->Demarrer();
        return;
    }
    // The current message's edit lock is given up before another one is chosen, while varGlob
    // still holds the number of the message being left.
    if (verrousAppli && varGlob().IndiceMessage > 0)
        verrousAppli->DeverrouillerEditionMessage();
    // The chooser is reached through a function that may not have been set; in that case the page
    // is just refreshed.
    if (AfficherChoixDossierMessage)
        AfficherChoixDossierMessage();
    // Runs even when the chooser was cancelled, which also restarts the body helper suspended
    // above.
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
    // Called by hand because the signals were blocked while the message was opening, and the new
    // message may well be on the same tab as the old one. It brings m_ongletPrecedent and the
    // tab's content up to date.
    if (varGlob().IndiceMessage > 0 && dmProg && dmProg->tMessages.Active())
        notebookContenuChange(notebookContenu->currentIndex());
    if (cadre) {
        cadre->MessageCourant().DemanderRafraichissementOnglet();
        cadre->EntrerPageCourante();
    }
    // Last, so the body helper starts again on the message that is now shown. It also balances the
    // Suspendre of bpDossierClick.
    m_corps->Demarrer();
}

void TfPageMessage::AfficherOngletsContenu()
{
    if (!MessageOuvert())
        return;
    const bool html = Booleen(QStringLiteral("Msg HTML"));
    const bool texte = Booleen(QStringLiteral("Msg TXT"));
    // Hiding the current tab makes Qt move to another one; with the signal let through,
    // notebookContenuChange would be entered, and it calls this method again through
    // RafraichirAffichageMessage.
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

// Works from the boxes and not from the database, so AfficherOptionsMessage has to run before it
// when the message changes. Fields of the HTML body hide with one box, those of the text body with
// the other.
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
        // With no message open the shared name and subject are emptied, so other pages do not keep
        // showing those of the last one.
        etat.DefinirMessageCourant({});
        etat.DefinirTitreMessage({});
        return;
    }
    // The row is read again because it may have changed since it was loaded, and the body helper's
    // timer handler is then run at once instead of at its next tick, so it sees the new row.
    Messages().Refresh();
    m_corps->timerReloadSrcHtmlEtTxtTimer();
    // The refresh can leave no current row, for instance when the message has been deleted, so the
    // columns are read after this test.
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
    // Worked out before m_ongletPrecedent is overwritten, since the test that needs it comes after
    // the save.
    const bool quitteSource = m_ongletPrecedent == OngletSource && onglet != OngletSource;
    if (m_ongletPrecedent == OngletHtml && onglet != OngletHtml)
        tabMsgHtmlExit();
    m_ongletPrecedent = onglet;
    // The tab being left is saved before anything is refreshed; the refresh and the loads below
    // could otherwise replace text that was still waiting.
    ValiderSaisiesEnCours();
    // A source still marked as modified after the save means that it could not be stored. For
    // example, going from the source to the text tab with a refused save ends here, back on the
    // source, and the text tab is not loaded.
    if (quitteSource && SourceNonEnregistree()) {
        RevenirALaSource();
        return;
    }
    // Refreshing may find that the message is gone, which is why MessageOuvert is tested after it
    // and not before.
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
        // The source view is filled when it is shown, from what the editor holds at that moment,
        // so changes made on the HTML tab appear in it.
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

// Tells whether the source view still holds typing that is not stored. It is meant to be asked
// just after a save, when a flag that is still set means the save did not succeed.
bool TfPageMessage::SourceNonEnregistree() const
{
    // Without an HTML body the editor holds the typed source until the body is switched on.
    return MessageOuvert() && Booleen(QStringLiteral("Msg HTML")) &&
           notebookContenu->isTabVisible(OngletSource) && editSourceHTML->document()->isModified();
}

void TfPageMessage::RevenirALaSource()
{
    // The other tabs show the body as the editor holds it, without what the view could not save:
    // the view stays, as the chooser does, until the save succeeds.
    const QSignalBlocker bloqueur(notebookContenu);
    notebookContenu->setCurrentIndex(OngletSource);
    // Set by hand because the blocked signal does not reach notebookContenuChange. Otherwise the
    // next departure from the source would not be recognised as one, and its unsaved text would
    // not be checked.
    m_ongletPrecedent = OngletSource;
    editSourceHTML->setFocus();
}

// Leaving the HTML tab for another gives the edit lock back, so the message is not held while the
// user works on other tabs.
void TfPageMessage::tabMsgHtmlExit()
{
    if (verrousAppli && varGlob().IndiceMessage > 0)
        verrousAppli->DeverrouillerEditionMessage();
}

// ---------------------------------------------------------------------------------------------
// Committing

bool TfPageMessage::SaisiesEnAttente() const
{
    return m_corps->SaisiesEnAttente() || m_champs->SaisiesEnAttente();
}

void TfPageMessage::ValiderSaisiesEnCours()
{
    // The frame has shown another page already: it comes back to this one, after the change.
    if (!ValiderAvantDeQuitter() && Cadre() && window()->isVisible() && !isVisibleTo(window()))
        QTimer::singleShot(0, this, [this] {
            // The frame is looked up again because this runs in a later turn of the event loop.
            // The conditions above limit the return to a visible window whose current page is
            // another one.
            if (Cadre())
                Cadre()->AllerALaPage(CadreApplication::PageMessage);
        });
}

bool TfPageMessage::ValiderAvantDeQuitter()
{
    // Read before the commit, so EnregistrerApresReponse gets the source as it stood when the
    // commit began and not as the commit left it.
    const std::optional<QString> lue = afficheurWeb->LireSource();
    const bool enregistre = ValiderSaisies();
    // The commit took the body as the editor last reported it; what it had not reported yet is
    // saved once it answered.
    m_corps->EnregistrerApresReponse(lue);
    // The answer covers the immediate commit alone; what is saved after the editor's reply comes
    // too late to be part of it.
    return enregistre;
}

// The save for the end of the program, in two stages: the editor is first asked for its latest
// content, and the rest runs when it has answered. The caller must therefore go on from suite and
// not from the return of this method.
void TfPageMessage::ApresDernieresSaisies(RaisonFin raison, std::function<void(bool)> suite)
{
    // At the session's end nobody reads a box: what cannot be saved stays as the recovery copy.
    if (raison == RaisonFin::Session)
        m_champs->Silencieux();
    afficheurWeb->Actualiser(this, [this, suite = std::move(suite)] {
        const bool enregistre = ValiderSaisies();
        if (!enregistre) {
            // What could not be saved is written to recovery copies, bodies and fields alike,
            // before the caller is told and may close the program.
            m_corps->EcrireCopiesReprise();
            m_champs->EcrireReprise();
        }
        // Called after success and failure alike, with the result; without this call the closing
        // that waits for it would not continue.
        suite(enregistre);
    });
}

bool TfPageMessage::ValiderSaisies()
{
    // With no message open there is nothing that could be lost, so the caller may go on.
    if (!MessageOuvert())
        return true;
    // Clears the failure of an earlier attempt; the result below would otherwise report it again
    // for a save that worked.
    m_champs->EffacerEchec();
    // The helper's state is remembered so that it is restored, not simply switched on.
    // bpDossierClick suspends it first: actif is then false, and it stays suspended while the
    // chooser is open.
    const bool actif = m_corps->Actif();
    m_corps->Suspendre();
    m_champs->Garder([this] {
        // The reason for refusing is asked when something is waiting. Passing through an unchanged
        // message that is locked therefore raises no complaint.
        if (const QString raison = SaisiesEnAttente() ? m_champs->RaisonRefus() : QString();
            !raison.isEmpty()) {
            // Nothing is written to the message in this case; the typing is kept aside and the
            // normal save below is skipped.
            MettreDeCote(raison);
            return;
        }
        m_champs->editMessageExit(nullptr);
        m_corps->Enregistrer();
        m_champs->Valider();
    });
    if (actif)
        m_corps->Demarrer();
    // What was saved leaves the fields' copy; what was not stays in it.
    m_champs->EcrireReprise();
    return !m_champs->Echec();
}

void TfPageMessage::MettreDeCote(const QString& raison)
{
    // The fields and the bodies keep their typing in copies of their own; one box says why and
    // where.
    m_champs->ReunirNotices();
    // The guard shows the collected notices on each way out of the method, an exception included,
    // so they cannot remain collected and unseen.
    const auto montrer = qScopeGuard([this] { m_champs->MontrerNotices(); });
    m_champs->MettreDeCote(raison);
    if (m_corps->SaisiesEnAttente())
        m_corps->Enregistrer();
}

// ---------------------------------------------------------------------------------------------
// Options

void TfPageMessage::CaseCliquee(QCheckBox* caseACocher, const QString& colonne)
{
    if (!MessageOuvert())
        return;
    const bool coche = caseACocher->isChecked();
    // Ends the calls caused by the program itself: AfficherOptionsMessage sets a box to the stored
    // value, the two are equal, and nothing is written or locked.
    if (coche == Booleen(colonne))
        return;
    bool pris = false;
    // pris is filled in by PrendreVerrou and handed to RendreVerrou, so each exit after this point
    // has to return it. When the lock is refused, the box goes back to the stored value.
    if (!m_champs->PrendreVerrou(caseACocher, pris)) {
        // The box is corrected with its signals blocked, so putting the old value back does not
        // enter this handler again.
        const QSignalBlocker bloqueur(caseACocher);
        caseACocher->setChecked(Booleen(colonne));
        return;
    }
    if (!m_champs->MettreAJourColonneBooleen(colonne, coche)) {
        // Refused by the database (told): the box shows the stored value again.
        const QSignalBlocker bloqueur(caseACocher);
        caseACocher->setChecked(Booleen(colonne));
        m_champs->RendreVerrou(pris);
        return;
    }
    if (caseACocher == cbMessageHtml) {
        if (coche) {
            // A file name is given when the message has none yet. A file chosen by the user is
            // thus kept when the box is switched off and on again.
            if (Colonne(QStringLiteral("Chemin Msg HTML")).trimmed().isEmpty())
                m_champs->MettreAJourColonneTexte(QStringLiteral("Chemin Msg HTML"),
                                                  DonnerFichierMessageHtml(varGlob().IndiceMessage));
            // The row is read again before the body helper follows the file, so it finds the path
            // that was just stored.
            Messages().Refresh();
            m_corps->SuivreFichierHtml();
        } else {
            Messages().Refresh();
        }
    } else if (caseACocher == cbMessageTexte) {
        if (coche && Colonne(QStringLiteral("Chemin Msg TXT")).trimmed().isEmpty())
            m_champs->MettreAJourColonneTexte(QStringLiteral("Chemin Msg TXT"),
                                              DonnerFichierMessageTexte(varGlob().IndiceMessage));
        Messages().Refresh();
        dbTextFileTexteSelect->setText(Colonne(QStringLiteral("Chemin Msg TXT")));
    }
    // These two boxes decide which tabs and options make sense; the other three change nothing in
    // the layout.
    if (caseACocher == cbMessageHtml || caseACocher == cbMessageTexte) {
        AfficherOngletsContenu();
        AjusterVisibiliteOptions();
    }
    // Given back before the FTP test, which can take time. Unticking the box after a failed test
    // also enters this handler again, and that call asks for the lock itself.
    m_champs->RendreVerrou(pris);
    if (caseACocher == cbObjectsOnLine && coche) {
        // The test uses the fields as they stand on screen. When it fails, the unticking calls
        // this handler with coche false, so the test is not run a second time. The last argument
        // is false here and true from the test button.
        const bool valide = testerFtp(edURLFTP->text(), edPortFTP->text().toInt(), edUserFTP->text(),
                                      edPasswordFTP->text(), edURLWebFTP->text(), false);
        // A failed test unticks the box, which stores false.
        if (!valide)
            caseACocher->setChecked(false);
    }
}

void TfPageMessage::bpTestFTPClick()
{
    // A refusal matters when a message is open and typing is waiting. The typing is then set aside
    // instead of saved, and the test still runs with what the fields show.
    if (const QString raison = MessageOuvert() && SaisiesEnAttente() ? m_champs->RaisonRefus() : QString();
        !raison.isEmpty()) {
        MettreDeCote(raison);
    } else {
        // Saves the web fields through the handlers used on leaving them, so the values tested are
        // also the ones offered for storing.
        m_champs->edURLFTPExit(nullptr);
        m_champs->edUserFTPExit(nullptr);
        m_champs->edPasswordFTPExit(nullptr);
        m_champs->edURLWebFTPExit(nullptr);
        m_champs->edTxtVisuMailWebExit(nullptr);
        m_champs->edPortFTPExit(nullptr);
    }
    // An empty port field gives 0 through toInt, and that is what the test then receives.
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
    // A source in which no encoding is found counts as utf-8, so the label and the comparison
    // below have a code to work with.
    const QString code = encodage.DonnerCode().isEmpty() ? QStringLiteral("utf-8") : encodage.DonnerCode();
    edEncodage->setText(varGlob().CatalogueEncodages.DonnerLibelleParCode(code));
    // Stored when the code differs from the column's. A source without a declared encoding in a
    // message already marked utf-8 therefore causes no write each time it is read.
    if (!Encodages::CodesEgaux(code, Colonne(QStringLiteral("Encodage"))))
        m_champs->EnregistrerEncodage();
    try {
        // Brings the stored objects in line with the body, then refreshes their dataset if it is
        // open.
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
    // Taken before anything is saved or asked. From here on, each way out must give the lock back
    // with the same pris.
    if (!m_champs->PrendreVerrou(bpSelectionHTML, pris))
        return;
    // The chosen file would replace what could not be saved.
    if (!ValiderAvantDeQuitter()) {
        m_champs->RendreVerrou(pris);
        return;
    }
    // Suspended while the file dialog is open: the dialog runs its own event loop, during which
    // the helper could otherwise go on working on the body about to be replaced.
    m_corps->Suspendre();
    const QString actuel = Colonne(QStringLiteral("Chemin Msg HTML"));
    // The dialog starts on the current file if it still exists, otherwise in the templates folder.
    // The folder's name is simply appended, so DonnerDossierParent has to end with a separator.
    const QString choisi = choisirFichier(
        QStringLiteral("Select HTML file"), QStringLiteral("File (*.html *.htm)"),
        QFileInfo::exists(actuel) ? actuel : DonnerDossierParent() + QStringLiteral("templates"));
    // The message is tested again because events were handled while the dialog was open. A
    // cancelled dialog returns an empty name and leaves the column unchanged.
    if (!choisi.isEmpty() && MessageOuvert()) {
        // FormaterTexteSQL turns the path into an SQL text, which is why %s stands without quotes
        // in the format.
        sgbd->ExecuterRequeteFormat(
            QStringLiteral("update  Messages set [Chemin Msg HTML] = %s where [Indice Message] = %d "),
            sgbd->FormaterTexteSQL(choisi), varGlob().IndiceMessage);
        Messages().Refresh();
        m_corps->SuivreFichierHtml();
    }
    // Done with or without a chosen file, to match the Suspendre above.
    m_corps->Demarrer();
    m_champs->RendreVerrou(pris);
}

void TfPageMessage::bpSelectionTxtClick()
{
    if (!MessageOuvert())
        return;
    bool pris = false;
    if (!m_champs->PrendreVerrou(bpSelectionTxt, pris))
        return;
    // The chosen file replaces the memo: what was typed in it is saved first, or the user stays.
    m_champs->EffacerEchec();
    // Just the text memo is saved, since it is the one body that the chosen file replaces. Echec
    // then tells whether the typing was stored, after the earlier failure has been cleared.
    m_champs->Garder([this] { m_corps->EnregistrerTexte(); });
    if (m_champs->Echec()) {
        m_champs->RendreVerrou(pris);
        return;
    }
    const QString choisi = choisirFichier(QStringLiteral("Select text file"),
                                          QStringLiteral("Fichier txt (*.txt);;Autres fichiers textes (*)"),
                                          Colonne(QStringLiteral("Chemin Msg TXT")));
    if (!choisi.isEmpty() && MessageOuvert()) {
        sgbd->ExecuterRequeteFormat(
            QStringLiteral("update  Messages set [Chemin Msg TXT] = %s where [Indice Message] = %d "),
            sgbd->FormaterTexteSQL(choisi), varGlob().IndiceMessage);
        // The new path must be in the row before the body helper follows the file, as for the HTML
        // body.
        Messages().Refresh();
        m_corps->SuivreFichierTexte();
    }
    m_champs->RendreVerrou(pris);
}

void TfPageMessage::bpEditHtmlClick()
{
    if (!MessageOuvert() || EstRefuseListeEnvoi())
        return;
    // The other editor would open the file without what could not be saved.
    if (!ValiderAvantDeQuitter())
        return;
    // The page gives up its own edit lock first, so an edit still reported afterwards is not the
    // one it held itself. The message is then left alone and the user is told why.
    if (verrousAppli) {
        verrousAppli->DeverrouillerEditionMessage();
        if (verrousAppli->EstMessageEnEdition()) {
            boiteMessage().information(verrousAppli->Refus());
            return;
        }
    }
    // The editor comes from the application's parameters. An empty value ends with the same
    // message as a program that could not be started.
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
    // Line breaks are left out of the comparison, so a query that differs just in them is not set
    // again: "select *" and "from T" joined by a line feed, or by a carriage return and a line
    // feed, both compare as "select *from T". The stripped text is not what gets executed.
    const auto sansSauts = [](QString texte) { return texte.remove(u'\r').remove(u'\n'); };
    if (sansSauts(destinataires.SQL()) != sansSauts(sql))
        destinataires.SetSQL(sql);
    // Set before the table is opened, so its rows are identified by Indice Auto from the start.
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

// A change in the recipients' columns reaches this page's two menus first, then the recipient and
// excluded-domain screens, which are reached through EcransDonnees because the page does not hold
// them.
void TfPageMessage::ReconstruireMenusChamps(const QStringList& libelles)
{
    ReconstruireMenusListeChamps(libelles);
    EcransDonnees& ecrans = EcransDonnees::courant();
    ecrans.MajOngletDestinataires();
    ecrans.MajOngletDomainesExclus();
}

// ---------------------------------------------------------------------------------------------
// Attachments
