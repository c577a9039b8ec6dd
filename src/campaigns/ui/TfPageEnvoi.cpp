/*
 * Drives the sending page: a box that launches or tests the open message, a grid of the campaigns
 * not yet finished, and a log. The grid shows dmProg->tEntSuiviAEnvoyer through m_modeleFile, and
 * its current row follows that dataset, so pause, restart, cancel and detail take their campaign
 * from the dataset's current record. RafraichirParSecurite compares the database with the grid and
 * refreshes on a difference. Launch and test begin alike: pending entries are committed,
 * parameters reread, then the send lock is taken and held until the click handler returns.
 */
#include "campaigns/ui/TfPageEnvoi.h"
#include "shell/ApplicationEmail.h"

#include "campaigns/DemandesClient.h"
#include "campaigns/DroitCommande.h"
#include "campaigns/LancementCampagne.h"
#include "campaigns/PostesSuivis.h"
#include "campaigns/VerificationCampagne.h"
#include "campaigns/ui/ColonnesGrille.h"
#include "campaigns/ui/IssueEnvoiTest.h"
#include "campaigns/ui/TfDetailSuivi.h"
#include "campaigns/ui/TfStartEmailing.h"
#include "campaigns/ui/TfTestEmailing.h"
#include "core/BoiteMessage.h"
#include "core/VarGlob.h"
#include "database/ContratClientEnvoi.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/Requete.h"
#include "database/RequeteLiberee.h"
#include "database/SGBD.h"
#include "database/Stockage.h"
#include "database/TdmProg.h"
#include "database/VerrousAppli.h"
#include "database/dataset/ModeleTableDonnees.h"
#include "messages/ObjetsMessage.h"
#include "shell/BpRollover.h"
#include "shell/CadreApplication.h"
#include "shell/Dbgridutils.h"
#include "shell/EmplacementImage.h"
#include "shell/LigneCourante.h"
#include "shell/MessageOuvert.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QSqlDatabase>
#include <QStorageInfo>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Takes the message's send lock, telling the user why when it cannot, and releases it however
// the scope ends.
class VerrouEnvoi
{
public:
    // Without a verrousAppli the lock counts as not taken, and no message is shown since there is
    // no refusal to quote.
    VerrouEnvoi() : m_pris(verrousAppli && verrousAppli->VerrouillerEnvoiMessage())
    {
        if (!m_pris && verrousAppli)
            boiteMessage().information(verrousAppli->Refus());
    }
    ~VerrouEnvoi()
    {
        if (!m_pris || !verrousAppli)
            return;
        // An exception leaving a destructor would end the program, so a failed release is only
        // logged.
        try {
            verrousAppli->DeverrouillerEnvoiMessage();
        } catch (const std::exception& erreur) {
            qWarning("Send lock not released: %s", erreur.what());
        }
    }
    // A copy would release the same lock a second time.
    VerrouEnvoi(const VerrouEnvoi&) = delete;
    VerrouEnvoi& operator=(const VerrouEnvoi&) = delete;
    bool Pris() const { return m_pris; }

private:
    bool m_pris;
};

// A closed dataset stays closed, and one that is not in Browse state is skipped, so a refresh does
// not cut into an entry under way.
void Rafraichir(DataSet& dataset)
{
    if (dataset.Active() && dataset.CurrentState() == DataSet::State::Browse)
        dataset.Refresh();
}
// The queue's figures the grid shows, row by row: the client writes its counts without a notice
// for each, so the safety pass compares them, not only the number of campaigns.
const char* const ChiffresFile[] = {"Indice Suivi", "Status", "Nb Destinataires",    "ExcludedEmails",
                                    "Nb Sent",      "Nb Err", "Nb Email Liste Rouge"};

// Joins the ChiffresFile values of the rows the dataset holds, in grid order. One campaign with
// the values 12, 1, 100, 0, 40, 2 and 3 gives "12|1|100|0|40|2|3". EmpreinteBase must keep the
// same columns, order and separator, or the two strings would differ at every pass and force a
// refresh each time.
QString EmpreinteFile(DataSet& file)
{
    QStringList valeurs;
    for (int ligne = 0; ligne < file.RecordCount(); ++ligne)
        file.WithRow(ligne, [&file, &valeurs] {
            for (const char* colonne : ChiffresFile)
                valeurs << file.FieldByName(QLatin1String(colonne)).Value().toString();
        });
    return valeurs.join(QLatin1Char('|'));
}

