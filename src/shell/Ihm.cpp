#include "shell/Ihm.h"

#include "core/BoiteMessage.h"
#include "core/TableLibelles.h"
#include "core/VarGlob.h"
#include "database/Requete.h"
#include "database/SGBD.h"
#include "database/TdmProg.h"
#include "database/dataset/ChargeurLignes.h"
#include "database/dataset/DialecteSGBD.h"
#include "shell/ApplicationEmail.h"
#include "shell/BpRollover.h"
#include "shell/EmplacementImage.h"
#include "shell/LigneCourante.h"
#include "shell/TfApplication.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QTabWidget>
#include <QTableWidget>

Ihm* ihm = nullptr;

namespace {

QString Titre(const QString& libelle, int nombre)
{
    return libelle + QStringLiteral(" (") + QString::number(nombre) + QLatin1Char(')');
}

bool BaseOuverte()
{
    return dmProg && sgbd;
}

} // namespace

Ihm::Ihm(TfApplication& fenetre) : m_fenetre(fenetre)
{
    if (!ihm)
        ihm = this;
}

Ihm::~Ihm()
{
    if (&EcransDonnees::courant() == this)
        EcransDonnees::installer(nullptr);
    if (ihm == this)
        ihm = nullptr;
}

template <typename T> T* Ihm::Controle(const QString& nom) const
{
    // The main window's own control: a dialog of a page may hold one of the same name (the
    // campaign check has its bpSuppressionMultiple too).
    for (T* controle : m_fenetre.findChildren<T*>(nom))
        if (controle->window() == &m_fenetre)
            return controle;
    return nullptr;
}

