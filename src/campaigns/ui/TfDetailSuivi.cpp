/*
 * Shows the recipient rows of one campaign in a dialog, with sorting by header click, row
 * navigation and a search by address. The rows come from the data module's tDetSuiviEnvoye, seen
 * through two stacked models: one over the dataset, one that picks the columns. Sorting is done by
 * the query: a click changes OrdreDetail and Rouvrir runs the SQL again. OuvrirDetail has to come
 * before AfficherCampagne, which opens no data itself and closes the dataset when the dialog ends.
 */
#include "campaigns/ui/TfDetailSuivi.h"
#include "shell/ApplicationEmail.h"

#include "campaigns/ui/ColonnesGrille.h"
#include "database/GrilleDestinataires.h"
#include "database/SGBD.h"
#include "database/TdmProg.h"
#include "database/dataset/ChampDonnees.h"
#include "database/dataset/ModeleTableDonnees.h"
#include "shell/BpRollover.h"
#include "shell/Dbgridutils.h"
#include "shell/EmplacementImage.h"
#include "shell/LigneCourante.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

TfDetailSuivi* fDetailSuivi = nullptr;

TfDetailSuivi::TfDetailSuivi(QWidget* parent) : DialogueOkAnnuler(parent)
{
    setObjectName(QStringLiteral("fDetailSuivi"));
    setWindowTitle(QStringLiteral("Details reporting"));
    lbDossier = new QLabel;
    lbMessage = new QLabel;
    lbStatus = new QLabel;
    auto* entete = new QFormLayout;
    entete->addRow(QStringLiteral("Folder"), lbDossier);
    entete->addRow(QStringLiteral("Message"), lbMessage);
    entete->addRow(QStringLiteral("Status"), lbStatus);
    dbgDetailSuivi = new QTableView;
    dbgDetailSuivi->setObjectName(QStringLiteral("dbgDetailSuivi"));
    dbgDetailSuivi->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgDetailSuivi->setSelectionBehavior(QAbstractItemView::SelectRows);
    lbNbAffichDetailStats = new QLabel;
    lbNbAffichDetailStats->setObjectName(QStringLiteral("lbNbAffichDetailStats"));
    affCliquerSurUneColonnePourTrier = new QLabel(QStringLiteral("Clic on header column to sort data"));
    const auto emplacement = [](const char* nom, const char* bulle) {
        auto* e = new EmplacementImage;
        e->setObjectName(QLatin1String(nom));
        e->setToolTip(QLatin1String(bulle));
        return e;
    };
    bpDebut = emplacement("bpDebut", "First");
    bpPrecedent = emplacement("bpPrecedent", "Previous");
    bpSuivant = emplacement("bpSuivant", "Next");
    bpFin = emplacement("bpFin", "End");
    bpFermer = emplacement("bpFermer", "Close");
    auto* navigation = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{bpDebut, bpPrecedent, bpSuivant, bpFin})
        navigation->addWidget(w);
    navigation->addWidget(lbNbAffichDetailStats);
    navigation->addStretch();
    navigation->addWidget(bpFermer);
    auto* recherche = new QGroupBox(QStringLiteral("Email search"));
    edRechercheEmail = new QLineEdit;
    edRechercheEmail->setObjectName(QStringLiteral("edRechercheEmail"));
    (new QVBoxLayout(recherche))->addWidget(edRechercheEmail);
    auto* principal = new QVBoxLayout(this);
    principal->addLayout(entete);
    principal->addWidget(affCliquerSurUneColonnePourTrier);
    principal->addWidget(dbgDetailSuivi, 1);
    principal->addWidget(recherche);
    principal->addLayout(navigation);
    SuivreClavier(edRechercheEmail);
    resize(760, 520);
    ConnecterGarde(dbgDetailSuivi->horizontalHeader(), &QHeaderView::sectionClicked, this,
                   &TfDetailSuivi::dbgDetailSuiviTitleClick);
    ConnecterGarde(edRechercheEmail, &QLineEdit::textChanged, this, &TfDetailSuivi::edRechercheEmailChange);
    ConnecterGarde(bpDebut, &EmplacementImage::clic, this, &TfDetailSuivi::bpDebutClick);
    ConnecterGarde(bpPrecedent, &EmplacementImage::clic, this, &TfDetailSuivi::bpPrecedentClick);
    ConnecterGarde(bpSuivant, &EmplacementImage::clic, this, &TfDetailSuivi::bpSuivantClick);
    ConnecterGarde(bpFin, &EmplacementImage::clic, this, &TfDetailSuivi::bpFinClick);
    ConnecterGarde(bpFermer, &EmplacementImage::clic, this, &TfDetailSuivi::accept);
}

