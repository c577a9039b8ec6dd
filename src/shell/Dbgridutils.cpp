/*
 * Saves and restores a table's column layout as JSON, fits columns and their window to the texts
 * shown, and reports a data model's failures. Saving and loading build the same path from the
 * user's name and the grid's object name, and loading pairs entries with columns through the key
 * that saving wrote. Both sizing functions start from the same wanted widths and the same measure
 * of room, so widening the window before fitting the columns leaves less to cut. Nothing is
 * remembered here between calls: what lasts is in the file, the view or the model's connections.
 */
#include "shell/Dbgridutils.h"

#include "core/BoiteMessage.h"
#include "core/FileFct.h"
#include "core/FileUtils.h"
#include "core/VarGlob.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/ServeurIndisponible.h"
#include "database/TdmProg.h"
#include "database/dataset/ChampDonnees.h"
#include "database/dataset/ModeleTableDonnees.h"
#include "shell/ApplicationEmail.h"
#include "shell/ColonnesTenues.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>

#include <algorithm>
#include <limits>
#include <numeric>

Q_LOGGING_CATEGORY(journalGrilles, "email.grilles")

namespace {

const QLatin1String cleColonnes("columns");
const QLatin1String cleChamp("field");
const QLatin1String cleTitre("title");
const QLatin1String cleLargeur("width");
const QLatin1String clePosition("position");
const QLatin1String cleCachee("hidden");

// Names taken from the login and the window: nothing that leaves the data folder.
bool EstNomUtilisable(const QString& nom)
{
    // Both names become parts of one file name, so a separator or a bare dot directory is refused,
    // while "a..b" passes because it still names a single file.
    return !nom.isEmpty() && nom != QLatin1String(".") && nom != QLatin1String("..") &&
           !nom.contains(QLatin1Char('/')) && !nom.contains(QLatin1Char('\\')) && !nom.contains(QChar(0));
}

// The key that ties a column to its saved entry. Saving and loading must both use it; the header
// text stands in when the model is of another kind or the column has no field.
QString ChampColonne(const QAbstractItemModel& modele, int colonne)
{
    if (const auto* donnees = qobject_cast<const ModeleTableDonnees*>(&modele)) {
        if (const ChampDonnees* champ = donnees->Champ(colonne))
            return champ->Name();
    }
    return modele.headerData(colonne, Qt::Horizontal, Qt::DisplayRole).toString();
}

} // namespace

QString DonnerFichierColonnesGrille(const QTableView& grille)
{
    const QString utilisateur = varGlob().NomUtilisateur;
    const QString nomGrille = grille.objectName();
    // The empty result is a signal: saving turns it into an error text, loading into a plain
    // false.
    if (!EstNomUtilisable(utilisateur) || !EstNomUtilisable(nomGrille))
        return {};
    const QString dossier = dmProg ? dmProg->DossierData() : DonnerDossierData();
    // The folder is joined without a separator, so it has to end with one: "/data/", "anna" and
    // "Liste" give "/data/anna-Liste". The three texts are replaced in one call, so a "%1" inside
    // a name is not replaced in turn.
    return QStringLiteral("%1%2-%3").arg(dossier, utilisateur, nomGrille);
}

