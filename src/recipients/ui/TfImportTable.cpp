/*
 * Runs an import wizard of four pages: connection, table with preview, filter rules, column
 * mapping. Connecting lists the tables; choosing one opens m_source and finds or creates its work
 * description, whose number, m_indiceFormat, keys the mapping and rule rows in the program's
 * database. Those rows are the reference: edits are written there and the grids read back. The
 * preview reads a second opening of the source on another thread. The launch closes m_source and
 * passes the parameters and the number to TfTacheImport. Changing the connection goes through
 * Deconnecter, which closes the source and hides the later pages.
 */
#include "recipients/ui/TfImportTable.h"
#include "shell/ApplicationEmail.h"

#include "core/BoiteMessage.h"
#include "core/VarGlob.h"
#include "database/ChampTable.h"
#include "database/CompteursIdentifiants.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/Requete.h"
#include "database/SGBD.h"
#include "database/TdmProg.h"
#include "database/regles/ReglesDestinataires.h"
#include "recipients/CorrespondanceImport.h"
#include "recipients/FiltreImport.h"
#include "recipients/ModelesImport.h"
#include "recipients/OperationsDestinataires.h"
#include "recipients/SourceTexteDelimite.h"
#include "recipients/TacheImport.h"
#include "recipients/ui/ModeleApercuImport.h"
#include "recipients/ui/TfAjoutFiltre.h"
#include "recipients/ui/TfImportChamp.h"
#include "recipients/ui/TfModelesImport.h"
#include "recipients/ui/TfSauveModeleImport.h"
#include "recipients/ui/TfTacheImport.h"
#include "shell/Dbgridutils.h"
#include "shell/LigneCourante.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSqlRecord>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Rows of a delimited file as its own bytes, decoded only when shown.
void AjouterOctets(SourceTexteDelimite& texte, qsizetype colonnes, ModeleApercuImport::Bloc& bloc, int lignes,
                   const std::atomic_bool& arret)
{
    // The cells stay undecoded, so the block carries the code page that PresentationApercu needs
    // to turn them into text.
    bloc.codage = texte.PageCode();
    // The count is tested before reading: with 100 rows asked and 100 held, SuivantOctets is not
    // called and the next row is left for the next block.
    while (bloc.lignes < lignes && !arret && texte.SuivantOctets()) {
        const qsizetype lus = texte.NombreChampsLus();
        // A row gets exactly `colonnes` cells. For three columns, a line of two fields gets an
        // empty third cell and a line of five loses its last two.
        for (qsizetype c = 0; c < colonnes; ++c)
            bloc.Ajouter(c < lus ? texte.ChampLu(c) : QByteArrayView());
        ++bloc.lignes;
    }
}

// Pages of the preview's rows, made in its reading thread from an opening of the source of its own.
ModeleApercuImport::ProduireBloc ProducteurApercu(const ParametresSourceImport& parametres,
                                                  const QList<RegleFiltre>& regles)
{
    // What lasts from one block to the next: the open source keeps its position, so a call goes on
    // where the previous one stopped.
    struct Etat
    {
        std::unique_ptr<SourceImport> source;
        FiltreImport filtre;
        // The source when it is a file whose rows need no decoding to be kept.
        SourceTexteDelimite* texte = nullptr;
    };
    // Shared because the lambda may be copied, which a unique_ptr inside it would forbid; its
    // copies advance through the same source.
    auto etat = std::make_shared<Etat>();
    return [parametres, regles, etat](ModeleApercuImport::Bloc& bloc, int lignes, QString& erreur,
                                      const std::atomic_bool& arret) {
        try {
            // The source is opened at the first block and not when the producer is made, so both
            // the opening and the reading happen in the thread that calls this.
            if (!etat->source) {
                etat->source = ConnexionsImport::Ouvrir(parametres);
                // Checked on the window's source already: the same columns accept them.
                etat->filtre = FiltreImport(regles, *etat->source);
                // Rules compare decoded values, so the raw path is open only without rules. The
                // cast gives null for a source of another class, which then goes through Suivant.
                if (etat->filtre.Vide())
                    etat->texte = dynamic_cast<SourceTexteDelimite*>(etat->source.get());
            }
            const qsizetype colonnes = etat->source->Colonnes().size();
            if (etat->texte) {
                AjouterOctets(*etat->texte, colonnes, bloc, lignes, arret);
                // True also at the end of the source or after a stop; the block then holds fewer
                // rows than asked.
                return true;
            }
            QStringList valeurs;
            // Rows refused by the rules are read but not counted: filling 100 rows may take
            // thousands of reads, so the stop flag is looked at before each one.
            while (bloc.lignes < lignes && !arret && etat->source->Suivant(valeurs)) {
                if (!etat->filtre.Vide() && !etat->filtre.Accepter(valeurs))
                    continue;
                for (qsizetype c = 0; c < colonnes; ++c)
                    bloc.AjouterValeur(c < valeurs.size() ? QStringView(valeurs.at(c)) : QStringView());
                ++bloc.lignes;
            }
            return true;
        } catch (const ErreurSourceImport& e) {
            // The source's error leaves as text next to false, so this exception does not escape
            // into the reading thread.
            erreur = e.Message();
            return false;
        }
    };
}

// The text of a preview cell, from its bytes as the producer kept them.
ModeleApercuImport::Presenter PresentationApercu(const QList<ColonneSource>& colonnes, bool sourceMySQL)
{
    // The column types are copied, so the function returned does not depend on the source's own
    // column list staying alive.
    QList<TypeColonneSource> types;
    for (const ColonneSource& colonne : colonnes)
        types.append(colonne.type);
    return [types, sourceMySQL](QByteArrayView octets, int codage, int colonne) {
        // CodageValeurs marks cells that already hold text values; another code is the page in
        // which a file's raw bytes are decoded.
        const QString valeur = codage == ModeleApercuImport::CodageValeurs
                                   ? ModeleApercuImport::Valeur(octets)
                                   : SourceTexteDelimite::Decoder(octets, codage);
        return TfImportTable::TexteApercu(valeur, types.value(colonne), sourceMySQL);
    };
}

// The values are the tab indexes, so they must follow the order of the addTab calls in the
// constructor; loops from PageTable to PageChamps cover tabs 1 to 3.
enum Page
{
    PageBase,
    PageTable,
    PageFiltre,
    PageChamps
};

QPushButton* Bouton(QWidget* parent, const char* nom, const QString& texte)
{
    auto* b = new QPushButton(texte, parent);
    b->setObjectName(QLatin1String(nom));
    // In a QDialog an auto-default button can take the Enter key; here keyPressEvent decides what
    // Enter does.
    b->setAutoDefault(false);
    return b;
}

// Maps a source type to the code stored as TypeChamp with a rule. Money is treated as a real
// number, and a type without a case counts as text.
int CodeChampTable(TypeColonneSource type)
{
    switch (type) {
    case TypeColonneSource::Entier:
        return ChampTable::Entier;
    case TypeColonneSource::Reel:
    case TypeColonneSource::Monnaie:
        return ChampTable::Reel;
    case TypeColonneSource::Booleen:
        return ChampTable::Booleen;
    case TypeColonneSource::Date:
        return ChampTable::Date;
    case TypeColonneSource::DateHeure:
        return ChampTable::DateHeure;
    case TypeColonneSource::Memo:
        return ChampTable::Memo;
    default:
        return ChampTable::Texte;
    }
}

void Avertir(const QString& texte)
{
    boiteMessage().avertissement(texte);
}

} // namespace

TfImportTable::TfImportTable(SGBD& sgbd, int typeImport, int indiceMessage, int indiceDossier,
                             QWidget* proprietaire)
    : QDialog(proprietaire), m_sgbd(sgbd), m_typeImport(typeImport), m_indiceMessage(indiceMessage),
      m_indiceDossier(indiceDossier), tabOnglet(new QTabWidget(this))
{
    setObjectName(QStringLiteral("fImportTable"));
    setWindowTitle(Titre(typeImport));
    tabOnglet->setObjectName(QStringLiteral("tabOnglet"));
    tabOnglet->addTab(ConstruireBase(), QStringLiteral("Database"));
    tabOnglet->addTab(ConstruireTable(), QStringLiteral("Table"));
    tabOnglet->addTab(ConstruireFiltre(), QStringLiteral("Filter"));
    tabOnglet->addTab(ConstruireChamps(), QStringLiteral("Fields"));
    for (int i = PageTable; i <= PageChamps; ++i)
        tabOnglet->setTabVisible(i, false);
    auto* colonne = new QVBoxLayout(this);
    colonne->addWidget(tabOnglet);
    resize(760, 520);
    // Connected after the tabs are in place, so building them does not run PageControlChange.
    ConnecterGarde(tabOnglet, &QTabWidget::currentChanged, this, &TfImportTable::PageControlChange);
    // The working rules live only while the wizard shows; templates keep theirs.
    try {
        // IsModele tells working rules from those of saved templates. A database error here is
        // swallowed: the wizard opens all the same.
        m_sgbd.ExecuterRequete(QStringLiteral("delete from Filtres_Import where [IsModele]= ") +
                               m_sgbd.LiteralFaux());
    } catch (const ErreurBaseDeDonnees&) {
    }
}