void Ihm::DefinirTitreOnglet(const QString& nomOnglet, const QString& titre)
{
    QWidget* onglet = Controle<QWidget>(nomOnglet);
    if (!onglet)
        return;
    for (QWidget* parent = onglet->parentWidget(); parent; parent = parent->parentWidget()) {
        if (auto* classeur = qobject_cast<QTabWidget*>(parent)) {
            // The same text set again would still lay the tab bar out and repaint the whole page.
            if (const int index = classeur->indexOf(onglet); index >= 0 && classeur->tabText(index) != titre)
                classeur->setTabText(index, titre);
            return;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Tab captions

void Ihm::MajOngletDestinataires()
{
    // Without a database or an open message there is no recipient table to count.
    if (!BaseOuverte() || varGlob().IndiceMessage < 0)
        return;
    const QSqlDatabase& connexion = dmProg->sqlConnectionTachePrincipale;
    const QString requete =
        dmProg->ConstruireRequeteDestinataires(connexion, varGlob().IndiceMessage, false, false);
    // 10^6 rows take a while to count: a loader counts them while the window goes on, and the
    // caption follows when the number comes. Just (re)opened on this query, the recipient dataset
    // is read afresh: the count cannot have changed meanwhile. An in-memory database is counted
    // at once, its number applied as it stands.
    const bool enFond = ChargeurLignes::PeutCharger(connexion);
    const DataSet& destinataires = dmProg->tDestinataires;
    const bool frais = enFond && destinataires.Active() && destinataires.IsPaged() &&
                       destinataires.RowCountState() != DataSet::CountState::Complete &&
                       sgbd->TraduireSQL(destinataires.PageReader().Base()).simplified() ==
                           sgbd->TraduireSQL(requete).simplified();
    const int message = varGlob().IndiceMessage;
    m_compteDestinataires.Demander(connexion, requete, [this, enFond, frais, message](int nombre) {
        if (!enFond) {
            AppliquerNombreDestinataires(nombre, false);
            return;
        }
        // The message or the database changed since the request: another count follows, if any.
        if (!BaseOuverte() || varGlob().IndiceMessage != message)
            return;
        // What the number calls for (a reopening, a refresh) runs here, from the loader's answer:
        // its failure is shown, not thrown into the event loop.
        ApplicationEmail::Garder([this, nombre, frais] { AppliquerNombreDestinataires(nombre, frais); });
    });
}

void Ihm::AppliquerNombreDestinataires(int nombre, bool lignesFraiches)
{
    const QSqlDatabase& connexion = dmProg->sqlConnectionTachePrincipale;
    DefinirTitreOnglet(QStringLiteral("tabDestinataires"), Titre(QStringLiteral("Email list"), nombre));
    if (nombre == m_dernierNombreDestinataires)
        return;
    const bool premier = m_dernierNombreDestinataires == -1;
    m_dernierNombreDestinataires = nombre;
    // The first count after the start only sets the caption, as does a count of rows the dataset
    // was reading afresh.
    if (premier || lignesFraiches)
        return;
    // Compared translated: the dataset may hold the statement as written or already translated.
    const QString attendu = sgbd->TraduireSQL(
        dmProg->ConstruireRequeteDestinataires(connexion, varGlob().IndiceMessage, false, true));
    QString actuel = sgbd->TraduireSQL(dmProg->tDestinataires.SQL());
    actuel.remove(QStringLiteral("\r\n"));
    if (attendu != actuel) {
        dmProg->ChangerTableDestinataires({}, {});
    } else if (dmProg->tDestinataires.Active()) {
        dmProg->tDestinataires.RefreshDeferred();
    }
}

void Ihm::CompterOnglet(CompteOnglet& compte, const QString& nomOnglet, const QString& libelle,
                        const QString& sql)
{
    compte.Demander(dmProg->sqlConnectionTachePrincipale, sql, [this, nomOnglet, libelle](int nombre) {
        DefinirTitreOnglet(nomOnglet, Titre(libelle, nombre));
    });
}

void Ihm::MajOngletListeRouge()
{
    if (!BaseOuverte())
        return;
    CompterOnglet(m_compteListeRouge, QStringLiteral("tabListeRouge"), QStringLiteral("Global remove list"),
                  QStringLiteral("select * from ListeRouge where IdDossier=0"));
}

void Ihm::MajOngletListeRougeDossier()
{
    if (!BaseOuverte())
        return;
    DataSet& dossiers = dmProg->tDossiers;
    // The caption names the current folder: none, nothing to show.
    if (!dossiers.Active() || dossiers.IsEmpty())
        return;
    const QString nom = dossiers.FieldByName(QStringLiteral("Dossier")).AsString();
    const qint64 indice = dossiers.FieldByName(QStringLiteral("Indice Dossier")).AsInteger();
    CompterOnglet(m_compteListeRougeDossier, QStringLiteral("tabListeRougeDossier"),
                  QStringLiteral("Remove List") + QLatin1Char('-') + nom,
                  QStringLiteral("select * from ListeRouge where IdDossier=") + QString::number(indice));
}

void Ihm::MajOngletDomainesExclus()
{
    if (!BaseOuverte())
        return;
    CompterOnglet(m_compteDomainesExclus, QStringLiteral("tabDomainesAExclure"),
                  QStringLiteral("Excluded domains"), QStringLiteral("select * from ExcludedDomains"));
}

void Ihm::MajOngletBounces()
{
    if (!BaseOuverte())
        return;
    CompterOnglet(m_compteBounces, QStringLiteral("tabBounces"), QStringLiteral("Bounces"),
                  QStringLiteral("select * from HardBounces"));
}

void Ihm::MajOngletFiltrage()
{
    if (!dmProg)
        return;
    const DataSet& filtres = dmProg->tFiltresDestinataires;
    const int nombre = filtres.Active() ? filtres.RecordCount() : 0;
    DefinirTitreOnglet(QStringLiteral("tabFiltrage"),
                       nombre == 0 ? QStringLiteral("Filter") : Titre(QStringLiteral("Filter"), nombre));
}

// ---------------------------------------------------------------------------------------------
// Attachments

void Ihm::AfficherPiecesJointes()
{
    if (auto* grille = Controle<QTableWidget>(QStringLiteral("gridPiecesJointes")))
        AfficherPiecesJointes(*grille);
    // The preview window's grid, when that window exists.
    for (QWidget* fenetre : QApplication::topLevelWidgets()) {
        if (fenetre == &m_fenetre)
            continue;
        if (auto* grille = fenetre->findChild<QTableWidget*>(QStringLiteral("gridPiecesJointes")))
            AfficherPiecesJointes(*grille);
    }
}

void Ihm::AfficherPiecesJointes(QTableWidget& grille)
{
    if (!dmProg)
        return;
    LigneCourante::Remplir(grille, [this, &grille] { RemplirPiecesJointes(grille); });
}

void Ihm::RemplirPiecesJointes(QTableWidget& grille)
{
    DataSet& pieces = dmProg->tPiecesJointes;
    const int nombre = pieces.Active() ? pieces.RecordCount() : 0;
    grille.clearContents();
    grille.setRowCount(nombre);
    if (grille.columnCount() < 2)
        grille.setColumnCount(2);
    grille.setColumnWidth(0, 600);
    grille.setColumnWidth(1, 60);
    if (nombre == 0)
        return;
    // The user's current attachment stays current.
    const int position = pieces.RecNo();
    int ligne = 0;
    for (pieces.First(); !pieces.Eof() && ligne < nombre; pieces.Next(), ++ligne) {
        QString chemin = pieces.FieldByName(QStringLiteral("Attachment")).AsString();
        if (m_services.fusionnerChemin)
            chemin = m_services.fusionnerChemin(chemin);
        grille.setItem(ligne, 0, new QTableWidgetItem(chemin));
        grille.setItem(ligne, 1,
                       new QTableWidgetItem(QFileInfo::exists(chemin) ? QStringLiteral("Present")
                                                                      : QStringLiteral("Missing")));
    }
    pieces.SetRecNo(position);
}

// ---------------------------------------------------------------------------------------------
// Administrator mode, workstation, editor font

void Ihm::MajMenuAdmin()
{
    const bool admin = varGlob().EstModeAdmin();
    m_fenetre.AfficherModeAdmin(admin);
    for (const QString& nom :
         {QStringLiteral("bpSuppressionMultiple"), QStringLiteral("bpSuppressionCompleteListeRouge")}) {
        // Only once the image button is built: before that the control stands alone.
        if (auto* bouton = Controle<EmplacementImage>(nom); bouton && bouton->Bouton())
            bouton->show();
    }
    MajLibellePoste();
    MajBoutonSuppressionPeriode();
}

void Ihm::MajLibellePoste()
{
    QString texte = QStringLiteral("Station") + QLatin1Char(' ') + varGlob().NomUtilisateur;
    if (varGlob().EstModeAdmin())
        texte += QStringLiteral(" - ") + QStringLiteral("Admin ");
    m_fenetre.AfficherPoste(texte);
}

void Ihm::MajBoutonSuppressionPeriode()
{
    auto* bouton = Controle<EmplacementImage>(QStringLiteral("bpSuppressionMultiple"));
    if (!bouton || !bouton->Bouton())
        return;
    const auto* filtre = Controle<QComboBox>(QStringLiteral("cbFiltrePoste"));
    bouton->setVisible(varGlob().EstModeAdmin() ||
                       (filtre && filtre->currentText() == varGlob().NomUtilisateur));
}

void Ihm::AfficherPoliceEditeur()
{
    if (!m_services.policeEditeur)
        return;
    const std::optional<PoliceEditeur> police = m_services.policeEditeur();
    if (!police)
        return;
    auto* nom = Controle<QComboBox>(QStringLiteral("cbSelectFont"));
    auto* taille = Controle<QComboBox>(QStringLiteral("cbFontSize"));
    if (police->nom.size() > 1) {
        if (nom)
            nom->setCurrentText(police->nom);
        if (taille)
            taille->setCurrentIndex(police->taille);
    } else if (nom) {
        nom->setCurrentIndex(-1);
    }
}

// ---------------------------------------------------------------------------------------------
// What the data rules ask

void Ihm::DefinirTableDestinatairesARouvrir(bool aRouvrir)
{
    m_fenetre.DemanderReouvertureDestinataires(aRouvrir);
}

void Ihm::AppliquerFiltresImport()
{
    if (m_services.appliquerFiltresImport)
        m_services.appliquerFiltresImport();
}

void Ihm::AfficherNombreChamps(const QString& texte)
{
    if (auto* libelle = Controle<QLabel>(QStringLiteral("affiNbChamp")))
        libelle->setText(texte);
}

bool Ihm::ConfirmerSuppression(const QString& question)
{
    return boiteMessage().confirmationPerte(question);
}

void Ihm::AfficherNombreDetailSuivi(const QString& texte)
{
    // On the tracking detail screen, only while it exists.
    for (QWidget* fenetre : QApplication::topLevelWidgets()) {
        if (fenetre->objectName() != QLatin1String("fDetailSuivi"))
            continue;
        if (auto* libelle = fenetre->findChild<QLabel*>(QStringLiteral("lbNbAffichDetailStats")))
            libelle->setText(texte);
    }
}

// ---------------------------------------------------------------------------------------------
// Combo boxes

void Ihm::RemplirComboRequete(QComboBox& combo, const QString& sql, const QString& colonne,
                              const QString& premier)
{
    combo.clear();
    if (!premier.isEmpty())
        combo.addItem(premier);
    if (!sgbd)
        return;
    RequeteLiberee requete = sgbd->OuvrirRequete(sql);
    for (; !requete->Eof(); requete->Suivant())
        combo.addItem(requete->Valeur(colonne).toString());
}

void Ihm::RemplirComboEncodages(QComboBox& combo)
{
    QStringList libelles;
    varGlob().CatalogueEncodages.ListerLibelles(libelles);
    combo.clear();
    combo.addItems(libelles);
}

void Ihm::RemplirComboTableCodes(QComboBox& combo, const TableLibelles& table, qint32 code, bool premierVide)
{
    const int index = combo.currentIndex();
    combo.clear();
    if (premierVide)
        combo.addItem(QString());
    combo.addItems(table.DonnerLibelles());
    combo.setCurrentIndex(index);
    SelectionnerCode(combo, table, code);
}

void Ihm::SelectionnerCode(QComboBox& combo, const TableLibelles& table, qint32 code)
{
    if (table.Nombre() == 0)
        return;
    int position = -1;
    if (code != -1)
        position = combo.findText(table.DonnerLibelle(code), Qt::MatchExactly | Qt::MatchCaseSensitive);
    combo.setCurrentIndex(position == -1 ? 0 : position);
}