// Runs the grid's own SQL as a separate query, so the rows come in the same order as in
// EmpreinteFile and the dataset's current record does not move.
QString EmpreinteBase(SGBD& base, const QString& sql)
{
    QStringList valeurs;
    RequeteLiberee lignes(base.OuvrirRequete(sql));
    for (; !lignes->Eof(); lignes->Suivant())
        for (const char* colonne : ChiffresFile)
            valeurs << lignes->Valeur(QLatin1String(colonne)).toString();
    return valeurs.join(QLatin1Char('|'));
}

} // namespace

TfPageEnvoi::TfPageEnvoi(QWidget* parent) : PageApplication(parent)
{
    setObjectName(QStringLiteral("Page3"));
    ConstruireFenetre();
    fStartEmailing = new TfStartEmailing(this);
    fTestEmailing = new TfTestEmailing(this);
    m_issueTest = new IssueEnvoiTest(this);
    // Cadre() is asked at each call rather than captured here, so a frame given to the page after
    // its construction is still found.
    fStartEmailing->servicesApplication = [this] { return Cadre() ? &Cadre()->Services() : nullptr; };
    fTestEmailing->fenetrePrincipale = [this] { return Cadre() ? Cadre()->Fenetre() : nullptr; };
    // The program-wide pointer is filled only when it is empty: a second page leaves the first
    // one's dialog in place.
    if (!::fStartEmailing)
        ::fStartEmailing = fStartEmailing;
    AppliquerTextes();
}

TfPageEnvoi::~TfPageEnvoi()
{
    // The columns were built on the model by reference, so they go before it.
    m_colonnesFile.reset();
    m_modeleFile.reset();
}