TfImportTable::~TfImportTable() = default;

bool TfImportTable::s_importsMultiples = false;

// Kinds 2, 3 and 5 have their own title; another kind is taken as a remove list.
QString TfImportTable::Titre(int typeImport)
{
    switch (typeImport) {
    case 2:
        return QStringLiteral("Import recipients from external database");
    case 3:
        return QStringLiteral("Import excluded domains from external database");
    case 5:
        return QStringLiteral("Import bounces from external database");
    default:
        return QStringLiteral("Import remove list from external database");
    }
}

// The message and folder are those current when the wizard opens. The result comes from the count
// of imports and not from exec(): two imports followed by Cancel still give true, so the caller
// knows the data changed.
bool TfImportTable::Lancer(QWidget* parent, int mode)
{
    if (!dmProg || !dmProg->Sgbd())
        return false;
    TfImportTable assistant(*dmProg->Sgbd(), mode, varGlob().IndiceMessage, varGlob().IndiceDossier, parent);
    assistant.exec();
    return assistant.NbImports() > 0;
}

QWidget* TfImportTable::ConstruireBase()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("tabBaseDeDonnee"));
    const auto libelle = [page](const char* nom, const QString& texte) {
        auto* l = new QLabel(texte, page);
        l->setObjectName(QLatin1String(nom));
        return l;
    };
    const auto edit = [page](const char* nom) {
        auto* e = new QLineEdit(page);
        e->setObjectName(QLatin1String(nom));
        return e;
    };
    cbSelectTypeSGBD = new QComboBox(page);
    cbSelectTypeSGBD->setObjectName(QStringLiteral("cbSelectTypeSGBD"));
    cbSelectTypeSGBD->addItems(ConnexionsImport::NomsTypes());
    cbSelectTypeSGBD->setMaxVisibleItems(13);
    cbSelectTypeSGBD->setCurrentIndex(-1);
    cbVersion = new QComboBox(page);
    cbVersion->setObjectName(QStringLiteral("cbVersion"));
    cbVersion->addItems({QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7")});
    cbVersion->setCurrentIndex(-1);
    affVersion = libelle("affVersion", QStringLiteral("Release"));
    panelSGBD = new QWidget(page);
    panelSGBD->setObjectName(QStringLiteral("panelSGBD"));
    edServeur = edit("edServeur");
    cbSecurite = new QComboBox(page);
    cbSecurite->setObjectName(QStringLiteral("cbSecurite"));
    cbSecurite->addItems({QStringLiteral("WINDOWS"), QStringLiteral("SQL SERVER")});
    edNomSGBD = edit("edNomSGBD");
    edNomUtilisateur = edit("edNomUtilisateur");
    edMotDePasse = edit("edMotDePasse");
    edMotDePasse->setEchoMode(QLineEdit::Password);
    edMotDePasse->setStyleSheet(QStringLiteral("lineedit-password-character: 35"));
    edMotDePasse->setMaxLength(ModelesImport::LongueurMaxMotDePasse);
    edSchema = edit("edSchema");
    affServeur = libelle("affServeur", QStringLiteral("Server"));
    affSecurite = libelle("affSecurite", QStringLiteral("Security"));
    affBaseDonnee = libelle("affBaseDonnee", QStringLiteral("Database"));
    affNomUtilisateur = libelle("affNomUtilisateur", QStringLiteral("User name"));
    affMotDePasse = libelle("affMotDePasse", QStringLiteral("Password"));
    affSchema = libelle("affSchema", QStringLiteral("Scheme"));
    bpParcourir = Bouton(page, "bpParcourir", QStringLiteral("Browse..."));
    bpTestConnectionSGBD = Bouton(page, "bpTestConnectionSGBD", QStringLiteral("Test"));
    auto* annuler = Bouton(page, "bpAnnuleImportPH1", QStringLiteral("Cancel"));
    auto* chargerModele = Bouton(page, "bpChargerModele", QStringLiteral("Load template"));
    auto* suivant = Bouton(page, "bpSuivantPH1", QStringLiteral("Next"));

    auto* choix = new QGridLayout;
    choix->addWidget(libelle("affTypeBaseDeDonnee", QStringLiteral("Select DB type")), 0, 0);
    choix->addWidget(cbSelectTypeSGBD, 0, 1);
    choix->addWidget(affVersion, 0, 2);
    choix->addWidget(cbVersion, 0, 3);
    choix->setColumnStretch(1, 1);
    // The kind list lines up with the settings below it.
    constexpr int LargeurLibelles = 140;
    choix->setColumnMinimumWidth(0, LargeurLibelles);
    cbVersion->setMinimumWidth(cbVersion->fontMetrics().horizontalAdvance(QStringLiteral("7")) + 60);
    // One row per setting; a row whose label and field are hidden takes no room.
    auto* grille = new QGridLayout(panelSGBD);
    grille->setContentsMargins(0, 0, 0, 0);
    // The position in this array is the grid row. The database name is third, hence row 2, where
    // the Browse button is placed below; moving the pair means moving the button.
    const std::pair<QLabel*, QWidget*> lignes[] = {
        {affServeur, edServeur},       {affSecurite, cbSecurite},
        {affBaseDonnee, edNomSGBD},    {affNomUtilisateur, edNomUtilisateur},
        {affMotDePasse, edMotDePasse}, {affSchema, edSchema}};
    int rang = 0;
    for (const auto& [texte, champ] : lignes) {
        texte->setParent(panelSGBD);
        champ->setParent(panelSGBD);
        texte->setBuddy(champ);
        grille->addWidget(texte, rang, 0);
        grille->addWidget(champ, rang++, 1);
    }
    bpParcourir->setParent(panelSGBD);
    grille->addWidget(bpParcourir, 2, 2);
    grille->setColumnMinimumWidth(0, LargeurLibelles);
    grille->setColumnStretch(1, 1);
    auto* test = new QHBoxLayout;
    test->addStretch();
    test->addWidget(bpTestConnectionSGBD);
    auto* info = new QGroupBox(QStringLiteral("Info"), page);
    info->setObjectName(QStringLiteral("groupBoxInfo1"));
    (new QVBoxLayout(info))->addWidget(new QLabel(QStringLiteral("Select the database"), info));
    auto* boutons = new QHBoxLayout;
    boutons->addWidget(annuler);
    boutons->addStretch();
    boutons->addWidget(chargerModele);
    boutons->addWidget(suivant);
    auto* colonne = new QVBoxLayout(page);
    colonne->addLayout(choix);
    colonne->addWidget(panelSGBD);
    colonne->addLayout(test);
    colonne->addStretch();
    colonne->addWidget(info);
    colonne->addLayout(boutons);
    // The handlers reach widgets of the other pages through Deconnecter, so nothing may set them
    // off before the constructor has built those pages; that is why the initial values are set
    // above.
    ConnecterGarde(cbSelectTypeSGBD, &QComboBox::currentIndexChanged, this,
                   &TfImportTable::cbSelectTypeSGBDChange);
    ConnecterGarde(cbVersion, &QComboBox::currentIndexChanged, this, &TfImportTable::cbVersionChange);
    ConnecterGarde(cbSecurite, &QComboBox::currentIndexChanged, this, &TfImportTable::cbSecuriteChange);
    ConnecterGarde(edNomSGBD, &QLineEdit::textChanged, this, &TfImportTable::edNomSGBDChange);
    ConnecterGarde(annuler, &QPushButton::clicked, this, &QDialog::reject);
    ConnecterGarde(suivant, &QPushButton::clicked, this, &TfImportTable::bpSuivantPH1Click);
    ConnecterGarde(chargerModele, &QPushButton::clicked, this, &TfImportTable::bpChargerModeleClick);
    ConnecterGarde(bpParcourir, &QPushButton::clicked, this, &TfImportTable::bpOpenDialogClick);
    ConnecterGarde(bpTestConnectionSGBD, &QPushButton::clicked, this,
                   &TfImportTable::bpTestConnectionSGBDClick);
    // No kind chosen yet: nothing to fill in, nothing to test.
    panelSGBD->hide();
    affVersion->hide();
    cbVersion->hide();
    bpTestConnectionSGBD->hide();
    return page;
}

namespace {

// Page 1 for one kind: the database label (null: hidden with its field) and which settings show.
struct DispositionType
{
    int code;
    const char* libelle;
    // Filled by position: DB2's false, true, true, true, false, false, true means no Browse
    // button, user and password, schema, server, no security mode, no release, and a Test button.
    // A flag inserted here shifts the rows below.
    bool parcourir, utilisateur, schema, serveur, securite, version, test;
    // Name filter of the file dialog; empty for the kinds that show no Browse button.
    const char* filtre;
};

// A kind must have a row here to be usable: without one cbSelectTypeSGBDChange hides the settings
// and the Test button. The flags give the first layout, which cbVersionChange and cbSecuriteChange
// then adjust for FileMaker and SQL Server.
constexpr DispositionType Dispositions[] = {
    {SGBD::CodeAccess, "ACCESS file", true, false, false, false, false, false, true,
     "Access (*.mdb *.accdb)"},
    {SGBD::CodeDBase, "DBASE directory", true, false, false, false, false, false, false, "DBase (*.dbf)"},
    {SGBD::CodeDB2, "IBM DB2 database", false, true, true, true, false, false, true, ""},
    {SGBD::CodeExcel, "EXCEL file", true, false, false, false, false, false, false, "Excel (*.xls *.xlsx)"},
    {SGBD::CodeFileMaker, "File path", true, true, false, false, false, true, true, "FileMaker (*.fp?)"},
    {SGBD::CodeMySQL, "MySQL database", false, true, false, true, false, false, true, ""},
    {SGBD::CodeOracle, "ORACLE database", false, true, true, false, false, false, true, ""},
    {SGBD::CodeOutlook, nullptr, false, false, false, false, false, false, true, ""},
    {SGBD::CodeOutlookExpress, nullptr, false, false, false, false, false, false, false, ""},
    {SGBD::CodeParadox, "PARADOX directory", true, false, false, false, false, false, false,
     "Paradox (*.db)"},
    {SGBD::CodeSQLServer, "SQL SERVER database", false, true, false, true, true, false, true, ""},
    {SGBD::CodeTexte, "File path", true, false, false, false, false, false, false,
     "Text file (*.asc *.csv *.tab *.txt)"},
    // No data link dialog here: the database field takes the ODBC connection string.
    {SGBD::CodeAutre, "Database", false, false, false, false, false, false, true, ""},
};

const DispositionType* DispositionDe(int code)
{
    for (const DispositionType& d : Dispositions)
        if (d.code == code)
            return &d;
    return nullptr;
}

} // namespace

void TfImportTable::AfficherUtilisateur(bool visible)
{
    for (QWidget* w :
         std::initializer_list<QWidget*>{affNomUtilisateur, edNomUtilisateur, affMotDePasse, edMotDePasse})
        w->setVisible(visible);
}

void TfImportTable::cbSelectTypeSGBDChange()
{
    const int code = ConnexionsImport::CodeType(cbSelectTypeSGBD->currentText());
    const DispositionType* d = DispositionDe(code);
    panelSGBD->setVisible(d != nullptr);
    // Done before the fields are cleared: clearing edNomSGBD raises edNomSGBDChange, which then
    // finds nothing left to disconnect. It also runs for a kind without a row, so tables of the
    // previous one do not linger.
    Deconnecter();
    if (!d) {
        bpTestConnectionSGBD->hide();
        return;
    }
    // Settings typed for another kind never reach this one.
    for (QLineEdit* e : {edNomUtilisateur, edMotDePasse, edNomSGBD, edSchema, edServeur})
        e->clear();
    // A null label means that the kind has no database field, so both are hidden; Outlook is such
    // a case.
    affBaseDonnee->setVisible(d->libelle != nullptr);
    edNomSGBD->setVisible(d->libelle != nullptr);
    affBaseDonnee->setText(d->libelle ? QLatin1String(d->libelle) : QString());
    bpParcourir->setVisible(d->parcourir);
    m_filtreParcourir = QLatin1String(d->filtre);
    AfficherUtilisateur(d->utilisateur);
    affSchema->setVisible(d->schema);
    edSchema->setVisible(d->schema);
    affServeur->setVisible(d->serveur);
    edServeur->setVisible(d->serveur);
    affSecurite->setVisible(d->securite);
    cbSecurite->setVisible(d->securite);
    affVersion->setVisible(d->version);
    cbVersion->setVisible(d->version);
    bpTestConnectionSGBD->setVisible(d->test);
    // Zero stands for a kind without releases. For FileMaker cbVersionChange sets 5 or 7 at once:
    // with no release chosen yet the text is empty and gives 7.
    m_versionFileMaker = 0;
    if (code == SGBD::CodeFileMaker)
        cbVersionChange();
    if (code == SGBD::CodeSQLServer) {
        cbSecurite->setCurrentIndex(0);
        // Index 0 may already be current, and then no signal comes; the direct call hides the user
        // fields for the WINDOWS mode in either case.
        cbSecuriteChange();
    }
}

// Releases 5 and 6 hide the path and the user fields and are both recorded as 5; 7 or an empty
// choice shows them and is recorded as 7. The first test matters because the box keeps its value
// while another kind is selected.
void TfImportTable::cbVersionChange()
{
    if (ConnexionsImport::CodeType(cbSelectTypeSGBD->currentText()) != SGBD::CodeFileMaker)
        return;
    const bool serveur =
        cbVersion->currentText() == QLatin1String("5") || cbVersion->currentText() == QLatin1String("6");
    affBaseDonnee->setVisible(!serveur);
    edNomSGBD->setVisible(!serveur);
    bpParcourir->setVisible(!serveur);
    AfficherUtilisateur(!serveur);
    affBaseDonnee->setText(serveur ? QString() : QStringLiteral("File path"));
    m_versionFileMaker = serveur ? 5 : 7;
}

void TfImportTable::cbSecuriteChange()
{
    // Name and password are shown for the SQL SERVER mode alone; the kind is checked so that this
    // box cannot alter the layout of another kind.
    if (ConnexionsImport::CodeType(cbSelectTypeSGBD->currentText()) == SGBD::CodeSQLServer)
        AfficherUtilisateur(cbSecurite->currentText() == QLatin1String("SQL SERVER"));
}

// Typing another name makes the listed tables outdated, so the connection is dropped. Without a
// source or a table there is nothing to undo, and the pages are left alone.
void TfImportTable::edNomSGBDChange()
{
    if (m_source || cbListeTables->count() > 0)
        Deconnecter();
}

void TfImportTable::bpOpenDialogClick()
{
    QFileDialog dialogue(this, QStringLiteral("Select database"), QFileInfo(edNomSGBD->text()).path(),
                         m_filtreParcourir);
    dialogue.setObjectName(QStringLiteral("dialogSelect"));
    dialogue.setFileMode(QFileDialog::ExistingFile);
    dialogue.setOption(QFileDialog::DontUseNativeDialog);
    if (dialogue.exec() != QDialog::Accepted || dialogue.selectedFiles().isEmpty())
        return;
    // The kind is passed along because the field does not hold the same thing for each: a
    // directory for dBASE or Paradox, a file for Excel, though the user picks a file in the three
    // cases.
    edNomSGBD->setText(ConnexionsImport::CheminParcouru(
        ConnexionsImport::CodeType(cbSelectTypeSGBD->currentText()), dialogue.selectedFiles().constFirst()));
}

// Only MySQL is stopped for an empty name; a name of spaces counts as empty. The focus is set
// before the message, so the user comes back to the field.
bool TfImportTable::VerifierNomBase()
{
    if (ConnexionsImport::CodeType(cbSelectTypeSGBD->currentText()) != SGBD::CodeMySQL ||
        !edNomSGBD->text().trimmed().isEmpty())
        return true;
    edNomSGBD->setFocus();
    boiteMessage().erreur(QStringLiteral("Field empty"));
    return false;
}

// Lists the tables with the current settings. In test mode it stops there; otherwise it fills the
// table box, opens the table page and loads the first table. False means the connection failed or,
// outside a test, that there is no table, and the user has then been told.
bool TfImportTable::ConnecterSource(bool test)
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // Restores the cursor on each way out of the function, including the early returns.
    const auto curseur = qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });
    // Earlier results go first, even for a test: after one, the later pages are hidden and the
    // table box is empty, so Parametres() carries no table name.
    Deconnecter();
    QStringList tables;
    try {
        tables = ConnexionsImport::ListerTables(Parametres());
    } catch (const ErreurSourceImport& e) {
        boiteMessage().information(QStringLiteral("Database connection failed.") + QStringLiteral("\n\n") +
                                   e.Message());
        return false;
    }
    if (test)
        return true;
    if (tables.isEmpty()) {
        boiteMessage().avertissement(QStringLiteral("The database does not contain any table"));
        return false;
    }
    {
        // Filling the box would raise cbListeTablesChange for its first entry; signals are blocked
        // so that the single call below loads it.
        const QSignalBlocker bloqueur(cbListeTables);
        cbListeTables->addItems(tables);
        cbListeTables->setCurrentIndex(0);
    }
    Aller(PageTable);
    cbListeTablesChange();
    return true;
}