void TfDetailSuivi::FormShow()
{
    // The rollovers live from show to hide: FormHide drops them, so showing the dialog again does
    // not pile up a second set on the same buttons. The "Max" pictures go to first and last, the
    // plain ones to previous and next.
    for (const auto& [e, normale, survol] : {std::tuple{bpDebut, "Btn_debutMax_off", "Btn_debutMax_on"},
                                             std::tuple{bpPrecedent, "Btn_debut_off", "Btn_debut_on"},
                                             std::tuple{bpSuivant, "Btn_fin_off", "Btn_fin_on"},
                                             std::tuple{bpFin, "Btn_finMax_off", "Btn_finMax_on"},
                                             std::tuple{bpFermer, "btn_txt_fermer_off", "btn_txt_fermer_on"}})
        m_boutons.push_back(std::make_unique<BpRollover>(e, QLatin1String(normale), QLatin1String(survol)));
    ChargerColonnesGrille(*dbgDetailSuivi);
}

void TfDetailSuivi::FormHide()
{
    m_boutons.clear();
    SauverColonnesGrille(*dbgDetailSuivi);
}

void TfDetailSuivi::bpDebutClick()
{
    ColonnesGrille::AllerALaLigne(*dbgDetailSuivi, 0);
}

void TfDetailSuivi::bpPrecedentClick()
{
    // On the first row this asks for row -1, and with no current row for -2; AllerALaLigne brings
    // both back within the grid.
    ColonnesGrille::AllerALaLigne(*dbgDetailSuivi, dbgDetailSuivi->currentIndex().row() - 1);
}

void TfDetailSuivi::bpSuivantClick()
{
    // With no current row, row() is -1, so this goes to row 0.
    ColonnesGrille::AllerALaLigne(*dbgDetailSuivi, dbgDetailSuivi->currentIndex().row() + 1);
}

void TfDetailSuivi::bpFinClick()
{
    // Any number past the end means the last row, so the row count is not needed here.
    ColonnesGrille::AllerALaLigne(*dbgDetailSuivi, std::numeric_limits<int>::max());
}

TfDetailSuivi::~TfDetailSuivi()
{
    // Another dialog may hold the global by now; it is emptied only if it still points here.
    if (fDetailSuivi == this)
        fDetailSuivi = nullptr;
    // The column model keeps a reference to m_modele, so it has to go first.
    m_colonnes.reset();
    m_modele.reset();
}

// Gives the order a first click on a field's column sorts by, in SQL terms. Most orders end with
// the address, to settle rows that are equal on the first term. A field not listed gives an empty
// text, which makes the click do nothing.
QString TfDetailSuivi::OrdrePourChamp(const QString& champ)
{
    static const QList<std::pair<QString, QString>> ordres{
        {QStringLiteral("Email"), QStringLiteral("[Email]")},
        {QStringLiteral("Status"), QStringLiteral("[Status],[Email]")},
        {QStringLiteral("Read"), QStringLiteral("[Read] ASC,[Email]")},
        {QStringLiteral("Remove"), QStringLiteral("[Remove] DESC,[Email] ")},
        {QStringLiteral("Date"), QStringLiteral("[Date] DESC")},
        {QStringLiteral("ReadDate"), QStringLiteral("[ReadDate] DESC")},
        {QStringLiteral("NbClic"), QStringLiteral("[NbClic] DESC, [Email]")}};
    for (const auto& [nom, ordre] : ordres)
        if (nom == champ)
            return ordre;
    return {};
}