bool SauverColonnesGrille(const QTableView& grille, QString* erreur)
{
    // The failure exit: it fills the caller's text only when one was asked for, and its false is
    // returned as it is.
    const auto echec = [erreur](const QString& texte) {
        if (erreur)
            *erreur = texte;
        return false;
    };
    const QString chemin = DonnerFichierColonnesGrille(grille);
    if (chemin.isEmpty())
        return echec(QStringLiteral("The column layout of grid \"%1\" cannot be saved for user \"%2\".")
                         .arg(grille.objectName(), varGlob().NomUtilisateur));
    const QAbstractItemModel* modele = grille.model();
    const QHeaderView* entete = grille.horizontalHeader();
    QJsonArray colonnes;
    for (int colonne = 0; modele && colonne < modele->columnCount(); ++colonne) {
        QJsonObject description;
        description.insert(cleChamp, ChampColonne(*modele, colonne));
        // Kept for whoever reads the file; loading matches on the field and does not apply the
        // title.
        description.insert(cleTitre, modele->headerData(colonne, Qt::Horizontal, Qt::DisplayRole).toString());
        // A hidden column reports no width: it keeps the one it has when shown again.
        if (!entete->isSectionHidden(colonne))
            description.insert(cleLargeur, entete->sectionSize(colonne));
        // The place on screen from the left, not the model's column number. Hidden columns have a
        // place too, so the saved positions run from 0 without gaps.
        description.insert(clePosition, entete->visualIndex(colonne));
        description.insert(cleCachee, entete->isSectionHidden(colonne));
        colonnes.append(description);
    }
    QJsonObject racine;
    racine.insert(cleColonnes, colonnes);

    // QSaveFile does not create folders. The result is not tested here because a missing folder
    // makes the open below fail, which supplies the reason.
    QDir().mkpath(QFileInfo(chemin).absolutePath());
    QSaveFile fichier(chemin);
    QString raison;
    // The data goes to a temporary file, so a failed open or write leaves the former layout in
    // place. An empty raison is what counts as success afterwards.
    if (!fichier.open(QIODevice::WriteOnly) ||
        fichier.write(QJsonDocument(racine).toJson(QJsonDocument::Indented)) < 0)
        raison = fichier.errorString();
    else
        ValiderFichier(fichier, &raison);
    if (!raison.isEmpty())
        return echec(QStringLiteral("The column layout could not be saved in %1: %2")
                         .arg(QDir::toNativeSeparators(chemin), raison));
    return true;
}

bool ChargerColonnesGrille(QTableView& grille)
{
    const QString chemin = DonnerFichierColonnesGrille(grille);
    // A grid whose layout was not saved yet is an ordinary case, so this returns without a log
    // line, unlike the unreadable or damaged file below.
    if (chemin.isEmpty() || !QFile::exists(chemin) || !grille.model())
        return false;
    QFile fichier(chemin);
    if (!fichier.open(QIODevice::ReadOnly)) {
        qCWarning(journalGrilles).noquote()
            << "Column layout not readable:" << chemin << fichier.errorString();
        return false;
    }
    QJsonParseError analyse;
    const QJsonDocument document = QJsonDocument::fromJson(fichier.readAll(), &analyse);
    // The whole document is checked before the header is touched, so a damaged file cannot leave a
    // layout half applied.
    if (analyse.error != QJsonParseError::NoError || !document.isObject() ||
        !document.object().value(cleColonnes).isArray()) {
        qCWarning(journalGrilles).noquote() << "Column layout ignored (damaged):" << chemin;
        return false;
    }

    const QAbstractItemModel& modele = *grille.model();
    QHeaderView* entete = grille.horizontalHeader();
    struct Colonne
    {
        int logique;
        int position;
    };
    QList<Colonne> ordre;
    // Columns already matched. Two columns may share a key: the first saved entry then takes the
    // first of them and the second entry the next, instead of both landing on one column.
    QList<int> dejaPrises;
    for (const QJsonValue& valeur : document.object().value(cleColonnes).toArray()) {
        const QJsonObject description = valeur.toObject();
        const QString champ = description.value(cleChamp).toString();
        int logique = -1;
        for (int colonne = 0; colonne < modele.columnCount() && logique < 0; ++colonne) {
            if (!dejaPrises.contains(colonne) && ChampColonne(modele, colonne) == champ)
                logique = colonne;
        }
        // The saved column no longer exists. Conversely, a column that no entry names keeps its
        // width and ends up to the right of the restored ones.
        if (logique < 0)
            continue;
        dejaPrises.append(logique);
        // A column saved while hidden has no width and reads as -1. Anything outside 1 to 10000
        // leaves the present width alone.
        const int largeur = description.value(cleLargeur).toInt(-1);
        if (largeur > 0 && largeur <= 10000)
            entete->resizeSection(logique, largeur);
        entete->setSectionHidden(logique, description.value(cleCachee).toBool(false));
        ordre.append({logique, description.value(clePosition).toInt(logique)});
    }
    // Positions applied from the left so that each move leaves the earlier ones in place.
    std::sort(ordre.begin(), ordre.end(),
              [](const Colonne& a, const Colonne& b) { return a.position < b.position; });
    // Saved positions give only an order, and gaps close up: A at 2, B at 0 and C at 5 become B,
    // A, C at 0, 1, 2.
    int cible = 0;
    for (const Colonne& colonne : ordre) {
        // Read again for each column, since the earlier moves have shifted the sections that
        // follow.
        const int actuelle = entete->visualIndex(colonne.logique);
        if (actuelle != cible)
            entete->moveSection(actuelle, cible);
        ++cible;
    }
    return true;
}