void TfImportTable::bpTestConnectionSGBDClick()
{
    if (VerifierNomBase() && ConnecterSource(true))
        boiteMessage().information(QStringLiteral("Database connexion is valid"));
}

QWidget* TfImportTable::ConstruireTable()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("tabTable"));
    cbListeTables = new QComboBox(page);
    cbListeTables->setObjectName(QStringLiteral("cbListeTables"));
    dbgTableImportee = new QTableView(page);
    dbgTableImportee->setObjectName(QStringLiteral("dbgTableImportee"));
    dbgTableImportee->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgTableImportee->setWordWrap(false);
    // Rows are told as they come: their number, not their height, decides the scroll bar.
    dbgTableImportee->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The signal also comes when AjusterColonnesApercu sizes the columns; the flag tells the two
    // apart, so that only a change from outside it stops the automatic widths.
    connect(dbgTableImportee->horizontalHeader(), &QHeaderView::sectionResized, this, [this] {
        if (!m_ajustementApercu)
            m_colonnesApercuDeLUtilisateur = true;
    });
    // Other rows in view: the columns widen for them.
    connect(dbgTableImportee->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &TfImportTable::AjusterColonnesApercu);
    affNbLignesApercu = new QLabel(page);
    affNbLignesApercu->setObjectName(QStringLiteral("affNbLignesApercu"));
    auto* precedent = Bouton(page, "bpPrecedentPH2", QStringLiteral("Previous"));
    auto* suivant = Bouton(page, "bpSuivantPH2", QStringLiteral("Next"));
    auto* forme = new QFormLayout;
    forme->addRow(QStringLiteral("Select table"), cbListeTables);
    auto* boutons = new QHBoxLayout;
    boutons->addWidget(precedent);
    boutons->addStretch();
    boutons->addWidget(suivant);
    auto* colonne = new QVBoxLayout(page);
    colonne->addLayout(forme);
    colonne->addWidget(dbgTableImportee);
    colonne->addWidget(affNbLignesApercu);
    colonne->addWidget(new QLabel(QStringLiteral("Select table to import"), page));
    colonne->addLayout(boutons);
    ConnecterGarde(cbListeTables, &QComboBox::currentIndexChanged, this, &TfImportTable::cbListeTablesChange);
    ConnecterGarde(precedent, &QPushButton::clicked, this, [this] {
        if (tabOnglet->currentIndex() == PageTable)
            Aller(PageBase);
    });
    ConnecterGarde(suivant, &QPushButton::clicked, this, &TfImportTable::bpSuivantPH2Click);
    return page;
}

