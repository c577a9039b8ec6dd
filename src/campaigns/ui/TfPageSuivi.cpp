/*
 * Shows the finished campaigns in a grid, with a station filter, sorting by column header, row
 * navigation, copy, export, detail, report and two kinds of deletion. Nearly all of it works on
 * one shared dataset, dmProg->tEntSuiviEnvoye: the grid displays it through a model, and the
 * buttons read its current record or move it to the selected rows. Filter and sort are kept as two
 * SQL fragments, and changing either one rebuilds the statement from both and reopens the dataset.
 * The model must be attached before the grid can show anything, so both Demarrer and Entrer attach
 * it, and Entrer opens the dataset if it is still closed. Deletions end by refreshing the datasets
 * and dropping the selection.
 */
#include "campaigns/ui/TfPageSuivi.h"
#include "shell/ApplicationEmail.h"

#include "campaigns/DroitCommande.h"
#include "campaigns/PostesSuivis.h"
#include "campaigns/SuppressionSuivis.h"
#include "campaigns/ui/AnnonceLancements.h"
#include "campaigns/ui/ColonnesGrille.h"
#include "campaigns/ui/TfDetailSuivi.h"
#include "campaigns/ui/TfRapport.h"
#include "campaigns/ui/TfSupSurPeriode.h"
#include "core/BoiteMessage.h"
#include "core/VarGlob.h"
#include "database/ContratClientEnvoi.h"
#include "database/Requete.h"
#include "database/RequeteLiberee.h"
#include "database/SGBD.h"
#include "database/TdmProg.h"
#include "database/dataset/ModeleTableDonnees.h"
#include "recipients/ui/TfExport.h"
#include "shell/BpRollover.h"
#include "shell/CurseurOccupe.h"
#include "shell/Dbgridutils.h"
#include "shell/EmplacementImage.h"
#include "shell/LigneCourante.h"
#include "shell/TfTacheTraitement.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace {
// Sort order until a header is clicked: newest campaigns first. It is an ORDER BY fragment without
// the keyword, like the values of OrdrePourChamp.
const QString OrdreParDefaut = QStringLiteral("[Date Heure] DESC");
const QString Confirmation =
    QStringLiteral("Do you confirm suppression of the selected history and details ?");

} // namespace

// The widgets must exist before AppliquerTextes sets their texts. The three dialogs take the page
// as parent and so are destroyed with it.
TfPageSuivi::TfPageSuivi(QWidget* parent) : PageApplication(parent), OrdreHistorique(OrdreParDefaut)
{
    setObjectName(QStringLiteral("tabPageTracabilite"));
    ConstruireFenetre();
    fSupSurPeriode = new TfSupSurPeriode(this);
    fDetailSuivi = new TfDetailSuivi(this);
    fRapport = new TfRapport(this);
    // The global pointer shares its name with the member, hence the "::". Only an empty global is
    // filled, so a detail window registered earlier stays in place.
    if (!::fDetailSuivi)
        ::fDetailSuivi = fDetailSuivi;
    AppliquerTextes();
    // Only the number of the launched campaign is noted here. The grid moves to it later, when the
    // history is reloaded and MontrerLancee finds the row.
    connect(&AnnonceLancements::Instance(), &AnnonceLancements::lancee, this,
            [this](int indiceSuivi) { m_lancee = indiceSuivi; });
}

// The columns were built on a reference to the model, so they go first. Both go before the base
// class destructor deletes the child widgets, the grid among them.
TfPageSuivi::~TfPageSuivi()
{
    m_colonnes.reset();
    m_modele.reset();
}