// Turns round the first term only; what follows the first comma stays as it is. "[Status],[Email]"
// becomes "[Status] DESC,[Email]", "[Read] ASC,[Email]" becomes "[Read] DESC,[Email]", and "[Date]
// DESC" becomes "[Date] ASC". A term without a direction counts as ascending.
QString TfDetailSuivi::OrdreInverse(const QString& ordre)
{
    const qsizetype virgule = ordre.indexOf(QLatin1Char(','));
    QString premier = ordre.left(virgule < 0 ? ordre.size() : virgule).trimmed();
    const QString reste = virgule < 0 ? QString() : ordre.mid(virgule);
    if (premier.endsWith(QLatin1String(" DESC"), Qt::CaseInsensitive))
        premier = premier.chopped(5) + QStringLiteral(" ASC");
    else if (premier.endsWith(QLatin1String(" ASC"), Qt::CaseInsensitive))
        premier = premier.chopped(4) + QStringLiteral(" DESC");
    else
        premier += QStringLiteral(" DESC");
    return premier + reste;
}

QString TfDetailSuivi::RequeteDetail() const
{
    // A campaign may have a detail table of its own, which needs no filter; otherwise its rows are
    // picked out of Det_Suivis by campaign number. The choice is made again at each opening.
    const QString table = TdmProg::ObtenirNomTableDetStat(NumeroCampagne);
    if (sgbd->VerifierExistenceTable(table))
        return QStringLiteral("select * from %1  order by %2").arg(table, OrdreDetail);
    return QStringLiteral("select * from Det_Suivis where [Indice Suivi] = %1 order by %2")
        .arg(NumeroCampagne)
        .arg(OrdreDetail);
}

bool TfDetailSuivi::OuvrirDetail(int indiceSuivi, bool depuisFile)
{
    NumeroCampagne = indiceSuivi;
    const QString table = TdmProg::ObtenirNomTableDetStat(indiceSuivi);
    const bool existe = sgbd->VerifierExistenceTable(table);
    // A queued campaign without its own table has no detail to show: the caller gets false and the
    // dataset is not reopened.
    if (depuisFile && !existe)
        return false;
    // Done before Rouvrir, so that the query reads the synchronized rows. RequeteDetail then tests
    // again whether the table exists.
    if (existe && !depuisFile)
        dmProg->SynchroniserTableDetStat(indiceSuivi);
    // A queued campaign opens sorted by address; the order chosen for the others is set aside and
    // put back after the opening.
    const QString ordre = OrdreDetail;
    if (depuisFile)
        OrdreDetail = QStringLiteral("Email");
    Rouvrir();
    OrdreDetail = ordre;
    return true;
}

// Runs the current query again. The first call also builds the models and fills the grid; later
// ones keep them and change only the rows, the arrow and the count.
void TfDetailSuivi::Rouvrir()
{
    DataSet& detail = dmProg->tDetSuiviEnvoye;
    // Reopened, the grid loses its columns for a moment: the widths the user gave them stay.
    QHeaderView& entete = *dbgDetailSuivi->horizontalHeader();
    // On the first call the grid has no columns yet, so there is no layout to keep and the restore
    // below is skipped.
    const QByteArray disposition = m_modele ? entete.saveState() : QByteArray();
    detail.Close();
    detail.SetSQL(RequeteDetail());
    detail.SetReadOnly(true);
    detail.Open();
    if (!disposition.isEmpty())
        entete.restoreState(disposition);
    // Has to follow restoreState: a header's saved state includes its sort arrow, which would
    // bring the former one back.
    MontrerSens();
    AfficherNombre();
    // Going on would build the models again and connect AfficherNombre a second time.
    if (m_modele)
        return;
    m_modele = std::make_unique<ModeleTableDonnees>(detail);
    AfficherErreursGrille(*m_modele);
    using C = ColonnesGrille::Colonne;
    // The positions count: column 1 is widened below as the address, and a header click finds its
    // field by position. The third value, true, shows the field as a check box.
    m_colonnes = std::make_unique<ColonnesGrille>(
        *m_modele, QList<C>{{QStringLiteral("Date"), QStringLiteral("Date")},
                            {QStringLiteral("Email"), QStringLiteral("Email")},
                            {QStringLiteral("Status"), QStringLiteral("Status")},
                            {QStringLiteral("Read"), QStringLiteral("Read"), true},
                            {QStringLiteral("ReadDate"), QStringLiteral("Read date")},
                            {QStringLiteral("NbClic"), QStringLiteral("Links visited")},
                            {QStringLiteral("Remove"), QStringLiteral("Remove"), true}});
    m_colonnes->Montrer(*dbgDetailSuivi);
    // Room for a whole address, as the recipient grids give it.
    dbgDetailSuivi->setColumnWidth(1, GrilleDestinataires::LargeurEmail);
    LigneCourante::Suivre(*dbgDetailSuivi, detail);
    connect(&detail, &DataSet::scrolled, this, &TfDetailSuivi::AfficherNombre);
}