QWidget* TfImportTable::ConstruireFiltre()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("tabFiltrage"));
    // Later code reads these columns by number: 0 field, 1 operator, 2 value, which together
    // identify a rule in the database.
    dbgFiltrageImport = new QTableWidget(0, 3, page);
    dbgFiltrageImport->setObjectName(QStringLiteral("dbgFiltrageImport"));
    dbgFiltrageImport->setHorizontalHeaderLabels(
        {QStringLiteral("Field"), QStringLiteral("Operator"), QStringLiteral("Value")});
    dbgFiltrageImport->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgFiltrageImport->setSelectionBehavior(QAbstractItemView::SelectRows);
    auto* ajouter = Bouton(page, "bpAjoutRegleFiltrage", QStringLiteral("Add"));
    ajouter->setToolTip(QStringLiteral("Add filter"));
    auto* modifier = Bouton(page, "bpModifierFiltrage", QStringLiteral("Change"));
    modifier->setToolTip(QStringLiteral("Change filter"));
    auto* supprimer = Bouton(page, "bpSupprimeRegleFiltrage", QStringLiteral("Delete"));
    supprimer->setToolTip(QStringLiteral("Delete filter"));
    auto* precedent = Bouton(page, "bpPrecedPH3", QStringLiteral("Previous"));
    auto* suivant = Bouton(page, "bpSuivantPH3", QStringLiteral("Next"));
    auto* regle = new QHBoxLayout;
    regle->addWidget(ajouter);
    regle->addWidget(modifier);
    regle->addWidget(supprimer);
    regle->addStretch();
    auto* boutons = new QHBoxLayout;
    boutons->addWidget(precedent);
    boutons->addStretch();
    boutons->addWidget(suivant);
    auto* colonne = new QVBoxLayout(page);
    auto* titre = new QLabel(QStringLiteral("Import filter rules"), page);
    titre->setObjectName(QStringLiteral("affRegleFiltrageDeLImport"));
    colonne->addWidget(titre);
    colonne->addWidget(dbgFiltrageImport);
    colonne->addLayout(regle);
    colonne->addLayout(boutons);
    ConnecterGarde(ajouter, &QPushButton::clicked, this, &TfImportTable::bpAjoutRegleFiltrageClick);
    ConnecterGarde(modifier, &QPushButton::clicked, this, &TfImportTable::bpModifierFiltrageClick);
    ConnecterGarde(dbgFiltrageImport, &QTableWidget::cellDoubleClicked, this,
                   &TfImportTable::bpModifierFiltrageClick);
    ConnecterGarde(supprimer, &QPushButton::clicked, this, &TfImportTable::bpSupprimeRegleFiltrageClick);
    ConnecterGarde(precedent, &QPushButton::clicked, this, [this] {
        if (tabOnglet->currentIndex() == PageFiltre)
            Aller(PageTable);
    });
    ConnecterGarde(suivant, &QPushButton::clicked, this, &TfImportTable::bpSuivantPH3Click);
    return page;
}