namespace {

// Two lists in step: the width at index i is wanted by the logical column at index i. Hidden
// columns are in neither, so an index here is not a column number.
struct LargeursVoulues
{
    QList<int> colonnes;
    QList<int> largeurs;
};

// The widest text of the column on one line, over the measured rows (a view's own hint wraps a
// text at the column's present width).
int LargeurTexte(const QTableView& grille, int colonne, LignesMesurees mesurees)
{
    const QAbstractItemModel& modele = *grille.model();
    // rowAt gives -1 when no row is there; counting then starts at row 0.
    const int premiere = qMax(0, grille.rowAt(0));
    const QFontMetrics mesure(grille.font());
    int largeur = 0;
    const auto mesurer = [&](int debut, int fin) {
        for (int ligne = qMax(0, debut); ligne < fin; ++ligne) {
            const QVariant valeur = modele.index(ligne, colonne).data(Qt::DisplayRole);
            // A Boolean would be measured as the word "true" or "false", so it is left out.
            if (valeur.typeId() != QMetaType::Bool)
                largeur = qMax(largeur, mesure.horizontalAdvance(valeur.toString()));
        }
    };
    const int lignes = modele.rowCount();
    if (mesurees == LignesMesurees::Vue) {
        // -1 when the rows end above the bottom of the view. Up to 200 rows from the first are
        // then measured, bounded by the row count.
        const int derniere = grille.rowAt(grille.viewport()->height() - 1);
        mesurer(premiere, derniere < 0 ? qMin(lignes, premiere + 200) : derniere + 1);
    } else {
        mesurer(premiere, qMin(lignes, premiere + 200));
        // Starts no earlier than where the first range stopped, so no row is measured twice. From
        // row 0, a list of 1000 rows has 0 to 199 and 800 to 999 measured; one of 250 rows has 0
        // to 199 and 200 to 249.
        mesurer(qMax(premiere + 200, lignes - 200), lignes);
    }
    // No text, so no margins either: the title or the view's own hint decides the width.
    if (largeur == 0)
        return 0;
    // The item's text margins (the style's focus frame margin and one pixel, each side) and the grid line.
    return largeur + 2 * (grille.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &grille) + 1) +
           2;
}

LargeursVoulues LireLargeursVoulues(const QTableView& grille,
                                    LignesMesurees mesurees = LignesMesurees::VueEtDernieres)
{
    LargeursVoulues voulues;
    const QAbstractItemModel* modele = grille.model();
    const QHeaderView* entete = grille.horizontalHeader();
    for (int c = 0; modele && c < modele->columnCount(); ++c) {
        if (entete->isSectionHidden(c))
            continue;
        voulues.colonnes.append(c);
        // Public on the base class only.
        const QAbstractItemView& vue = grille;
        // The largest of three needs wins: a hint of 150, a title of 90 and a text of 180 give
        // 180. For Vue the view's hint counts as 0, because QTableView may look at rows outside
        // the view to work it out.
        voulues.largeurs.append(std::max({mesurees == LignesMesurees::Vue ? 0 : vue.sizeHintForColumn(c),
                                          entete->sectionSizeHint(c), LargeurTexte(grille, c, mesurees)}));
    }
    return voulues;
}

// The room the rows have, a vertical scroll bar counted even before it shows.
int PlaceColonnes(const QTableView& grille)
{
    // The viewport's width already leaves out a visible scroll bar, so only one not yet shown is
    // subtracted: 800 pixels and a bar of 14 to come leave 786.
    return grille.viewport()->width() -
           (grille.verticalScrollBar()->isVisible() ? 0 : grille.verticalScrollBar()->sizeHint().width());
}

} // namespace

