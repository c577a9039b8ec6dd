#include "campaigns/ui/TfDetailSuivi.h"

#include "campaigns/ui/ColonnesGrille.h"
#include "database/SGBD.h"
#include "database/TdmProg.h"
#include "database/dataset/ChampDonnees.h"
#include "database/dataset/ModeleTableDonnees.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QVBoxLayout>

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
    auto* recherche = new QGroupBox(QStringLiteral("Email search"));
    edRechercheEmail = new QLineEdit;
    edRechercheEmail->setObjectName(QStringLiteral("edRechercheEmail"));
    (new QVBoxLayout(recherche))->addWidget(edRechercheEmail);
    auto* principal = new QVBoxLayout(this);
    principal->addLayout(entete);
    principal->addWidget(new QLabel(QStringLiteral("Clic on header column to sort data")));
    principal->addWidget(dbgDetailSuivi, 1);
    principal->addWidget(lbNbAffichDetailStats);
    principal->addWidget(recherche);
    SuivreClavier(edRechercheEmail);
    resize(760, 520);
    connect(dbgDetailSuivi->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &TfDetailSuivi::dbgDetailSuiviTitleClick);
    connect(edRechercheEmail, &QLineEdit::textChanged, this, &TfDetailSuivi::edRechercheEmailChange);
}

TfDetailSuivi::~TfDetailSuivi()
{
    if (fDetailSuivi == this)
        fDetailSuivi = nullptr;
    m_colonnes.reset();
    m_modele.reset();
}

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

QString TfDetailSuivi::RequeteDetail() const
{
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
    if (depuisFile && !existe)
        return false;
    if (existe && !depuisFile)
        dmProg->SynchroniserTableDetStat(indiceSuivi);
    const QString ordre = OrdreDetail;
    if (depuisFile)
        OrdreDetail = QStringLiteral("Email");
    Rouvrir();
    OrdreDetail = ordre;
    return true;
}

void TfDetailSuivi::Rouvrir()
{
    DataSet& detail = dmProg->tDetSuiviEnvoye;
    detail.Close();
    detail.SetSQL(RequeteDetail());
    detail.SetReadOnly(true);
    detail.Open();
    AfficherNombre();
    if (m_modele)
        return;
    m_modele = std::make_unique<ModeleTableDonnees>(detail);
    using C = ColonnesGrille::Colonne;
    m_colonnes = std::make_unique<ColonnesGrille>(
        *m_modele, QList<C>{{QStringLiteral("Date"), QStringLiteral("Date")},
                            {QStringLiteral("Email"), QStringLiteral("Email")},
                            {QStringLiteral("Status"), QStringLiteral("Status")},
                            {QStringLiteral("Read"), QStringLiteral("Read"), true},
                            {QStringLiteral("ReadDate"), QStringLiteral("Read date")},
                            {QStringLiteral("NbClic"), QStringLiteral("Links visited")},
                            {QStringLiteral("Remove"), QStringLiteral("Remove"), true}});
    dbgDetailSuivi->setModel(m_colonnes.get());
}

void TfDetailSuivi::AfficherNombre()
{
    lbNbAffichDetailStats->setText(QStringLiteral("%1 rec.").arg(dmProg->tDetSuiviEnvoye.RecordCount()));
}

void TfDetailSuivi::AfficherCampagne(int indiceSuivi)
{
    NumeroCampagne = indiceSuivi;
    exec();
    dmProg->tDetSuiviEnvoye.Close();
}

void TfDetailSuivi::dbgDetailSuiviTitleClick(int colonne)
{
    const ChampDonnees* champ = m_colonnes ? m_colonnes->Champ(colonne) : nullptr;
    const QString ordre = champ ? OrdrePourChamp(champ->Name()) : QString();
    if (ordre.isEmpty())
        return;
    OrdreDetail = ordre;
    Rouvrir();
}

void TfDetailSuivi::edRechercheEmailChange()
{
    const QString texte = edRechercheEmail->text();
    DataSet& detail = dmProg->tDetSuiviEnvoye;
    if (texte.trimmed().isEmpty() || !detail.Active())
        return;
    OptionsLocate options;
    options.partialKey = true;
    options.caseInsensitive = true;
    if (detail.Locate(QStringLiteral("Email"), texte, options) && m_colonnes)
        dbgDetailSuivi->setCurrentIndex(m_colonnes->index(detail.CurrentRow(), 0));
}