QWidget* TfImportTable::ConstruireChamps()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("tabChamps"));
    lbListChampAImporter = new QListWidget(page);
    lbListChampAImporter->setObjectName(QStringLiteral("lbListChampAImporter"));
    // With sorting on, a column given back to the list returns to its alphabetical place rather
    // than to the end.
    lbListChampAImporter->setSortingEnabled(true);
    dbgFormatImports = new QTableWidget(0, 2, page);
    dbgFormatImports->setObjectName(QStringLiteral("dbgFormatImports"));
    dbgFormatImports->setHorizontalHeaderLabels(
        {QStringLiteral("Field name source"), QStringLiteral("New field name")});
    dbgFormatImports->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgFormatImports->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgFormatImports->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    dbgFormatImports->horizontalHeader()->setMinimumSectionSize(
        dbgFormatImports->fontMetrics().horizontalAdvance(QStringLiteral("Field name source")) + 24);
    auto* supp = Bouton(page, "bpSupp", QStringLiteral("Remove"));
    cbEffaceDernierImport = new QCheckBox(QStringLiteral("Delete previous import"), page);
    cbEffaceDernierImport->setObjectName(QStringLiteral("cbEffaceDernierImport"));
    cbImportsMultiples = new QCheckBox(QStringLiteral("Numerous imports"), page);
    cbImportsMultiples->setObjectName(QStringLiteral("cbImportsMultiples"));
    // The choice outlives the window, as the wizard made once per run kept it.
    cbImportsMultiples->setChecked(s_importsMultiples);
    ConnecterGarde(cbImportsMultiples, &QCheckBox::toggled, this,
                   [](bool coche) { s_importsMultiples = coche; });
    auto* annuler = Bouton(page, "bpAnnuleImportPH4", QStringLiteral("Cancel"));
    auto* precedent = Bouton(page, "bpPrecedPH4", QStringLiteral("Previous"));
    auto* lancer = Bouton(page, "bpLancerImportPH4", QStringLiteral("Import"));
    auto* sauverModele = Bouton(page, "bpSauveModele", QStringLiteral("Save template"));
    auto* gauche = new QVBoxLayout;
    gauche->addWidget(new QLabel(QStringLiteral("Field list to assign"), page));
    gauche->addWidget(lbListChampAImporter);
    gauche->addWidget(new QLabel(QStringLiteral("Select field to import"), page));
    auto* droite = new QVBoxLayout;
    droite->addWidget(new QLabel(QStringLiteral("Cross table"), page));
    droite->addWidget(dbgFormatImports);
    droite->addWidget(supp);
    auto* listes = new QHBoxLayout;
    listes->addLayout(gauche);
    listes->addLayout(droite);
    auto* boutons = new QHBoxLayout;
    boutons->addWidget(annuler);
    boutons->addWidget(sauverModele);
    boutons->addWidget(precedent);
    boutons->addStretch();
    boutons->addWidget(cbEffaceDernierImport);
    boutons->addWidget(cbImportsMultiples);
    boutons->addWidget(lancer);
    auto* colonne = new QVBoxLayout(page);
    colonne->addLayout(listes);
    colonne->addLayout(boutons);
    connect(lbListChampAImporter, &QListWidget::itemClicked, this, &TfImportTable::lbListChampAImporterClick);
    ConnecterGarde(supp, &QPushButton::clicked, this, &TfImportTable::bpSuppClick);
    ConnecterGarde(annuler, &QPushButton::clicked, this, &QDialog::reject);
    ConnecterGarde(precedent, &QPushButton::clicked, this, [this] {
        if (tabOnglet->currentIndex() == PageChamps)
            Aller(PageFiltre);
    });
    ConnecterGarde(lancer, &QPushButton::clicked, this, &TfImportTable::bpLancerImportPH4Click);
    ConnecterGarde(sauverModele, &QPushButton::clicked, this, &TfImportTable::bpSauveModeleClick);
    return page;
}

// Goes to a page on the program's account. The flag makes PageControlChange let the move through
// without running a step, and since that handler returns before recording the page,
// m_pagePrecedente is set here.
void TfImportTable::Aller(int page)
{
    m_changementInterne = true;
    tabOnglet->setTabVisible(page, true);
    tabOnglet->setCurrentIndex(page);
    m_pagePrecedente = page;
    m_changementInterne = false;
}

void TfImportTable::PageControlChange(int index)
{
    // Done for the program's moves as well, because AjusterColonnesApercu skips a hidden grid and
    // this is the moment it shows.
    if (index == PageTable)
        AjusterColonnesApercu();
    if (m_changementInterne)
        return;
    const int avant = std::exchange(m_pagePrecedente, index);
    if (index <= avant)
        return;
    // A tab further on runs the step that leads there.
    m_changementInterne = true;
    // The move is undone before the step runs, so a refusal leaves the user where he was. Clicking
    // the second tab from the first, for example, returns to index 0, then bpSuivantPH1Click
    // reconnects and goes to index 1 if that works.
    tabOnglet->setCurrentIndex(avant);
    m_pagePrecedente = avant;
    m_changementInterne = false;
    if (index == PageTable)
        bpSuivantPH1Click();
    else if (index == PageFiltre)
        bpSuivantPH2Click();
    else if (index == PageChamps)
        bpSuivantPH3Click();
}

void TfImportTable::keyPressEvent(QKeyEvent* evenement)
{
    // Enter starts the import on the last page and is swallowed on the others, so that QDialog
    // does not turn it into a button press.
    if (evenement->key() == Qt::Key_Return || evenement->key() == Qt::Key_Enter) {
        if (tabOnglet->currentIndex() == PageChamps)
            bpLancerImportPH4Click();
        return;
    }
    QDialog::keyPressEvent(evenement);
}

// A copy of the settings as they stand. The table name is empty until the list is filled, and
// m_versionFileMaker is 0 outside FileMaker. Being a plain value, it can go to the preview's
// thread, which must not touch the widgets.
ParametresSourceImport TfImportTable::Parametres() const
{
    ParametresSourceImport p;
    p.codeTypeBase = ConnexionsImport::CodeType(cbSelectTypeSGBD->currentText());
    p.versionFileMaker = m_versionFileMaker;
    p.base = edNomSGBD->text();
    p.serveur = edServeur->text();
    p.utilisateur = edNomUtilisateur->text();
    p.motDePasse = edMotDePasse->text();
    p.securite = cbSecurite->currentText();
    p.schema = edSchema->text();
    p.table = cbListeTables->currentText();
    return p;
}

void TfImportTable::Deconnecter()
{
    // Back to the state before any connection.
    FermerSource();
    m_erreurSource.clear();
    m_changementInterne = true;
    {
        const QSignalBlocker bloqueur(cbListeTables);
        cbListeTables->clear();
    }
    for (int i = PageTable; i <= PageChamps; ++i)
        tabOnglet->setTabVisible(i, false);
    // Index 0 is set after the later tabs are hidden, whichever of them Qt made current meanwhile;
    // m_changementInterne keeps these moves from running steps.
    tabOnglet->setCurrentIndex(PageBase);
    m_pagePrecedente = PageBase;
    m_changementInterne = false;
}

void TfImportTable::bpSuivantPH1Click()
{
    if (VerifierNomBase() && ConnecterSource(false))
        Aller(PageTable);
}

void TfImportTable::FermerSource()
{
    FermerApercu();
    m_source.reset();
}

void TfImportTable::FermerApercu()
{
    // The grid lets go of the model before reset() destroys it.
    ChangerModeleGrille(*dbgTableImportee, nullptr);
    m_apercu.reset();
    affNbLignesApercu->clear();
}

void TfImportTable::ApercuLu(bool complet, const QString& erreur)
{
    if (!m_apercu)
        return;
    const int lignes = m_apercu->rowCount();
    affNbLignesApercu->setText(complet ? QStringLiteral("%1 rows").arg(lignes)
                                       : QStringLiteral("%1 rows read...").arg(lignes));
    // A page adds its rows below those in view: once they fill the grid, no page changes a width.
    if (!m_vueApercuPleine)
        AjusterColonnesApercu();
    if (!erreur.isEmpty())
        Avertir(erreur);
}

void TfImportTable::AjusterColonnesApercu()
{
    // The columns follow the rows in view (wider only) until the user sizes one himself: the rows
    // of a large file are never all measured. A hidden grid waits to be shown.
    if (m_colonnesApercuDeLUtilisateur || !m_apercu || m_apercu->rowCount() == 0 ||
        !dbgTableImportee->isVisible())
        return;
    m_ajustementApercu = true;
    // m_colonnesApercuAjustees is false for the first measure of a preview and true for the next
    // ones, which may then only widen.
    AjusterColonnesAuContenu(*dbgTableImportee, 60, m_colonnesApercuAjustees, LignesMesurees::Vue);
    m_ajustementApercu = false;
    m_colonnesApercuAjustees = true;
    // A row found at the last visible pixel means the grid is full. In a view 300 pixels high with
    // rows of 30, ten rows cover pixel 299; with eight, rowAt gives -1 and the next page is
    // measured again.
    m_vueApercuPleine = dbgTableImportee->rowAt(dbgTableImportee->viewport()->height() - 1) >= 0;
}

// Loads the selected table in an order that matters: the source first, then the list of its
// columns, then the work description, then the mapping, which takes assigned columns out of that
// list, and last the rules, whose preview looks at the mapping.
void TfImportTable::cbListeTablesChange()
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    FermerSource();
    m_erreurSource.clear();
    lbListChampAImporter->clear();
    QStringList colonnes;
    if (!cbListeTables->currentText().trimmed().isEmpty()) {
        try {
            m_source = ConnexionsImport::Ouvrir(Parametres());
            colonnes = m_source->NomsColonnes();
        } catch (const ErreurSourceImport& e) {
            // A table that cannot be opened leaves the preview empty; the launch says why.
            m_source.reset();
            // Kept for bpLancerImportPH4Click, which shows it instead of saying that no table is
            // selected.
            m_erreurSource = e.Message();
        }
        for (const QString& c : colonnes)
            lbListChampAImporter->addItem(c.trimmed());
        try {
            TrouverDescription(colonnes);
        } catch (const ErreurBaseDeDonnees& e) {
            Avertir(e.Message());
        }
    } else {
        // -1 means no work description; the handlers that write rules or mappings test for it
        // first.
        m_indiceFormat = -1;
    }
    RelireCorrespondances();
    AppliquerFiltresImport();
    QGuiApplication::restoreOverrideCursor();
}