void TfDetailSuivi::AfficherNombre()
{
    lbNbAffichDetailStats->setText(QStringLiteral("%1 rec.").arg(dmProg->tDetSuiviEnvoye.RecordCount()));
}

void TfDetailSuivi::AfficherCampagne(int indiceSuivi)
{
    NumeroCampagne = indiceSuivi;
    exec();
    // exec() returns once the dialog is closed, so the grid has its rows for as long as it is on
    // screen.
    dmProg->tDetSuiviEnvoye.Close();
}

void TfDetailSuivi::dbgDetailSuiviTitleClick(int colonne)
{
    // Champ gives null while the dataset is closed; the click is then ignored, as it is for a
    // field without an order.
    const ChampDonnees* champ = m_colonnes ? m_colonnes->Champ(colonne) : nullptr;
    const QString ordre = champ ? OrdrePourChamp(champ->Name()) : QString();
    if (ordre.isEmpty())
        return;
    // The first click on a column takes its usual order, the second reverses it, the third returns
    // to it. Changing column starts from the usual order again: Status clicked twice, then Date,
    // gives "[Date] DESC".
    m_triInverse = colonne == m_colonneTri && !m_triInverse;
    m_colonneTri = colonne;
    OrdreDetail = m_triInverse ? OrdreInverse(ordre) : ordre;
    // The row the user stood on stays current in its new place.
    DataSet& detail = dmProg->tDetSuiviEnvoye;
    // The rows can come from two different tables, so the key is the address's index where the
    // dataset has that field, and the address itself otherwise.
    const QString cle = detail.FindField(QStringLiteral("Indice Email")) ? QStringLiteral("Indice Email")
                                                                         : QStringLiteral("Email");
    // Read before Rouvrir closes the dataset. It stays invalid when no row is current, and then no
    // row is looked for afterwards.
    QVariant valeur;
    if (detail.Active() && !detail.IsEmpty() && dbgDetailSuivi->currentIndex().isValid())
        valeur = detail.FieldByName(cle).Value();
    Rouvrir();
    if (valeur.isValid())
        detail.Locate(cle, valeur);
}

// The header's arrow tells the way of the order's first term.
void TfDetailSuivi::MontrerSens()
{
    QHeaderView& entete = *dbgDetailSuivi->horizontalHeader();
    // No arrow is shown until a column has been chosen for sorting.
    entete.setSortIndicatorShown(m_colonneTri >= 0);
    if (m_colonneTri < 0)
        return;
    // "[Remove] DESC,[Email] " gives "[Remove] DESC", shown as descending; "[Status],[Email]"
    // names no direction and shows as ascending.
    const QString premier = OrdreDetail.section(QLatin1Char(','), 0, 0).trimmed();
    entete.setSortIndicator(m_colonneTri, premier.endsWith(QLatin1String(" DESC"), Qt::CaseInsensitive)
                                              ? Qt::DescendingOrder
                                              : Qt::AscendingOrder);
}

// Searches at each change of the text, so the current row follows the typing. Clearing the box
// leaves the row where it is.
void TfDetailSuivi::edRechercheEmailChange()
{
    const QString texte = edRechercheEmail->text();
    DataSet& detail = dmProg->tDetSuiviEnvoye;
    if (texte.trimmed().isEmpty() || !detail.Active())
        return;
    // The start of an address is enough, in capitals or not, so a row can be found before the
    // whole address is typed.
    OptionsLocate options;
    options.partialKey = true;
    options.caseInsensitive = true;
    detail.Locate(QStringLiteral("Email"), texte, options);
}