// Creates the widgets without a parent; they become children of the page, and are owned by it,
// once their layouts are attached to the page's layout. The signals are connected last, when every
// sender exists.
void TfPageSuivi::ConstruireFenetre()
{
    const auto emplacement = [](const char* nom) {
        auto* e = new EmplacementImage;
        e->setObjectName(QLatin1String(nom));
        return e;
    };
    affTracabiliteExpeditionsEffectues = new QLabel;
    dbgSuivis = new QTableView;
    dbgSuivis->setObjectName(QStringLiteral("dbgSuivis"));
    dbgSuivis->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgSuivis->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgSuivis->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Lets eventFilter see the grid's key presses, so that the Delete key can act as the delete
    // button.
    dbgSuivis->installEventFilter(this);
    bpDebutSuiviAEnvoyer = emplacement("bpDebutSuiviAEnvoyer");
    bpPrecedentSuiviAEnvoyer = emplacement("bpPrecedentSuiviAEnvoyer");
    bpSuivantSuiviAEnvoyer = emplacement("bpSuivantSuiviAEnvoyer");
    bpFinSuiviAEnvoyer = emplacement("bpFinSuiviAEnvoyer");
    bpSuppressionSuiviAEnvoyer = emplacement("bpSuppressionSuiviAEnvoyer");
    bpSuppressionMultiple = emplacement("bpSuppressionMultiple");
    bpDetail = emplacement("bpDetail");
    bpReport = emplacement("bpReport");
    bpCopier = emplacement("bpCopier");
    bpExport = emplacement("bpExport");
    cbFiltrePoste = new QComboBox;
    cbFiltrePoste->setObjectName(QStringLiteral("cbFiltrePoste"));
    auto* boutons = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{
             bpDebutSuiviAEnvoyer, bpPrecedentSuiviAEnvoyer, bpSuivantSuiviAEnvoyer, bpFinSuiviAEnvoyer,
             bpSuppressionSuiviAEnvoyer, bpSuppressionMultiple, bpDetail, bpReport, bpCopier, bpExport})
        boutons->addWidget(w);
    // Shown and hidden with the station filter: its place stays, so that the buttons after it
    // never move under the pointer.
    QSizePolicy place = bpSuppressionMultiple->sizePolicy();
    place.setRetainSizeWhenHidden(true);
    bpSuppressionMultiple->setSizePolicy(place);
    boutons->addStretch();
    boutons->addWidget(cbFiltrePoste);
    auto* page = new QVBoxLayout(this);
    page->addWidget(affTracabiliteExpeditionsEffectues);
    page->addLayout(boutons);
    page->addWidget(dbgSuivis, 1);
    ConnecterGarde(dbgSuivis->horizontalHeader(), &QHeaderView::sectionClicked, this,
                   &TfPageSuivi::dbgSuivisTitleClick);
    ConnecterGarde(dbgSuivis, &QTableView::doubleClicked, this, &TfPageSuivi::dbgSuivisDblClick);
    // The activated signal comes only from a choice made by the user. Filling or resetting the
    // list in RemplirFiltrePostes therefore does not run the query again.
    ConnecterGarde(cbFiltrePoste, &QComboBox::activated, this, &TfPageSuivi::cbFiltrePosteChange);
    ConnecterGarde(bpSuppressionSuiviAEnvoyer, &EmplacementImage::clic, this,
                   &TfPageSuivi::bpSuppressionSuiviAEnvoyerClick);
    ConnecterGarde(bpSuppressionMultiple, &EmplacementImage::clic, this,
                   &TfPageSuivi::bpSuppressionMultipleClick);
    ConnecterGarde(bpCopier, &EmplacementImage::clic, this, &TfPageSuivi::bpCopierClick);
    ConnecterGarde(bpExport, &EmplacementImage::clic, this, &TfPageSuivi::bpExportClick);
    ConnecterGarde(bpDebutSuiviAEnvoyer, &EmplacementImage::clic, this,
                   &TfPageSuivi::bpDebutSuiviAEnvoyerClick);
    ConnecterGarde(bpPrecedentSuiviAEnvoyer, &EmplacementImage::clic, this,
                   &TfPageSuivi::bpPrecedentSuiviAEnvoyerClick);
    ConnecterGarde(bpSuivantSuiviAEnvoyer, &EmplacementImage::clic, this,
                   &TfPageSuivi::bpSuivantSuiviAEnvoyerClick);
    ConnecterGarde(bpFinSuiviAEnvoyer, &EmplacementImage::clic, this, &TfPageSuivi::bpFinSuiviAEnvoyerClick);
    ConnecterGarde(bpDetail, &EmplacementImage::clic, this, &TfPageSuivi::bpDetailClick);
    ConnecterGarde(bpReport, &EmplacementImage::clic, this, &TfPageSuivi::bpReportClick);
}