// Finds the work description for this database, table, message and kind, or creates it, so a later
// run on the same table gets its mapping back. It then stores the current connection settings in
// it and drops mappings whose source column is gone.
void TfImportTable::TrouverDescription(const QStringList& colonnes)
{
    const QString chemin = ConnexionsImport::NomBase(edNomSGBD->text());
    const QString table = cbListeTables->currentText();
    m_indiceFormat = ModelesImport::TrouverTravail(m_sgbd, chemin, table, m_indiceMessage, m_typeImport);
    if (m_indiceFormat < 0) {
        // The program's own counters are preferred when they exist, so numbers are drawn from one
        // place; the local object serves when there is no dmProg.
        CompteursIdentifiants compteursPropres(m_sgbd);
        CompteursIdentifiants& compteurs = dmProg ? dmProg->Compteurs() : compteursPropres;
        m_indiceFormat =
            ModelesImport::CreerTravail(m_sgbd, compteurs, chemin, table, m_indiceMessage, m_typeImport);
    }
    // The password is kept scrambled, as the settings files keep theirs, for templates to replay.
    m_sgbd.ExecuterRequeteFormat(
        "update Ent_Formats_Imports set [Type De Base] = %s, [Version] = %s, [Serveur] = %s, [Nom "
        "Utilisateur] = "
        "%s, [Mot De Passe] = %s, [Securite] = %s, [Schema] = %s where [Indice Import] = %d",
        m_sgbd.FormaterTexteSQL(cbSelectTypeSGBD->currentText()),
        m_sgbd.FormaterTexteSQL(cbVersion->currentText()),
        m_sgbd.FormaterTexteSQL(edServeur->text().left(100)),
        m_sgbd.FormaterTexteSQL(edNomUtilisateur->text().left(100)),
        m_sgbd.FormaterTexteSQL(ModelesImport::MotDePasseStocke(edMotDePasse->text())),
        m_sgbd.FormaterTexteSQL(cbSecurite->currentText()),
        m_sgbd.FormaterTexteSQL(edSchema->text().left(100)), m_indiceFormat);
    // A mapping survives for the columns the source still has.
    RequeteLiberee r(m_sgbd.OuvrirRequeteFormat(
        "select [Nom Champ Import] from Det_Formats_Imports where [Indice Import] = %d", m_indiceFormat));
    QStringList perimes;
    for (; !r->Eof(); r->Suivant()) {
        const QString source = r->Texte(QStringLiteral("Nom Champ Import"));
        // Case is ignored, so a mapping for NOM survives a column now called Nom. The name is kept
        // as stored, untrimmed, since the delete looks for it in that form.
        if (!colonnes.contains(source.trimmed(), Qt::CaseInsensitive))
            perimes << source;
    }
    // The query is closed before the deletes, which change the table it reads; this is why the
    // names were gathered first.
    r.reset();
    for (const QString& source : perimes)
        m_sgbd.ExecuterRequeteFormat(
            "delete from Det_Formats_Imports where [Indice Import] = %d and [Nom Champ Import] = %s",
            m_indiceFormat, m_sgbd.FormaterTexteSQL(source));
}

void TfImportTable::RelireCorrespondances()
{
    LigneCourante::Remplir(*dbgFormatImports, [this] { LireCorrespondances(); });
}

// Expects lbListChampAImporter to hold the source's columns already: it rebuilds the grid from the
// database and removes from the list those that have a target.
void TfImportTable::LireCorrespondances()
{
    dbgFormatImports->setRowCount(0);
    if (m_indiceFormat < 0)
        return;
    RequeteLiberee r(m_sgbd.OuvrirRequeteFormat("select [Nom Champ Import],[Nom Champ Destinataire] from "
                                                "Det_Formats_Imports where [Indice Import] = %d",
                                                m_indiceFormat));
    for (; !r->Eof(); r->Suivant()) {
        const QString source = r->Texte(QStringLiteral("Nom Champ Import"));
        const int ligne = dbgFormatImports->rowCount();
        dbgFormatImports->insertRow(ligne);
        dbgFormatImports->setItem(ligne, 0, new QTableWidgetItem(source));
        dbgFormatImports->setItem(ligne, 1,
                                  new QTableWidgetItem(r->Texte(QStringLiteral("Nom Champ Destinataire"))));
        // Qt::MatchFixedString compares whole strings without regard to case. Deleting a
        // QListWidgetItem also takes it out of its list.
        for (QListWidgetItem* item : lbListChampAImporter->findItems(source.trimmed(), Qt::MatchFixedString))
            delete item;
    }
}

void TfImportTable::RelireRegles()
{
    LigneCourante::Remplir(*dbgFiltrageImport, [this] { LireRegles(); });
}

void TfImportTable::LireRegles()
{
    dbgFiltrageImport->setRowCount(0);
    if (m_indiceFormat < 0)
        return;
    RequeteLiberee r(m_sgbd.OuvrirRequeteFormat(
        "select Champ, Operateur, Valeur from Filtres_Import where [Indice Import] = %d", m_indiceFormat));
    for (; !r->Eof(); r->Suivant()) {
        const int ligne = dbgFiltrageImport->rowCount();
        dbgFiltrageImport->insertRow(ligne);
        int c = 0;
        for (const char* nom : {"Champ", "Operateur", "Valeur"})
            dbgFiltrageImport->setItem(ligne, c++, new QTableWidgetItem(r->Texte(QLatin1String(nom))));
    }
}

// Rebuilds the preview after a change of table or rules. The rules come from the grid just reread,
// so what is shown matches what the database holds.
void TfImportTable::AppliquerFiltresImport()
{
    RelireRegles();
    FermerApercu();
    if (!m_source)
        return;
    QList<RegleFiltre> regles;
    for (int i = 0; i < dbgFiltrageImport->rowCount(); ++i) {
        // The type is looked up in the source as it is now; a rule on a column the source does not
        // have gets 0.
        const ColonneSource* c = ColonneSourceNommee(dbgFiltrageImport->item(i, 0)->text());
        regles.append({dbgFiltrageImport->item(i, 0)->text(), dbgFiltrageImport->item(i, 1)->text(),
                       dbgFiltrageImport->item(i, 2)->text(), c ? CodeChampTable(c->type) : 0});
    }
    QStringList affectees;
    for (int i = 0; i < dbgFormatImports->rowCount(); ++i)
        affectees << dbgFormatImports->item(i, 0)->text();
    regles = FiltreImport::AvecConditionOutlook(regles, Parametres().codeTypeBase, m_source->NomsColonnes(),
                                                affectees);
    FiltreImport filtre;
    try {
        // Built on the window's source to find out whether the rules can be used. If they cannot,
        // the assignment does not take place, filtre stays empty and the preview below gets no
        // rules.
        filtre = FiltreImport(regles, *m_source);
    } catch (const ErreurSourceImport&) {
        boiteMessage().information(QStringLiteral("Filter not allow"));
    }
    // The preview: every row the rules keep, read on a thread of its own from a second opening of
    // the source (one source serves one thread).
    const bool mysql = Parametres().codeTypeBase == SGBD::CodeMySQL;
    m_apercu = std::make_unique<ModeleApercuImport>(
        m_source->NomsColonnes(),
        ProducteurApercu(Parametres(), filtre.Vide() ? QList<RegleFiltre>{} : regles),
        PresentationApercu(m_source->Colonnes(), mysql));
    // A new preview starts afresh: its widths are measured anew, even if the user had sized the
    // columns of the previous one.
    m_colonnesApercuAjustees = false;
    m_colonnesApercuDeLUtilisateur = false;
    m_vueApercuPleine = false;
    ChangerModeleGrille(*dbgTableImportee, m_apercu.get());
    ConnecterGarde(m_apercu.get(), &ModeleApercuImport::lignesLues, this, &TfImportTable::ApercuLu);
    affNbLignesApercu->setText(QStringLiteral("0 rows read..."));
}