void TfPageEnvoi::ConstruireFenetre()
{
    const auto label = [](const char* nom) {
        auto* l = new QLabel;
        l->setObjectName(QLatin1String(nom));
        return l;
    };
    const auto emplacement = [](const char* nom) {
        auto* e = new EmplacementImage;
        e->setObjectName(QLatin1String(nom));
        return e;
    };
    gbLancement = new QGroupBox;
    gbLancement->setObjectName(QStringLiteral("gbLancement"));
    affObjetLancement = label("affObjetLancement");
    dbTitreMessageALancer = label("dbTitreMessageALancer");
    // This label, the sender and the reply address show text taken from the message. Plain text
    // keeps angle brackets, as in "Name <address>", from being read as markup and vanishing.
    dbTitreMessageALancer->setTextFormat(Qt::PlainText);
    affDeLancement = label("affDeLancement");
    affDeLancement1 = label("affDeLancement1");
    affDeLancement1->setTextFormat(Qt::PlainText);
    affAdresseDeReponse = label("affAdresseDeReponse");
    affAdresseReponse1 = label("affAdresseReponse1");
    affAdresseReponse1->setTextFormat(Qt::PlainText);
    affTaille = label("affTaille");
    affTailleMessage = label("affTailleMessage");
    bpStartEmailing = emplacement("bpStartEmailing");
    bpTest = emplacement("bpTest");
    auto* lancement = new QGridLayout(gbLancement);
    lancement->addWidget(affObjetLancement, 0, 0);
    lancement->addWidget(dbTitreMessageALancer, 0, 1);
    lancement->addWidget(affDeLancement, 1, 0);
    lancement->addWidget(affDeLancement1, 1, 1);
    lancement->addWidget(affAdresseDeReponse, 2, 0);
    lancement->addWidget(affAdresseReponse1, 2, 1);
    lancement->addWidget(affTaille, 3, 0);
    lancement->addWidget(affTailleMessage, 3, 1);
    // Each button spans two of the four rows: the start button rows 0 and 1, the test button rows
    // 2 and 3.
    lancement->addWidget(bpStartEmailing, 0, 2, 2, 1);
    lancement->addWidget(bpTest, 2, 2, 2, 1);
    lancement->setColumnStretch(1, 1);

    tabsSuiviEnvois = new QTabWidget(this);
    tabsSuiviEnvois->setObjectName(QStringLiteral("tabsSuiviEnvois"));
    tabFileAttente = new QWidget;
    tabFileAttente->setObjectName(QStringLiteral("tabFileAttente"));
    dbgSuivi = new QTableView;
    dbgSuivi->setObjectName(QStringLiteral("dbgSuivi"));
    dbgSuivi->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgSuivi->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgSuivi->setSelectionMode(QAbstractItemView::SingleSelection);
    // Lets eventFilter see the grid's Delete key before the grid does.
    dbgSuivi->installEventFilter(this);
    bpPauseEmailing = emplacement("bpPauseEmailing");
    bpRepriseEmailing = emplacement("bpRepriseEmailing");
    bpAnnulerEmailing = emplacement("bpAnnulerEmailing");
    cbFiltreListePosteEnvoi = new QComboBox;
    cbFiltreListePosteEnvoi->setObjectName(QStringLiteral("cbFiltreListePosteEnvoi"));
    auto* commandes = new QHBoxLayout;
    commandes->addWidget(bpPauseEmailing);
    commandes->addWidget(bpRepriseEmailing);
    commandes->addWidget(bpAnnulerEmailing);
    commandes->addStretch();
    commandes->addWidget(cbFiltreListePosteEnvoi);
    affFileEnAttente = label("affFileEnAttente");
    affFileEnAttente->setWordWrap(true);
    affFileEnAttente->setText(
        QStringLiteral("The figures below are not current: the disk of the database is full, so the sending "
                       "client cannot write its counts. They are brought up to date as soon as the database "
                       "can be written again."));
    affFileEnAttente->setStyleSheet(
        QStringLiteral("QLabel { background: #fff4ce; border: 1px solid #e0b000; padding: 4px; }"));
    // Hidden until SuivrePlaceBase finds the disk full; the text never changes, only its
    // visibility.
    affFileEnAttente->hide();
    auto* file = new QVBoxLayout(tabFileAttente);
    file->addLayout(commandes);
    file->addWidget(affFileEnAttente);
    file->addWidget(dbgSuivi);

    tabLog = new QWidget;
    tabLog->setObjectName(QStringLiteral("tabLog"));
    lbLogSuivi = new QListView(tabLog);
    lbLogSuivi->setObjectName(QStringLiteral("lbLogSuivi"));
    lbLogSuivi->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A long line (a pause and its server's reason) wraps within the panel rather than past it.
    lbLogSuivi->setWordWrap(true);
    lbLogSuivi->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lbLogSuivi->setResizeMode(QListView::Adjust);
    (new QVBoxLayout(tabLog))->addWidget(lbLogSuivi);
    // The order of these two calls fixes the tab indexes, which OngletFileAttente and OngletLog
    // must match when the titles are set.
    tabsSuiviEnvois->addTab(tabFileAttente, QString());
    tabsSuiviEnvois->addTab(tabLog, QString());
    auto* page = new QVBoxLayout(this);
    page->addWidget(gbLancement);
    page->addWidget(tabsSuiviEnvois, 1);

    ConnecterGarde(bpStartEmailing, &EmplacementImage::clic, this, &TfPageEnvoi::bpStartEmailingClick);
    ConnecterGarde(bpTest, &EmplacementImage::clic, this, &TfPageEnvoi::bpTestClick);
    ConnecterGarde(bpPauseEmailing, &EmplacementImage::clic, this, &TfPageEnvoi::bpPauseEmailingClick);
    ConnecterGarde(bpRepriseEmailing, &EmplacementImage::clic, this, &TfPageEnvoi::bpRepriseEmailingClick);
    ConnecterGarde(bpAnnulerEmailing, &EmplacementImage::clic, this, &TfPageEnvoi::bpAnnulerEmailingClick);
    ConnecterGarde(dbgSuivi, &QTableView::doubleClicked, this, &TfPageEnvoi::dbgSuiviDblClick);
    // QComboBox::activated comes from a user's choice only, so filling the list in
    // RemplirFiltrePostes does not reopen the queue.
    ConnecterGarde(cbFiltreListePosteEnvoi, &QComboBox::activated, this,
                   &TfPageEnvoi::cbFiltreListePosteEnvoiChange);
}

// Appends one rollover for each of the five image buttons, with its resting and hovering image
// names; the caller's list owns them.
void TfPageEnvoi::ConstruireBoutons(std::vector<std::unique_ptr<BpRollover>>& liste)
{
    for (const auto& [emplacement, normale, survol] :
         {std::tuple{bpStartEmailing, "btn_txt_start_emailing_off", "btn_txt_start_emailing_on"},
          std::tuple{bpTest, "btn_txt_test_off", "btn_txt_test_on"},
          std::tuple{bpPauseEmailing, "btn_txt_pause_off", "btn_txt_pause_on"},
          std::tuple{bpRepriseEmailing, "btn_txt_reprise_off", "btn_txt_reprise_on"},
          std::tuple{bpAnnulerEmailing, "Btn_cancel_off", "Btn_cancel_on"}})
        liste.push_back(
            std::make_unique<BpRollover>(emplacement, QLatin1String(normale), QLatin1String(survol)));
}

void TfPageEnvoi::AfficherJournalSuivi(QAbstractItemModel* journal)
{
    // Dropping the old journal's connections first keeps it from still updating the caption, and
    // keeps a journal given twice from being connected twice. A null journal is accepted and
    // leaves the log empty.
    if (m_journal)
        m_journal->disconnect(this);
    m_journal = journal;
    m_issueTest->DefinirJournal(journal);
    ChangerModeleGrille(*lbLogSuivi, journal);
    if (journal) {
        connect(journal, &QAbstractItemModel::rowsInserted, this, &TfPageEnvoi::LegenderLog);
        connect(journal, &QAbstractItemModel::rowsRemoved, this, &TfPageEnvoi::LegenderLog);
        connect(journal, &QAbstractItemModel::modelReset, this, &TfPageEnvoi::LegenderLog);
    }
    LegenderLog();
}

void TfPageEnvoi::AppliquerTextes()
{
    gbLancement->setTitle(QStringLiteral("Starting"));
    affObjetLancement->setText(QStringLiteral("Subject"));
    affDeLancement->setText(QStringLiteral("From "));
    affAdresseDeReponse->setText(QStringLiteral("Reply address"));
    affTaille->setText(QStringLiteral("Size"));
    bpStartEmailing->setToolTip(QStringLiteral("Start emailing"));
    bpPauseEmailing->setToolTip(QStringLiteral("Pause selected emailing"));
    bpRepriseEmailing->setToolTip(QStringLiteral("Restart selected Emailing"));
    bpAnnulerEmailing->setToolTip(QStringLiteral("Cancel selected Emailing"));
    cbFiltreListePosteEnvoi->setToolTip(QStringLiteral("Station"));
    tabsSuiviEnvois->setTabText(OngletFileAttente, QStringLiteral("Spool"));
    LegenderLog();
}

// Called at each insertion, removal or reset in the journal, and by AppliquerTextes before any
// journal is set, hence the count of 0 and "Log (0)". With lines present the view moves to the
// last one.
void TfPageEnvoi::LegenderLog()
{
    const int lignes = m_journal ? m_journal->rowCount() : 0;
    tabsSuiviEnvois->setTabText(OngletLog, QStringLiteral("Log (%1)").arg(lignes));
    if (lignes > 0)
        lbLogSuivi->scrollToBottom();
}

// filtrePoste is a piece of SQL, empty or starting with " and", that extends the WHERE clause. It
// is put in by the last arg call, so a percent sign in a station name is not taken for a marker.
// The left joins keep a campaign in the queue even when its message or folder row is gone.
QString TfPageEnvoi::ConstruireSqlFile(const QString& filtrePoste)
{
    return QStringLiteral(
               "SELECT Ent_Suivis.*, Messages.Message, Dossiers.Dossier FROM (Ent_Suivis LEFT JOIN "
               "Messages ON Ent_Suivis.[Indice Message] = Messages.[Indice Message]) LEFT JOIN Dossiers "
               "ON Ent_Suivis.[Indice Dossier]= Dossiers.[Indice Dossier]   WHERE Ent_Suivis.Status < %1 "
               "%2 ORDER BY Ent_Suivis.[Date Heure] desc")
        .arg(int(StatutCampagneTerminee))
        .arg(filtrePoste);
}

void TfPageEnvoi::BrancherFile()
{
    // Both Demarrer and Entrer call this: the grid is wired by the first call that finds dmProg,
    // and later calls do nothing until Arreter drops the model.
    if (m_modeleFile || !dmProg)
        return;
    m_modeleFile = std::make_unique<ModeleTableDonnees>(dmProg->tEntSuiviAEnvoyer);
    AfficherErreursGrille(*m_modeleFile);
    using C = ColonnesGrille::Colonne;
    m_colonnesFile = std::make_unique<ColonnesGrille>(
        *m_modeleFile, QList<C>{{QStringLiteral("Poste"), QStringLiteral("Station")},
                                {QStringLiteral("Date Heure"), QStringLiteral("Date/time scheduled")},
                                {QStringLiteral("Message"), QStringLiteral("Campaign name")},
                                {QStringLiteral("Status"), QStringLiteral("Status")},
                                {QStringLiteral("Nb Destinataires"), QStringLiteral("Email list")},
                                {QStringLiteral("ExcludedEmails"), QStringLiteral("Excluded")},
                                {QStringLiteral("CompteurEnvoi"), QStringLiteral("Sent"), false, true},
                                {QStringLiteral("Nb Err"), QStringLiteral("Error")},
                                {QStringLiteral("Nb Email Liste Rouge"), QStringLiteral("Remove List")},
                                {QStringLiteral("ReadTracking"), QStringLiteral("Track reading"), true},
                                {QStringLiteral("TrackingLiens"), QStringLiteral("Track links"), true},
                                {QStringLiteral("SendViaASP"), QStringLiteral("ASP"), true}});
    m_colonnesFile->Montrer(*dbgSuivi);
    // The grid's current row is the dataset's, so that commands act on what the user selected.
    LigneCourante::Suivre(*dbgSuivi, dmProg->tEntSuiviAEnvoyer);
}

void TfPageEnvoi::Demarrer()
{
    RemplirFiltrePostes();
    BrancherFile();
}

void TfPageEnvoi::RemplirFiltrePostes()
{
    cbFiltreListePosteEnvoi->clear();
    if (!sgbd)
        return;
    cbFiltreListePosteEnvoi->addItems(ListerPostesSuivis(*sgbd));
    // The first entry is selected, which cbFiltreListePosteEnvoiChange takes as no filter; an
    // empty list gets -1, which it ignores.
    cbFiltreListePosteEnvoi->setCurrentIndex(cbFiltreListePosteEnvoi->count() > 0 ? 0 : -1);
}

void TfPageEnvoi::cbFiltreListePosteEnvoiChange()
{
    const int entree = cbFiltreListePosteEnvoi->currentIndex();
    if (entree < 0)
        return;
    // Entry 0 stands for every station and empties the filter. Other entries go through
    // FormaterTexteSQL, because the station name becomes a value inside the SQL text.
    FiltrePosteFile = entree == 0 ? QString()
                                  : QStringLiteral(" and Poste=%1")
                                        .arg(sgbd->FormaterTexteSQL(cbFiltreListePosteEnvoi->currentText()));
    FiltrerFileEnvoiParPoste();
}

void TfPageEnvoi::FiltrerFileEnvoiParPoste()
{
    DataSet& file = dmProg->tEntSuiviAEnvoyer;
    // The dataset is closed while its SQL is replaced, then opened again so that the grid reads
    // the new selection. FiltrePosteFile is kept in the page, so the choice lasts until the next
    // one.
    file.Close();
    file.SetSQL(ConstruireSqlFile(FiltrePosteFile));
    file.Open();
}

void TfPageEnvoi::Entrer()
{
    if (!dmProg || !sgbd)
        return;
    BrancherFile();
    // A queue already open is left as it is, with its filter and current row; only the size,
    // sender and reply address are worked out again at each entry.
    if (!dmProg->tEntSuiviAEnvoyer.Active())
        dmProg->tEntSuiviAEnvoyer.Open();
    AfficherTailleMessage();
    AfficherExpediteurReponse();
}

QString TfPageEnvoi::FormaterTailleKo(qint64 octets)
{
    // Hundredths of a kilobyte, truncated toward zero, in whole numbers: no rounding, no locale.
    const qint64 centiemes = octets * 100 / 1024;
    // The sign is written apart because the whole part can be 0: -512 bytes give -50 hundredths,
    // shown as "-0.50 Ko", where -50 / 100 alone would lose the minus. Likewise 1000 bytes give 97
    // and "0.97 Ko", and 1536 bytes give 150 and "1.50 Ko".
    const qint64 absolus = centiemes < 0 ? -centiemes : centiemes;
    return QStringLiteral("%1%2.%3 Ko")
        .arg(centiemes < 0 ? QStringLiteral("-") : QString())
        .arg(absolus / 100)
        .arg(absolus % 100, 2, 10, QLatin1Char('0'));
}

bool TfPageEnvoi::MessageOuvert() const
{
    // A negative index means no message. Without a frame the index alone decides; with one, the
    // frame's message must also be loaded.
    if (varGlob().IndiceMessage < 0)
        return false;
    return !Cadre() || Cadre()->MessageCourant().Charge();
}

void TfPageEnvoi::CadreDefini(CadreApplication& cadre)
{
    // The page's MessageOuvert() is the launch check; the class is the frame's.
    const ::MessageOuvert* message = &cadre.MessageCourant();
    connect(message, &::MessageOuvert::ouverture, this, &TfPageEnvoi::OuvertureMessage);
    connect(message, &::MessageOuvert::titreChange, this, &TfPageEnvoi::AfficherTitreMessage);
}

void TfPageEnvoi::OuvertureMessage(bool ouvert)
{
    // Only an open message can be launched.
    gbLancement->setVisible(ouvert);
    dbTitreMessageALancer->setVisible(ouvert);
}

void TfPageEnvoi::AfficherTitreMessage(const QString& titreLancement)
{
    dbTitreMessageALancer->setText(titreLancement);
}

void TfPageEnvoi::AfficherTailleMessage()
{
    AfficherTitreMessage(varGlob().IndiceMessage < 0 ? QString() : varGlob().TitreMessage);
    if (varGlob().IndiceMessage < 0) {
        affTailleMessage->clear();
        return;
    }
    // Needs sgbd, which Entrer has checked before calling. The size comes as a double and is cut
    // to whole bytes before it is formatted.
    const double octets =
        VerificationCampagne(*sgbd, varGlob().IndiceMessage, {}).CalculerTailleMessage(false);
    affTailleMessage->setText(FormaterTailleKo(static_cast<qint64>(octets)));
}

void TfPageEnvoi::AfficherExpediteurReponse()
{
    if (!sgbd || varGlob().IndiceMessage < 0) {
        affDeLancement1->clear();
        affAdresseReponse1->clear();
        return;
    }
    QString expediteur;
    QString reponse;
    {
        // The inner block releases the query as soon as both texts are read. A message no longer
        // in the table leaves them empty, and the labels then show only the brackets.
        RequeteLiberee message(sgbd->OuvrirRequeteFormat(
            QStringLiteral("select * from Messages where [Indice Message] = %d"), varGlob().IndiceMessage));
        if (!message->Eof()) {
            expediteur = Stockage::LireTexte(*message, QStringLiteral("Sender"));
            reponse = message->Texte(QStringLiteral("Reply Email"));
        }
    }
    DataSet& parametres = dmProg->tParamAppli;
    // The sender's address comes from the application parameters, not from the message. With the
    // dataset closed or empty, or the field absent, the label ends in "<>".
    const ChampDonnees* compte = parametres.Active() && !parametres.IsEmpty()
                                     ? parametres.FindField(QStringLiteral("Email CVL"))
                                     : nullptr;
    affDeLancement1->setText(expediteur + QStringLiteral(" <") + (compte ? compte->AsString() : QString()) +
                             QLatin1Char('>'));
    affAdresseReponse1->setText(QLatin1Char('<') + reponse + QLatin1Char('>'));
}

void TfPageEnvoi::ParametresModifies()
{
    AfficherExpediteurReponse();
}

// Shows or hides the notice that the figures are out of date, according to the room left on the
// disk of the database. Only an SQLite connection is measured, as its database name is a local
// file path; with another driver the notice stays hidden.
void TfPageEnvoi::SuivrePlaceBase()
{
    // Less than a few pages: no write of the client's goes through.
    constexpr qint64 PlaceMinimale = 64 * 1024;
    bool pleine = false;
    const QSqlDatabase connexion = sgbd->Connexion();
    if (connexion.driverName() == QLatin1String("QSQLITE")) {
        const QStorageInfo disque(QFileInfo(connexion.databaseName()).absolutePath());
        // A disk that cannot be queried counts as not full, so the notice is shown only on a
        // measured lack of room.
        pleine = disque.isValid() && disque.isReady() && disque.bytesAvailable() < PlaceMinimale;
    }
    // isVisibleTo tells whether the notice was hidden explicitly, even while another tab or page
    // is in front. isVisible would be false there, and the change would seem new at every pass.
    if (pleine == affFileEnAttente->isVisibleTo(tabFileAttente))
        return;
    affFileEnAttente->setVisible(pleine);
    // Reached only when the notice has just been taken down: the client can write again, so both
    // lists are reread at once.
    if (!pleine) {
        Rafraichir(dmProg->tEntSuiviAEnvoyer);
        Rafraichir(dmProg->tEntSuiviEnvoye);
    }
}

void TfPageEnvoi::RafraichirParSecurite()
{
    if (!dmProg || !sgbd || !dmProg->tEntSuiviAEnvoyer.Active())
        return;
    SuivrePlaceBase();
    // Counts the unfinished campaigns in the database itself, where the dataset still holds the
    // rows of its last reading.
    const int enFile =
        sgbd->CompterLignesRequete(QStringLiteral("SELECT * FROM Ent_Suivis WHERE Ent_Suivis.Status < %1")
                                       .arg(int(StatutCampagneTerminee)));
    DataSet& file = dmProg->tEntSuiviAEnvoyer;
    // The count is compared first because it is cheap: the two fingerprints, which read every row,
    // are built only when the counts agree. A campaign whose sent figure went from 40 to 41 leaves
    // the count equal and is caught by the fingerprints.
    if (enFile == file.RecordCount() && EmpreinteBase(*sgbd, file.SQL()) == EmpreinteFile(file))
        return;
    Rafraichir(dmProg->tEntSuiviAEnvoyer);
    Rafraichir(dmProg->tEntSuiviEnvoye);
}

void TfPageEnvoi::RelireParametresGeneraux()
{
    if (dmProg)
        Rafraichir(dmProg->tParamsGenerauxAppli);
}

void TfPageEnvoi::Arreter()
{
    // Columns first, then the model they refer to. With m_modeleFile null again, a later Demarrer
    // or Entrer wires the grid anew.
    m_colonnesFile.reset();
    m_modeleFile.reset();
    ChangerModeleGrille(*dbgSuivi, nullptr);
}

void TfPageEnvoi::ValiderSaisiesMessage()
{
    // Has the message page commit what is still being typed, so that the launch or test works on
    // it. Without a frame or that page there is nothing to commit.
    if (PageApplication* message = Cadre() ? Cadre()->Page(CadreApplication::PageMessage) : nullptr)
        message->ValiderSaisiesEnCours();
}

void TfPageEnvoi::bpStartEmailingClick()
{
    ValiderSaisiesMessage();
    Rafraichir(dmProg->tParamAppli);
    Rafraichir(dmProg->tParamsGenerauxAppli);
    if (!MessageOuvert() || !verrousAppli)
        return;
    // The message's edit lock is given up before the send lock is asked for, and only once a
    // message is known to be open.
    verrousAppli->DeverrouillerEditionMessage();
    // Both lists decide who is excluded from a sending, so a launch does not start while either is
    // locked.
    if (verrousAppli->EstListeRougeVerrouillee() || verrousAppli->EstDomainesExclusVerrouille())
        return;
    // Held by scope: it covers the check and the whole time the modal dialog is open, and is
    // released on return or on an exception.
    const VerrouEnvoi verrou;
    if (!verrou.Pris())
        return;
    try {
        SynchroniserObjetsMessage(*sgbd, varGlob().IndiceMessage);
        // The same dialog object serves every launch, so the box is cleared each time. Its signals
        // are blocked so that this reset does not run what a user's click would.
        fStartEmailing->cbDoublonsAutorises->blockSignals(true);
        fStartEmailing->cbDoublonsAutorises->setChecked(false);
        fStartEmailing->cbDoublonsAutorises->blockSignals(false);
        // Clears the result left by an earlier launch, so that an old acceptance cannot be read as
        // this one's.
        fStartEmailing->setResult(QDialog::Rejected);
        if (fStartEmailing->VerifierCampagne(false, false, false, false, false))
            fStartEmailing->exec();
    } catch (const std::exception& erreur) {
        // A database error carries its own Message(); other exceptions have only what(), taken as
        // text in the local encoding.
        const auto* base = dynamic_cast<const ErreurBaseDeDonnees*>(&erreur);
        boiteMessage().erreur(base ? base->Message() : QString::fromLocal8Bit(erreur.what()));
    }
}

void TfPageEnvoi::bpTestClick()
{
    ValiderSaisiesMessage();
    Rafraichir(dmProg->tParamAppli);
    Rafraichir(dmProg->tParamsGenerauxAppli);
    if (!MessageOuvert())
        return;
    const VerrouEnvoi verrou;
    if (!verrou.Pris())
        return;
    auto* destinatairesCadre = Cadre() ? Cadre()->DestinatairesTest() : nullptr;
    // The frame's test recipients are used when it has some to offer, else the dialog's own. It is
    // a reference, so PreparerTest and LancerTest work on the same object.
    auto& destinataires = destinatairesCadre ? *destinatairesCadre : fTestEmailing->DestinatairesTestCourants;
    if (fTestEmailing->PreparerTest(destinataires)) {
        fStartEmailing->ViaServiceTest = fTestEmailing->cbSendViaASP->isChecked();
        fStartEmailing->LancerTest(destinataires);
    }
}

// Gives the campaign a command applies to, or 0 when there is none, which Commander takes as a
// reason to stop. When the right to command it is missing, the user is told here, so the caller
// adds no message.
int TfPageEnvoi::CampagneCommandee()
{
    DataSet& file = dmProg->tEntSuiviAEnvoyer;
    // The grid's index is checked as well as the dataset, since an open dataset can have a current
    // record while no row is current in the grid.
    if (!dbgSuivi->currentIndex().isValid() || !file.Active() || file.IsEmpty())
        return 0;
    if (!VerifierDroitCommande(file)) {
        boiteMessage().information(TexteCommandeNonAutorisee);
        return 0;
    }
    return static_cast<int>(file.FieldByName(QStringLiteral("Indice Suivi")).AsInteger());
}

void TfPageEnvoi::Commander(int commande)
{
    const int indiceSuivi = CampagneCommandee();
    if (indiceSuivi == 0)
        return;
    // Only a cancellation asks for confirmation, naming the campaign from the same current record
    // as indiceSuivi; pause and restart go straight through.
    if (commande == CommandeAnnuler) {
        const QString message = dmProg->tEntSuiviAEnvoyer.FieldByName(QStringLiteral("Message")).AsString();
        if (!boiteMessage().confirmationPerte(
                QStringLiteral("Do you confirm suppression of Emailing ? \"%1\" ?").arg(message)))
            return;
    }
    DemanderCommandeCampagne(*sgbd, varGlob().IdNumber, indiceSuivi, commande);
}

void TfPageEnvoi::bpAnnulerEmailingClick()
{
    Commander(CommandeAnnuler);
}

void TfPageEnvoi::bpPauseEmailingClick()
{
    Commander(CommandePause);
}

void TfPageEnvoi::bpRepriseEmailingClick()
{
    Commander(CommandeReprendre);
}

void TfPageEnvoi::dbgSuiviDblClick()
{
    DataSet& file = dmProg->tEntSuiviAEnvoyer;
    // Looking at the detail needs the shared dialog and a current row, but not the right that
    // CampagneCommandee checks for commands.
    if (!::fDetailSuivi || !dbgSuivi->currentIndex().isValid() || !file.Active() || file.IsEmpty())
        return;
    const int indiceSuivi = static_cast<int>(file.FieldByName(QStringLiteral("Indice Suivi")).AsInteger());
    // The argument true marks a request from the queue, where a campaign may not have its table
    // yet; the dialog then stays closed. OuvrirDetail has to come before AfficherCampagne, which
    // shows the dataset it opened.
    if (!::fDetailSuivi->OuvrirDetail(indiceSuivi, true))
        return;
    ::fDetailSuivi->lbDossier->setText(varGlob().NomDossier);
    ::fDetailSuivi->AfficherCampagne(indiceSuivi);
}

// Delete on the grid acts as the cancel button, with the same right check and confirmation. While
// the queue's dataset is in Edit state the key keeps its usual meaning.
bool TfPageEnvoi::eventFilter(QObject* objet, QEvent* evenement)
{
    if (objet == dbgSuivi && evenement->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(evenement)->key() == Qt::Key_Delete && dmProg &&
        dmProg->tEntSuiviAEnvoyer.CurrentState() != DataSet::State::Edit) {
        bpAnnulerEmailingClick();
        // Returning true ends the event here, so the grid does not handle the key as well.
        return true;
    }
    return PageApplication::eventFilter(objet, evenement);
}