// Pairs each image placeholder with its normal and hover pictures. The rollover objects go into
// the caller's list, which owns them, while the placeholders stay with the page.
void TfPageSuivi::ConstruireBoutons(std::vector<std::unique_ptr<BpRollover>>& liste)
{
    for (const auto& [e, normale, survol] :
         {std::tuple{bpDebutSuiviAEnvoyer, "Btn_debutMax_off", "Btn_debutMax_on"},
          std::tuple{bpPrecedentSuiviAEnvoyer, "Btn_debut_off", "Btn_debut_on"},
          std::tuple{bpSuivantSuiviAEnvoyer, "Btn_fin_off", "Btn_fin_on"},
          std::tuple{bpFinSuiviAEnvoyer, "Btn_finMax_off", "Btn_finMax_on"},
          std::tuple{bpSuppressionSuiviAEnvoyer, "Btn_delete_off", "Btn_delete_on"},
          std::tuple{bpSuppressionMultiple, "Btn_deleteList_off", "Btn_deleteList_on"},
          std::tuple{bpDetail, "btn_detail_off", "btn_detail_on"},
          std::tuple{bpReport, "btn_report_off", "btn_report_on"},
          std::tuple{bpCopier, "Btn_reemettre_off", "Btn_reemettre_on"},
          std::tuple{bpExport, "Btn_export_off", "Btn_export_on"}})
        liste.push_back(std::make_unique<BpRollover>(e, QLatin1String(normale), QLatin1String(survol)));
}

void TfPageSuivi::AppliquerTextes()
{
    affTracabiliteExpeditionsEffectues->setText(QStringLiteral("Campaigns report"));
    bpDebutSuiviAEnvoyer->setToolTip(QStringLiteral("First"));
    bpPrecedentSuiviAEnvoyer->setToolTip(QStringLiteral("Previous"));
    bpSuivantSuiviAEnvoyer->setToolTip(QStringLiteral("Next"));
    bpFinSuiviAEnvoyer->setToolTip(QStringLiteral("End"));
    bpSuppressionSuiviAEnvoyer->setToolTip(QStringLiteral("Delete selected report"));
    bpSuppressionMultiple->setToolTip(QStringLiteral("Delete analysis list"));
    bpExport->setToolTip(QStringLiteral("Export"));
    cbFiltrePoste->setToolTip(QStringLiteral("Station"));
}

// The filter is pasted straight after the status condition, so it must be empty or begin with "
// and". The left joins keep a campaign in the list even when its message or folder row no longer
// exists; those columns are then null.
QString TfPageSuivi::ConstruireSqlHistorique(const QString& filtrePoste, const QString& ordre)
{
    // The status number is filled in first, then filter and order together in a single pass. With
    // chained calls, a station whose name contains "%3" would have that part replaced by the sort
    // order.
    return QStringLiteral(
               "SELECT Ent_Suivis.*, Messages.Message, Dossiers.Dossier FROM (Ent_Suivis LEFT JOIN "
               "Messages ON Ent_Suivis.[Indice Message] = Messages.[Indice Message]) LEFT JOIN Dossiers "
               "ON Ent_Suivis.[Indice Dossier]= Dossiers.[Indice Dossier]   WHERE Ent_Suivis.Status >= %1 "
               "%2 ORDER BY %3")
        .arg(int(StatutCampagneTerminee))
        .arg(filtrePoste, ordre);
}

// Maps a field name to its ORDER BY fragment, by exact match. The result goes into the SQL as it
// is, so only these fixed texts may reach it. Station, message and folder add the date as second
// key, which puts the newest first among equal names. A field not listed, such as CompteurEnvoi,
// gives an empty string, and its header then does nothing.
QString TfPageSuivi::OrdrePourChamp(const QString& champ)
{
    static const QList<std::pair<QString, QString>> ordres{
        {QStringLiteral("Poste"), QStringLiteral("Ent_Suivis.Poste, Ent_Suivis.[Date Heure] DESC")},
        {QStringLiteral("Message"), QStringLiteral("Messages.Message, Ent_Suivis.[Date Heure] DESC")},
        {QStringLiteral("Dossier"), QStringLiteral("Dossiers.Dossier, Ent_Suivis.[Date Heure] DESC")},
        {QStringLiteral("Nb Destinataires"), QStringLiteral("Ent_Suivis.[Nb Destinataires]")},
        {QStringLiteral("Date Heure"), QStringLiteral("Ent_Suivis.[Date Heure] DESC")},
        {QStringLiteral("Nb Read"), QStringLiteral("Ent_Suivis.[Nb Read]")},
        {QStringLiteral("Nb Desabonnement"), QStringLiteral("Ent_Suivis.[Nb Desabonnement]")},
        {QStringLiteral("Nb Email Invalid"), QStringLiteral("Ent_Suivis.[Nb Email Invalid]")},
        {QStringLiteral("Status"), QStringLiteral("Ent_Suivis.Status")},
        {QStringLiteral("NbLiensClic"), QStringLiteral("Ent_Suivis.[NbLiensClic]")}};
    for (const auto& [nom, ordre] : ordres)
        if (nom == champ)
            return ordre;
    return {};
}