// A source that failed to open passes this step, as m_source is then null; its reason is given at
// the launch. The first test ignores a call made from another page.
void TfImportTable::bpSuivantPH2Click()
{
    if (tabOnglet->currentIndex() != PageTable)
        return;
    if (cbListeTables->currentText().trimmed().isEmpty()) {
        Avertir(QStringLiteral("No table selected"));
        return;
    }
    // Nothing to map nor import: said here, not as a missing Email at the launch.
    if (m_source && m_source->NomsColonnes().isEmpty()) {
        const bool feuille = Parametres().codeTypeBase == SGBD::CodeExcel;
        Avertir(QStringLiteral("The %1 \"%2\" is empty: it has no column to import.")
                    .arg(feuille ? QStringLiteral("sheet") : QStringLiteral("table"),
                         cbListeTables->currentText()));
        return;
    }
    Aller(PageFiltre);
}

void TfImportTable::bpSuivantPH3Click()
{
    Aller(PageChamps);
}

void TfImportTable::bpAjoutRegleFiltrageClick()
{
    TfAjoutFiltre dialogue(this);
    // No dataset and not a message's own rules, so the dialog gets the source's columns as its
    // field list and just collects the three values.
    if (!dialogue.SaisirRegle(m_source ? m_source->NomsColonnes() : QStringList(), nullptr, false, false))
        return;
    const ColonneSource* c = ColonneSourceNommee(dialogue.cbChamp->currentText());
    if (!c || dialogue.cbOperateur->currentIndex() < 0 || dialogue.edValeur->text().isEmpty() ||
        m_indiceFormat < 0) {
        boiteMessage().information(QStringLiteral("Unable to create rule, incomplete field"));
        return;
    }
    try {
        // The name written is the source's own, not the text of the box. False in IsModele marks a
        // working rule, which the constructor's delete clears when the next wizard opens.
        m_sgbd.ExecuterRequeteFormat("INSERT INTO Filtres_Import ( [Indice Import], Champ, Operateur, "
                                     "Valeur, TypeChamp, IsModele) VALUES "
                                     "(%d,%s,%s,%s,%d,%s)",
                                     m_indiceFormat, m_sgbd.FormaterTexteSQL(c->nom),
                                     m_sgbd.FormaterTexteSQL(dialogue.cbOperateur->currentText()),
                                     m_sgbd.FormaterTexteSQL(dialogue.edValeur->text()),
                                     CodeChampTable(c->type), m_sgbd.LiteralFaux());
    } catch (const ErreurBaseDeDonnees&) {
        // The same rule twice: the key keeps one.
    }
    AppliquerFiltresImport();
}

// Changes the selected rule. Its old field, operator and value are read first, since the three
// together find its row in the update; the dialog's answers must pass the checks below before
// anything is written.
void TfImportTable::bpModifierFiltrageClick()
{
    const int ligne = dbgFiltrageImport->currentRow();
    if (ligne < 0 || m_indiceFormat < 0 || !m_source)
        return;
    const QString avant[] = {dbgFiltrageImport->item(ligne, 0)->text(),
                             dbgFiltrageImport->item(ligne, 1)->text(),
                             dbgFiltrageImport->item(ligne, 2)->text()};
    TfAjoutFiltre dialogue(this);
    if (!dialogue.SaisirRegle(m_source->NomsColonnes(), avant[0], avant[1], avant[2]))
        return;
    if (dialogue.cbChamp->currentIndex() < 0 || dialogue.cbOperateur->currentIndex() < 0 ||
        dialogue.edValeur->text().isEmpty()) {
        boiteMessage().information(QStringLiteral("Unable tot modify, incomplete field"));
        return;
    }
    // The checks a rule meets before it is written; a refusal leaves it as it was.
    const ColonneSource* c = ColonneSourceNommee(dialogue.cbChamp->currentText());
    const QString operateur = dialogue.cbOperateur->currentText();
    const QString valeur = dialogue.edValeur->text();
    if (!c)
        return Avertir(QStringLiteral("Unknown field name"));
    if (!ReglesDestinataires::OperateursFiltre.contains(operateur))
        return Avertir(QStringLiteral("Unknow operator"));
    if (valeur.trimmed().isEmpty())
        return Avertir(QStringLiteral("Empty value"));
    try {
        m_sgbd.ExecuterRequeteFormat(
            "update Filtres_Import set Champ = %s, Operateur = %s, Valeur = %s, TypeChamp = %d where "
            "[Indice Import] = %d and Champ = %s and Operateur = %s and Valeur = %s",
            m_sgbd.FormaterTexteSQL(c->nom), m_sgbd.FormaterTexteSQL(operateur),
            m_sgbd.FormaterTexteSQL(valeur), CodeChampTable(c->type), m_indiceFormat,
            m_sgbd.FormaterTexteSQL(avant[0]), m_sgbd.FormaterTexteSQL(avant[1]),
            m_sgbd.FormaterTexteSQL(avant[2]));
    } catch (const ErreurBaseDeDonnees&) {
        // The same rule twice: the key keeps the first.
    }
    AppliquerFiltresImport();
}

void TfImportTable::bpSupprimeRegleFiltrageClick()
{
    const int ligne = dbgFiltrageImport->currentRow();
    if (ligne < 0 || m_indiceFormat < 0)
        return;
    m_sgbd.ExecuterRequeteFormat("delete from Filtres_Import where [Indice Import] = %d and Champ = %s and "
                                 "Operateur = %s and Valeur = %s",
                                 m_indiceFormat,
                                 m_sgbd.FormaterTexteSQL(dbgFiltrageImport->item(ligne, 0)->text()),
                                 m_sgbd.FormaterTexteSQL(dbgFiltrageImport->item(ligne, 1)->text()),
                                 m_sgbd.FormaterTexteSQL(dbgFiltrageImport->item(ligne, 2)->text()));
    AppliquerFiltresImport();
}

// Null when no source is open or the name is unknown. The pointer leads into the source's own
// column list, so it must not be kept past FermerSource.
const ColonneSource* TfImportTable::ColonneSourceNommee(const QString& nom) const
{
    const int i = m_source ? m_source->IndiceColonne(nom) : -1;
    return i >= 0 ? &m_source->Colonnes().at(i) : nullptr;
}

// The columns come from the live recipient table of the message, so those it has gained since its
// creation are offered too. record() is empty for a table that does not exist, and Email is then
// the single choice.
QStringList TfImportTable::ChampsDestinataires() const
{
    QStringList champs;
    const QSqlRecord r = m_sgbd.Connexion().record(TacheImport::TableCible(2, m_indiceMessage));
    for (int i = 0; i < r.count(); ++i)
        champs << r.fieldName(i);
    if (champs.isEmpty())
        champs << QStringLiteral("Email");
    return champs;
}

void TfImportTable::lbListChampAImporterClick()
{
    const QListWidgetItem* item = lbListChampAImporter->currentItem();
    if (!item)
        return;
    const QString source = item->text();
    const ColonneSource* c = ColonneSourceNommee(source);
    if (!c)
        return;
    if (!CorrespondanceImport::TypeAccepte(c->type)) {
        Avertir(QStringLiteral("This database field can't be imported"));
        return;
    }
    QStringList utilisees;
    for (int i = 0; i < dbgFormatImports->rowCount(); ++i)
        utilisees << dbgFormatImports->item(i, 1)->text();
    // Kind 2 alone has targets read from the recipient table; the others pass an empty list.
    // Targets already in use go along too.
    const QStringList cibles = CorrespondanceImport::CiblesExistantes(
        m_typeImport, m_typeImport == 2 ? ChampsDestinataires() : QStringList(), utilisees);
    TfImportChamp dialogue(this);
    const QString cible = dialogue.Choisir(m_typeImport, source, cibles);
    if (!cible.isEmpty())
        Affecter(source, cible);
}

// Assigning replaces: with Mail set to Email, giving Contact the target Email deletes the Mail row
// before inserting the new one, and Mail shows up again in the list of columns to assign.
void TfImportTable::Affecter(const QString& source, const QString& cible)
{
    const ColonneSource* c = ColonneSourceNommee(source);
    if (!c || m_indiceFormat < 0)
        return;
    // One row per source column, and one source per target.
    m_sgbd.ExecuterRequeteFormat("delete from Det_Formats_Imports where [Indice Import] = %d and ([Nom Champ "
                                 "Import] = %s or [Nom Champ "
                                 "Destinataire] = %s)",
                                 m_indiceFormat, m_sgbd.FormaterTexteSQL(source),
                                 m_sgbd.FormaterTexteSQL(cible));
    m_sgbd.ExecuterRequeteFormat(
        "insert into Det_Formats_Imports ([Indice Import],[Nom Champ Import],[Nom Champ "
        "Destinataire],Taille) values (%d,%s,%s,%d)",
        m_indiceFormat, m_sgbd.FormaterTexteSQL(source.left(50)), m_sgbd.FormaterTexteSQL(cible.left(50)),
        CorrespondanceImport::Taille(*c));
    // The list is refilled whole because the delete may have freed another column;
    // RelireCorrespondances then takes the assigned ones out again.
    lbListChampAImporter->clear();
    for (const QString& nom : m_source->NomsColonnes())
        lbListChampAImporter->addItem(nom.trimmed());
    RelireCorrespondances();
}