void ElargirFenetrePourGrille(QTableView& grille, LignesMesurees lignes)
{
    const LargeursVoulues voulues = LireLargeursVoulues(grille, lignes);
    const int manque =
        std::accumulate(voulues.largeurs.cbegin(), voulues.largeurs.cend(), 0) - PlaceColonnes(grille);
    QWidget* fenetre = grille.window();
    if (manque <= 0 || !fenetre->screen())
        return;
    const QRect ecran = fenetre->screen()->availableGeometry();
    // resize takes the width without the frame, while the screen must hold the frame too. With 10
    // pixels of borders on a screen of 1100, a window of 900 lacking 214 grows to 1090, not 1114.
    const int bords = fenetre->frameGeometry().width() - fenetre->width();
    const int largeur = qMin(fenetre->width() + manque, ecran.width() - bords);
    // A window already as wide as the screen allows, or wider, must not be shrunk by the limit
    // above.
    if (largeur <= fenetre->width())
        return;
    fenetre->resize(largeur, fenetre->height());
    // right() is the last pixel inside, hence the + 1: on a screen from 0 to 1919, a frame 1090
    // wide moves to 830. The left edge of the screen wins if both cannot be kept.
    if (fenetre->frameGeometry().right() > ecran.right())
        fenetre->move(qMax(ecran.left(), ecran.right() + 1 - fenetre->frameGeometry().width()), fenetre->y());
}

void AjusterColonnesAuContenu(QTableView& grille, int plancher, bool agrandirSeulement, LignesMesurees lignes)
{
    if (!grille.model())
        return;
    QHeaderView* entete = grille.horizontalHeader();
    const LargeursVoulues lues = LireLargeursVoulues(grille, lignes);
    const QList<int>& colonnes = lues.colonnes;
    const QList<int>& voulues = lues.largeurs;
    const int place = PlaceColonnes(grille);
    // The greatest width a column may keep so that all fit (water filling from the narrowest).
    QList<int> triees = voulues;
    std::sort(triees.begin(), triees.end());
    int reste = place;
    // Stays at the maximum when all the columns fit, and each then gets the width it wants.
    int plafond = std::numeric_limits<int>::max();
    // Each column, narrowest first, is compared with an equal share of what is left. With 600
    // pixels for 100, 150 and 500, the shares are 200, 250 and 350: the first two stay whole and
    // the last is cut to 350.
    for (qsizetype i = 0; i < triees.size(); ++i) {
        const int parColonne = reste / static_cast<int>(triees.size() - i);
        if (triees.at(i) > parColonne) {
            // The remaining columns are at least as wide, so this one limit serves them all. When
            // plancher exceeds the share, the columns together may be wider than the grid; a
            // column wanting less than plancher still gets only what it wants.
            plafond = qMax(plancher, parColonne);
            break;
        }
        reste -= triees.at(i);
    }
    for (qsizetype i = 0; i < colonnes.size(); ++i) {
        if (ColonnesTenues::Tenue(grille, colonnes.at(i)))
            continue;
        const int largeur = qMin(voulues.at(i), plafond);
        if (!agrandirSeulement || largeur > entete->sectionSize(colonnes.at(i)))
            entete->resizeSection(colonnes.at(i), largeur);
    }
}

// Call it once per model: a second call would connect the error handler again and show each
// failure twice. The model is also the handler's context, so the connection ends with it.
void AfficherErreursGrille(ModeleTableDonnees& modele)
{
    QObject::connect(&modele, &ModeleTableDonnees::erreurEdition, &modele, [](const QString& texte) {
        // A server found away is told once per action of the user, not by a box from each grid
        // that reads it again.
        if (ServeurIndisponible::Indisponible()) {
            if (ErreurBaseDeDonnees::PerteDite()) {
                qWarning("A grid could not be read: %s", qUtf8Printable(texte));
                return;
            }
            // Marked before the box is shown, so that a failure arriving in the meantime goes to
            // the log.
            ErreurBaseDeDonnees::MarquerPerteDite();
        }
        boiteMessage().erreur(texte);
    });
    QObject::connect(&modele, &ModeleTableDonnees::abandonEdition, &modele,
                     &ApplicationEmail::SignalerRaison);
}

void ChangerModeleGrille(QAbstractItemView& vue, QAbstractItemModel* modele)
{
    // Read before setModel, after which the view no longer gives access to it.
    QItemSelectionModel* ancien = vue.selectionModel();
    vue.setModel(modele);
    // Only a selection model that was really replaced and that belongs to this view is deleted.
    // Setting the same model again keeps the current one, and one shared from another owner is
    // left to that owner.
    if (ancien && ancien != vue.selectionModel() && ancien->parent() == &vue)
        ancien->deleteLater();
}