// Attaches the grid to the history once. Further calls return at the first test, as do calls made
// before the data module exists, so it can be called at each entry to the page.
void TfPageSuivi::BrancherHistorique()
{
    if (m_modele || !dmProg)
        return;
    m_modele = std::make_unique<ModeleTableDonnees>(dmProg->tEntSuiviEnvoye);
    AfficherErreursGrille(*m_modele);
    using C = ColonnesGrille::Colonne;
    // The field names here are what dbgSuivisTitleClick gets back for a clicked column. A new
    // column can be sorted only if its field also has an entry in OrdrePourChamp.
    m_colonnes = std::make_unique<ColonnesGrille>(
        *m_modele, QList<C>{{QStringLiteral("Poste"), QStringLiteral("Station")},
                            {QStringLiteral("Date Heure"), QStringLiteral("Date/time sent")},
                            {QStringLiteral("Dossier"), QStringLiteral("Folder")},
                            {QStringLiteral("Message"), QStringLiteral("Campaign name")},
                            {QStringLiteral("Nb Destinataires"), QStringLiteral("Email list")},
                            {QStringLiteral("CompteurEnvoi"), QStringLiteral("Sent"), false, true},
                            {QStringLiteral("Nb Read"), QStringLiteral("Read")},
                            {QStringLiteral("ReadTracking"), QStringLiteral("Track reading"), true},
                            {QStringLiteral("TrackingLiens"), QStringLiteral("Track links"), true},
                            {QStringLiteral("NbLiensClic"), QStringLiteral("Links visited")},
                            {QStringLiteral("Nb Desabonnement"), QStringLiteral("Remove")},
                            {QStringLiteral("Nb Email Invalid"), QStringLiteral("Invalid email")},
                            {QStringLiteral("ExcludedEmails"), QStringLiteral("Excluded")},
                            {QStringLiteral("Status"), QStringLiteral("Status")},
                            {QStringLiteral("SendViaASP"), QStringLiteral("ASP"), true}});
    m_colonnes->Montrer(*dbgSuivis);
    LigneCourante::Suivre(*dbgSuivis, dmProg->tEntSuiviEnvoye);
    // After the refresh, once the grid shows its rows.
    connect(&dmProg->tEntSuiviEnvoye, &DataSet::rowsReset, m_modele.get(), [this] {
        // Queues at most one move of the grid: if the rows are reset three times before the event
        // loop runs, MontrerLancee is called once. The connection belongs to the model, so it ends
        // when Arreter destroys it.
        if (m_lancee == 0 || m_montrerPrevu)
            return;
        m_montrerPrevu = true;
        QMetaObject::invokeMethod(this, &TfPageSuivi::MontrerLancee, Qt::QueuedConnection);
    });
}

// Moves the history to the campaign launched last. If it is not in the list, because it is not
// finished yet or the station filter hides it, m_lancee keeps its number and the next reset of the
// rows tries again.
void TfPageSuivi::MontrerLancee()
{
    // Cleared before any return, otherwise later resets could never queue another attempt.
    m_montrerPrevu = false;
    DataSet& historique = dmProg->tEntSuiviEnvoye;
    // Outside the Browse state the record must not be moved under the user. The number is kept for
    // a later reset.
    if (m_lancee == 0 || !historique.Active() || historique.CurrentState() != DataSet::State::Browse)
        return;
    if (historique.Locate(QStringLiteral("Indice Suivi"), m_lancee))
        m_lancee = 0;
}

// The filter list is filled before the button is updated, because the right to delete a period
// depends on the chosen station. The dataset is not opened here but in Entrer.
void TfPageSuivi::Demarrer()
{
    RemplirFiltrePostes();
    BrancherHistorique();
    MajBoutonSuppressionPeriode();
}