void TfImportTable::bpSuppClick()
{
    const int ligne = dbgFormatImports->currentRow();
    if (ligne < 0 || m_indiceFormat < 0)
        return;
    const QString source = dbgFormatImports->item(ligne, 0)->text();
    m_sgbd.ExecuterRequeteFormat(
        "delete from Det_Formats_Imports where [Indice Import] = %d and [Nom Champ Import] = %s",
        m_indiceFormat, m_sgbd.FormaterTexteSQL(source));
    // Here a single column is freed, so it is put back alone; the reread would not do it, as it
    // just removes items.
    lbListChampAImporter->addItem(source.trimmed());
    RelireCorrespondances();
}

// The comparison is exact, so a target spelled `email` does not count.
bool TfImportTable::VerifierEmailAffecte() const
{
    for (int i = 0; i < dbgFormatImports->rowCount(); ++i) {
        if (dbgFormatImports->item(i, 1)->text() == QLatin1String("Email"))
            return true;
    }
    return false;
}

// Checks the mapping, then runs the import through TfTacheImport. The order matters for "Delete
// previous import": the last import's number is read before the run and its rows are deleted after
// it, once confirmed, so a run that is not confirmed leaves them in place.
void TfImportTable::bpLancerImportPH4Click()
{
    if (!m_source && !m_erreurSource.isEmpty()) {
        Avertir(m_erreurSource);
        return;
    }
    if (!m_source || m_indiceFormat < 0 || cbListeTables->currentText().trimmed().isEmpty()) {
        boiteMessage().information(QStringLiteral("No table selected"));
        return;
    }
    try {
        // Sizes follow the source's declared sizes when they grew.
        for (int i = 0; i < dbgFormatImports->rowCount(); ++i) {
            const QString source = dbgFormatImports->item(i, 0)->text();
            const ColonneSource* c = ColonneSourceNommee(source);
            if (!c)
                return;
            // The last condition lets a size grow but not shrink: a stored 50 becomes 80 when
            // Taille gives 80, while a stored 100 stays.
            m_sgbd.ExecuterRequeteFormat(
                "update Det_Formats_Imports set Taille = %d where [Indice Import] = %d and "
                "[Nom Champ Import] = %s and Taille < %d",
                CorrespondanceImport::Taille(*c), m_indiceFormat, m_sgbd.FormaterTexteSQL(source),
                CorrespondanceImport::Taille(*c));
        }
        // Kind 3 imports domains and needs no Email target; the other kinds do.
        if (m_typeImport != 3 && !VerifierEmailAffecte()) {
            Avertir(QStringLiteral("Email field not assigned"));
            return;
        }
        const QString table = TacheImport::TableCible(m_typeImport, m_indiceMessage);
        // A negative number means that there is no earlier import to delete; the test after the
        // run asks for 0 or more.
        int precedent = -10;
        if (cbEffaceDernierImport->isChecked() &&
            !m_sgbd.LireEntierFormat(precedent, "select max([Indice Import]) from %s where %s",
                                     QStringLiteral("[%1]").arg(table),
                                     OperationsDestinataires::ConditionImportees(table)))
            precedent = -10;
        // The import reads its own copy of the source.
        FermerSource();
        TfTacheImport progression(this);
        const bool confirme = progression.LancerImport(m_sgbd, m_typeImport, m_indiceFormat, Parametres(),
                                                       m_indiceMessage, m_indiceDossier);
        if (confirme) {
            ++m_nbImports;
            if (cbEffaceDernierImport->isChecked() && precedent >= 0)
                m_sgbd.ExecuterRequeteFormat("delete from %s where [Indice Import] = %d",
                                             QStringLiteral("[%1]").arg(table), precedent);
        }
    } catch (const ErreurBaseDeDonnees& e) {
        Avertir(e.Message());
        return;
    }
    if (cbImportsMultiples->isChecked()) {
        // The source was closed for the run, so the table is loaded again, which reopens it and
        // rebuilds the preview.
        Aller(PageTable);
        cbListeTablesChange();
    } else {
        accept();
    }
}

void TfImportTable::bpChargerModeleClick()
{
    TfModelesImport modeles(m_sgbd, *this, this);
    modeles.exec();
}

void TfImportTable::bpSauveModeleClick()
{
    if (m_indiceFormat < 0) {
        boiteMessage().information(QStringLiteral("No table selected"));
        return;
    }
    TfSauveModeleImport sauvegarde(m_sgbd, m_indiceFormat, this);
    sauvegarde.exec();
}

// Reads the result of a connection from the pages: ConnecterSource shows the table page when it
// succeeds and Deconnecter hides it. RejouerModele needs this because bpSuivantPH1Click returns
// nothing.
bool TfImportTable::SourceConnectee() const
{
    return tabOnglet->isTabVisible(PageTable) && cbListeTables->count() > 0;
}

// Replays a template by filling the controls and running the steps of the wizard as a user would,
// with their messages. False when the connection fails or the table is missing, and the wizard
// then stays at the point it reached.
bool TfImportTable::RejouerModele(const SourceModeleImport& source)
{
    {
        // Choosing the kind already selected would raise no signal, so signals are blocked and the
        // handler is called once below. It must precede the other settings, because it clears
        // them.
        const QSignalBlocker bloqueur(cbSelectTypeSGBD);
        cbSelectTypeSGBD->setCurrentIndex(cbSelectTypeSGBD->findText(source.typeBase));
    }
    cbSelectTypeSGBDChange();
    cbVersion->setCurrentIndex(cbVersion->findText(source.version));
    edServeur->setText(source.serveur);
    cbSecurite->setCurrentText(source.securite);
    edNomSGBD->setText(ConnexionsImport::NomBase(source.chemin));
    edNomUtilisateur->setText(source.utilisateur);
    edSchema->setText(source.schema);
    // The template holds the stored form of the password; the field needs the readable one, which
    // Parametres() passes on.
    edMotDePasse->setText(ModelesImport::MotDePasseLu(source.motDePasseStocke));
    bpSuivantPH1Click();
    if (!SourceConnectee())
        return false;
    // A table the source no longer has is not replaced by another one.
    const int table = cbListeTables->findText(source.table);
    if (table < 0)
        return false;
    {
        // Connecting has already loaded the first table; the template's own is now selected
        // silently and loaded by one explicit call, even when it is that same first table.
        const QSignalBlocker bloqueur(cbListeTables);
        cbListeTables->setCurrentIndex(table);
    }
    cbListeTablesChange();
    bpSuivantPH2Click();
    bpSuivantPH3Click();
    return tabOnglet->currentIndex() == PageChamps;
}

// Shortens memo cells alone; other types are shown in full. The limit is 50 characters for MySQL
// and 50 UTF-8 bytes for other sources.
QString TfImportTable::TexteApercu(const QString& valeur, TypeColonneSource type, bool sourceMySQL)
{
    if (type != TypeColonneSource::Memo)
        return valeur;
    QString texte;
    if (sourceMySQL) {
        texte = valeur.left(50);
    } else {
        // 50 bytes of the content, never half a character.
        qsizetype octets = 0;
        for (qsizetype i = 0; i < valeur.size(); ++i) {
            // A character outside the basic plane takes two QChar, read here as one so that it is
            // kept or dropped whole; the index then skips its second half.
            const bool paire = valeur.at(i).isHighSurrogate() && i + 1 < valeur.size();
            const QString caractere = valeur.mid(i, paire ? 2 : 1);
            octets += caractere.toUtf8().size();
            // Tested before the character is added: after 49 plain letters, an é of two bytes
            // brings the total to 51, so the text ends at 49 letters.
            if (octets > 50)
                break;
            texte += caractere;
            i += paire ? 1 : 0;
        }
    }
    // Line breaks become spaces to keep the cell on one line; a CR LF pair gives two.
    return texte.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
}