// Attaching again matters when the data module was absent at Demarrer, or after Arreter. An open
// dataset is left as it is, so coming back to the page does not reload it.
void TfPageSuivi::Entrer()
{
    BrancherHistorique();
    if (dmProg && !dmProg->tEntSuiviEnvoye.Active())
        dmProg->tEntSuiviEnvoye.Open();
}

// Releases the columns before the model they refer to, then detaches the grid. With m_modele null
// again, a later BrancherHistorique can build both anew.
void TfPageSuivi::Arreter()
{
    m_colonnes.reset();
    m_modele.reset();
    ChangerModeleGrille(*dbgSuivis, nullptr);
}

// The first entry stands for all stations, which is why the other methods test for an index above
// 0. Without a database the list stays empty, with no current entry.
void TfPageSuivi::RemplirFiltrePostes()
{
    cbFiltrePoste->clear();
    if (!sgbd)
        return;
    cbFiltrePoste->addItems(ListerPostesSuivis(*sgbd));
    cbFiltrePoste->setCurrentIndex(cbFiltrePoste->count() > 0 ? 0 : -1);
}

void TfPageSuivi::cbFiltrePosteChange()
{
    const int entree = cbFiltrePoste->currentIndex();
    if (entree < 0)
        return;
    // Entry 0 gives an empty condition, so all stations show. Any later entry gives " and Poste="
    // followed by the name, turned into an SQL literal by the database object so that quotes in it
    // are handled.
    FiltrePosteHistorique =
        entree == 0
            ? QString()
            : QStringLiteral(" and Poste=%1").arg(sgbd->FormaterTexteSQL(cbFiltrePoste->currentText()));
    FiltrerHistoriqueParPoste();
    // The chosen station also decides whether a user may delete by period, so the button follows
    // each change.
    MajBoutonSuppressionPeriode();
}

// Rebuilds the statement from both stored fragments, so a new filter keeps the sort and a new sort
// keeps the filter. The dataset is closed before its SQL is replaced, and reopening it loads the
// rows.
void TfPageSuivi::FiltrerHistoriqueParPoste()
{
    DataSet& historique = dmProg->tEntSuiviEnvoye;
    historique.Close();
    historique.SetSQL(ConstruireSqlHistorique(FiltrePosteHistorique, OrdreHistorique));
    historique.Open();
}

// Goes from column number to field, then to sort order. A column without a field or without an
// order leaves the list as it is. A second click on the same header applies the same order again;
// it does not reverse it.
void TfPageSuivi::dbgSuivisTitleClick(int colonne)
{
    const ChampDonnees* champ = m_colonnes ? m_colonnes->Champ(colonne) : nullptr;
    const QString ordre = champ ? OrdrePourChamp(champ->Name()) : QString();
    if (ordre.isEmpty())
        return;
    OrdreHistorique = ordre;
    FiltrerHistoriqueParPoste();
}

// Exports the campaign of the dataset's current record. The grid's index only tells whether there
// is a current row; the values themselves are read from the dataset.
void TfPageSuivi::bpExportClick()
{
    DataSet& historique = dmProg->tEntSuiviEnvoye;
    if (!dbgSuivis->currentIndex().isValid() || !historique.Active() || historique.IsEmpty())
        return;
    const auto texte = [&historique](const char* champ) {
        return historique.FieldByName(QLatin1String(champ)).AsString();
    };
    // The dialog is a shared instance, so its texts and campaign numbers are set again before each
    // display, otherwise it could show those of an earlier export.
    TfExport& dialogue = TfExport::Global(this);
    dialogue.DefinirValeurs({texte("Dossier"), texte("Message"), texte("Date Heure")});
    dialogue.DefinirCampagne(
        static_cast<int>(historique.FieldByName(QStringLiteral("Indice Suivi")).AsInteger()),
        static_cast<int>(historique.FieldByName(QStringLiteral("Indice Message")).AsInteger()));
    dialogue.AfficherExport(TacheExport::ExportSuivi);
}

// Opens the detail window for the current campaign. The campaign number is read first and serves
// both to open the window and to fill it, while the captions are taken from the history row, which
// already holds the joined folder and message names.
void TfPageSuivi::dbgSuivisDblClick()
{
    DataSet& historique = dmProg->tEntSuiviEnvoye;
    if (!dbgSuivis->currentIndex().isValid() || !historique.Active() || historique.IsEmpty())
        return;
    const int indiceSuivi =
        static_cast<int>(historique.FieldByName(QStringLiteral("Indice Suivi")).AsInteger());
    fDetailSuivi->OuvrirDetail(indiceSuivi, false);
    fDetailSuivi->lbDossier->setText(historique.FieldByName(QStringLiteral("Dossier")).AsString());
    fDetailSuivi->lbMessage->setText(historique.FieldByName(QStringLiteral("Message")).AsString());
    // DisplayText gives the status as the grid's user reads it, where the folder and message
    // fields use their plain value.
    fDetailSuivi->lbStatus->setText(historique.FieldByName(QStringLiteral("Status")).DisplayText());
    fDetailSuivi->AfficherCampagne(indiceSuivi);
}

void TfPageSuivi::bpReportClick()
{
    DataSet& historique = dmProg->tEntSuiviEnvoye;
    if (!historique.Active() || historique.IsEmpty())
        return;
    // A finished campaign may have sent nothing, for example when it ended before its first email.
    // The user then gets a message in place of a report.
    if (historique.FieldByName(QStringLiteral("Nb Sent")).AsInteger() > 0)
        fRapport->exec();
    else
        boiteMessage().information(QStringLiteral("No email sent for this campaign"));
}

// For a user who is not an administrator the entry must be above 0 and match the own name exactly,
// case included. With "All" chosen the answer is no, which matters because
// bpSuppressionMultipleClick turns that entry into an empty station, meaning every station.
bool TfPageSuivi::SuppressionPeriodePermise() const
{
    // A user deletes only the history of the own station; an administrator any.
    return varGlob().EstModeAdmin() ||
           (cbFiltrePoste->currentIndex() > 0 && cbFiltrePoste->currentText() == varGlob().NomUtilisateur);
}

void TfPageSuivi::MajBoutonSuppressionPeriode()
{
    bpSuppressionMultiple->setVisible(SuppressionPeriodePermise());
}

// Both datasets are reloaded, but only if open, so a closed one is not opened by accident. The
// selection is dropped because its row numbers may now point to other campaigns.
void TfPageSuivi::RafraichirHistorique()
{
    for (DataSet* d : {&dmProg->tEntSuivis, &dmProg->tEntSuiviEnvoye})
        if (d->Active())
            d->Refresh();
    dbgSuivis->clearSelection();
}

// Deletes the selected campaigns in three steps: collect the row numbers, read the keys of those
// rows, then delete by key. The confirmation is asked once for the whole selection.
void TfPageSuivi::bpSuppressionSuiviAEnvoyerClick()
{
    DataSet& historique = dmProg->tEntSuiviEnvoye;
    QList<int> lignes;
    for (const QModelIndex& index : dbgSuivis->selectionModel()->selectedRows())
        lignes << index.row();
    if (lignes.isEmpty() || !historique.Active() || historique.IsEmpty())
        return;
    if (!boiteMessage().confirmationPerte(Confirmation))
        return;
    // Keys first: each deletion changes the rows under the grid.
    struct Campagne
    {
        int indiceSuivi;
        int indiceMessage;
        bool test;
    };
    QList<Campagne> campagnes;
    for (int ligne : lignes) {
        // Grid rows count from 0 and dataset records from 1, so row 4 is record 5. The move also
        // makes this record the one that VerifierDroitCommande checks.
        historique.SetRecNo(ligne + 1);
        // A campaign the user may not act on is left out, and the rest of the selection is still
        // deleted.
        if (!VerifierDroitCommande(historique))
            continue;
        campagnes.append(
            {static_cast<int>(historique.FieldByName(QStringLiteral("Indice Suivi")).AsInteger()),
             static_cast<int>(historique.FieldByName(QStringLiteral("Indice Message")).AsInteger()),
             historique.FieldByName(QStringLiteral("Test")).AsBoolean()});
    }
    SuppressionSuivis suppression(*sgbd);
    for (const Campagne& campagne : campagnes)
        suppression.SupprimerCampagne(campagne.indiceSuivi, campagne.indiceMessage, campagne.test);
    // Done once after the loop, so the grid does not reload for each deleted campaign.
    RafraichirHistorique();
}

// Hands the current campaign to the copyMessage callback, which may be unset; the click then does
// nothing.
void TfPageSuivi::bpCopierClick()
{
    DataSet& historique = dmProg->tEntSuiviEnvoye;
    const QModelIndex courant = dbgSuivis->currentIndex();
    if (!copierMessageCampagne || !courant.isValid() || !historique.Active() || historique.IsEmpty())
        return;
    // Puts the dataset on the grid's current row before the three numbers are read, so that they
    // all come from the campaign the user sees as current.
    historique.SetRecNo(courant.row() + 1);
    const auto entier = [&historique](const char* nom) {
        return static_cast<int>(historique.FieldByName(QLatin1String(nom)).AsInteger());
    };
    copierMessageCampagne(entier("Indice Dossier"), entier("Indice Message"), entier("Indice Suivi"));
}

// Asks for the period, then for confirmation, and runs the deletion as a task with its progress
// window. Giving up at either question changes nothing.
void TfPageSuivi::bpSuppressionMultipleClick()
{
    DataSet& historique = dmProg->tEntSuiviEnvoye;
    // The button's visibility is the right; a stale one (mode left meanwhile) must not delete.
    if (!SuppressionPeriodePermise() || !historique.Active() || historique.IsEmpty())
        return;
    if (fSupSurPeriode->exec() != QDialog::Accepted)
        return;
    if (!boiteMessage().confirmationPerte(Confirmation))
        return;
    // An empty station means all of them. Only an administrator gets here with it, since
    // SuppressionPeriodePermise refuses "All" to anyone else.
    const QString poste = cbFiltrePoste->currentIndex() > 0 ? cbFiltrePoste->currentText() : QString();
    // The dates are copied out of the dialog now, so the task works on plain values and does not
    // touch widgets. The task captures these locals by reference, so they must live until it has
    // finished.
    const QDate debut = fSupSurPeriode->edDateDebut->date();
    const QDate fin = fSupSurPeriode->edDateFin->date();
    // SQLite holds the whole deletion in the task's transaction; MySQL its detail rows only.
    TacheInstructions tache(
        *sgbd,
        [&](TacheInstructions::Contexte& contexte) {
            // Uses the database object given by the task's context, not the global one, so that
            // the deletion runs on the connection the task manages.
            SuppressionSuivis(contexte.Sgbd()).SupprimerSurPeriode(debut, fin, poste, &contexte);
        },
        sgbd->CodeSGBD() != SGBD::CodeMySQL);
    TfTacheTraitement::LancerInstructions(window(), tache,
                                          QStringLiteral("Deleting the campaigns of the period"));
    // The grid is reloaded whatever the outcome, since a run that stopped early may have deleted
    // some rows. The result is announced afterwards, over an up-to-date list.
    RafraichirHistorique();
    TfTacheTraitement::DireIssue(tache, QStringLiteral("The deletion of the period's campaigns"));
}

void TfPageSuivi::bpDebutSuiviAEnvoyerClick()
{
    ColonnesGrille::AllerALaLigne(*dbgSuivis, 0);
}

// On the first row this asks for row -1, and with no current row for -2. The limits are left to
// AllerALaLigne.
void TfPageSuivi::bpPrecedentSuiviAEnvoyerClick()
{
    ColonnesGrille::AllerALaLigne(*dbgSuivis, dbgSuivis->currentIndex().row() - 1);
}

// Without a current row the index is -1, so the first click goes to row 0.
void TfPageSuivi::bpSuivantSuiviAEnvoyerClick()
{
    ColonnesGrille::AllerALaLigne(*dbgSuivis, dbgSuivis->currentIndex().row() + 1);
}

// Passes the largest int in place of the row count and relies on AllerALaLigne to bring it back to
// the last row.
void TfPageSuivi::bpFinSuiviAEnvoyerClick()
{
    ColonnesGrille::AllerALaLigne(*dbgSuivis, std::numeric_limits<int>::max());
}

// Makes the Delete key do the same as the delete button, confirmation included. Modifiers are not
// looked at, so Shift+Delete counts too. While the dataset is being edited the key keeps its usual
// effect.
bool TfPageSuivi::eventFilter(QObject* objet, QEvent* evenement)
{
    if (objet == dbgSuivis && evenement->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(evenement)->key() == Qt::Key_Delete && dmProg &&
        dmProg->tEntSuiviEnvoye.CurrentState() != DataSet::State::Edit) {
        bpSuppressionSuiviAEnvoyerClick();
        // Marks the key as handled, so the grid does not process it a second time.
        return true;
    }
    return PageApplication::eventFilter(objet, evenement);
}
