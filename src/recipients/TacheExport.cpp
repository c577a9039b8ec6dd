/*
 * Exports a campaign report, a remove list, recipients, excluded domains or bounces to files or
 * server tables. Executer works on a clone of the application's SGBD, chooses the queries by
 * export type and passes each to ExporterRequete, which drives an ExportTable row by row. The
 * SuiviTacheExport given to Executer receives progress, replacement questions and the end text,
 * and is held in m_suivi during the run. Pause and cancel flags are tested between rows. Each
 * table adds its outcome to shared members, from which Executer composes the end text.
 */
#include "recipients/TacheExport.h"

#include "database/ConditionSuivi.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/FiltreSQL.h"
#include "database/NomColonneSQL.h"
#include "database/SGBD.h"
#include "database/TablesMessage.h"
#include "recipients/ExportTable.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>

#include <memory>

// Executer picks one of the end texts by outcome. Those that finish with a colon are followed by
// file or table names.
const QString TacheExport::TexteTermine = QStringLiteral("Export completed");
const QString TacheExport::TexteUtf8 =
    QStringLiteral("Written in UTF-8 with a byte order mark, as some characters do not fit Windows-1252:");
const QString TacheExport::TexteEchec = QStringLiteral("Export failed: see the error message");
const QString TacheExport::TexteInterrompu =
    QStringLiteral("Export stopped before its end: not every row was written");
const QString TacheExport::TexteAnnule = QStringLiteral(
    "Export cancelled: the file being written was not made, and an older file of its name is kept as it was");
const QString TacheExport::TexteAnnuleServeur = QStringLiteral(
    "Export cancelled: the table being written was dropped with the rows already written into it, "
    "so that no partial table is left");
const QString TacheExport::TexteAnnuleTableLaissee = QStringLiteral(
    "Export cancelled, but the table being written could not be dropped and holds only part of "
    "the rows; delete it or export again:");

namespace {

// Each label is followed by a semicolon, the last one included: Date and Email give "Date;Email;".
// The headers written as literals further down keep the same form.
QString Entete(const QStringList& libelles)
{
    QString entete;
    for (const QString& l : libelles)
        entete += l + QLatin1Char(';');
    return entete;
}

// These formats write into a table of a server: the target is a bare table name without folder or
// extension, and a cancelled export has a table to drop instead of an unfinished file.
bool EstServeur(int codeFormat)
{
    return codeFormat == SGBD::CodeMySQL || codeFormat == SGBD::CodeSQLServer;
}

} // namespace

TacheExport::TacheExport(SGBD& sgbdApplication, ParametresExport parametres)
    : m_sgbd(sgbdApplication), m_parametres(std::move(parametres))
{
}

QString TacheExport::Caption(int typeExport)
{
    switch (typeExport) {
    case ExportSuivi:
        return QStringLiteral("Report");
    case ExportListeRouge:
    case ExportListeRougeDossier:
        return QStringLiteral("Remove List");
    case ExportDestinataires:
        return QStringLiteral("Email list");
    case ExportDomainesExclus:
        return QStringLiteral("Excluded domain");
    default:
        return QStringLiteral("Bounces");
    }
}

// The target names without their "Export_" prefix. Executer takes the report's three by position
// (details, header, links), so their order must not change; the other types have one name.
QStringList TacheExport::NomsBase(int typeExport)
{
    switch (typeExport) {
    case ExportSuivi:
        return {QStringLiteral("Details"), QStringLiteral("Header"), QStringLiteral("Links")};
    case ExportListeRouge:
    case ExportListeRougeDossier:
        return {QStringLiteral("RedList")};
    case ExportDestinataires:
        return {QStringLiteral("Recipient list")};
    case ExportDomainesExclus:
        return {QStringLiteral("ExcludedDomains")};
    default:
        // Apart from "ExcludedDomains", so that both lists exported into one folder stay.
        return {QStringLiteral("HardBounces")};
    }
}

// Shows the first target only, so a report appears as its Export_Details. The folder is joined as
// it stands, here as in Executer, and must bring its own trailing separator.
QString TacheExport::LigneCible(const QString& dossier, int typeExport, int codeFormat)
{
    const QString nom = QStringLiteral("Export_") + NomsBase(typeExport).constFirst();
    if (EstServeur(codeFormat))
        return nom;
    return ExportTable::AvecExtension(dossier + nom, codeFormat);
}

// Both numbers are padded to six characters so that the text keeps its width while the count
// grows: 42 of 1500 gives "    42 /   1500".
QString TacheExport::TexteProgression(int nbExportees, int nbLignes)
{
    return QStringLiteral("%1 / %2").arg(nbExportees, 6).arg(nbLignes, 6);
}

int TacheExport::PositionProgression(int nbExportees, int nbLignes)
{
    // Multiplied first and in 64 bits: dividing first would give 0 until the last row, and the
    // product could pass the range of int. An export without rows gives 0, which also avoids a
    // division by zero.
    return nbLignes > 0 ? static_cast<int>(static_cast<qint64>(nbExportees) * PositionMax / nbLignes) : 0;
}

// Joins two selections into one condition on DetSuivis, the alias that ExporterDetails gives its
// table. The second counts only when it is not empty and an operator is given; if the first is
// empty the second stands alone, without the operator. An operator other than "AND" joins them
// with OR.
QString TacheExport::CombinerSelection(const QString& resultat1, const QString& operateur,
                                       const QString& resultat2)
{
    const QString alias = QStringLiteral("DetSuivis");
    QString c1 = ConstruireConditionSuivi(resultat1, alias);
    const QString c2 = ConstruireConditionSuivi(resultat2, alias);
    if (!c2.isEmpty() && !operateur.isEmpty()) {
        if (!c1.isEmpty())
            c1 += operateur == QLatin1String("AND") ? QStringLiteral(" AND ") : QStringLiteral(" OR ");
        c1 += c2;
    }
    return c1;
}

// Labels of the details export: the fixed ones in the order of the SELECT in ExporterDetails, then
// the recipient columns. A column whose name already occurs in the header gets the prefix D_. The
// search covers the whole header text and is case-sensitive, so part of a label is enough: a
// column Links becomes D_Links because of "Links visited".
QStringList TacheExport::LibellesDetails(const QStringList& colonnesDestinataires)
{
    QStringList libelles{QStringLiteral("MessageId"),     QStringLiteral("Date"),
                         QStringLiteral("Email"),         QStringLiteral("Status"),
                         QStringLiteral("Read"),          QStringLiteral("Read date"),
                         QStringLiteral("Links visited"), QStringLiteral("Remove")};
    QString entete = Entete(libelles);
    for (const QString& colonne : colonnesDestinataires) {
        const QString libelle = entete.contains(colonne) ? QStringLiteral("D_") + colonne : colonne;
        libelles << libelle;
        // The header grows with each label, so that later columns are also compared with earlier
        // recipient columns.
        entete += libelle + QLatin1Char(';');
    }
    return libelles;
}

QStringList TacheExport::ListerColonnes(SGBD& clone, const QString& table)
{
    QSqlDatabase connexion = clone.Connexion();
    clone.AssurerOuverture(connexion);
    // The condition is never true: no row is fetched, but the result's record still describes the
    // columns.
    const QString sql = clone.TraduireSQL(QStringLiteral("select * from [%1] where 1=0").arg(table));
    QSqlQuery q(connexion);
    if (!q.exec(sql))
        throw ErreurBaseDeDonnees(q.lastError(), sql);
    const QSqlRecord structure = q.record();
    QStringList noms;
    for (int i = 0; i < structure.count(); ++i) {
        // The names reach the export's SELECT between brackets.
        if (!NomColonneSQLAcceptable(structure.fieldName(i)))
            throw ErreurBaseDeDonnees(MessageNomColonneSQLRefuse(structure.fieldName(i)));
        // Domaine is left out of the exported columns, whatever its letter case.
        if (structure.fieldName(i).compare(QLatin1String("Domaine"), Qt::CaseInsensitive) != 0)
            noms << structure.fieldName(i);
    }
    return noms;
}

// Holds the worker between two rows, testing the flags about every 20 ms. A cancel also ends the
// wait, so that a paused export can be cancelled without being resumed first.
void TacheExport::AttendrePause()
{
    while (m_enPause && !m_annule)
        QThread::msleep(20);
}

// Runs the whole export and returns when it has ended. Database errors and standard exceptions do
// not leave it: they are shown through suivi and kept in m_messageErreur. AfficherFinExport is
// called after success, error and cancel alike.
void TacheExport::Executer(SuiviTacheExport& suivi)
{
    m_suivi = &suivi;
    bool erreur = false;
    try {
        std::unique_ptr<SGBD> clone = m_sgbd.Cloner();
        QString dossier = m_parametres.dossier;
        if (EstServeur(m_parametres.codeFormat)) {
            // The folder has no meaning for a server, where this prefix begins a table name.
            dossier = QStringLiteral("Export_");
        } else {
            if (!dossier.isEmpty() && !QFileInfo::exists(dossier) && !QDir().mkpath(dossier))
                throw ErreurBaseDeDonnees(QStringLiteral("Unable to create folder") + QLatin1Char('-') +
                                          dossier);
            dossier += QStringLiteral("Export_");
        }
        const QStringList noms = NomsBase(m_parametres.typeExport);
        bool demarre = false;
        switch (m_parametres.typeExport) {
        case ExportSuivi:
            // The header and the links follow only if the details were started and no cancel came
            // meanwhile. demarre keeps the answer for the details alone; the results of the other
            // two are not used.
            demarre = ExporterDetails(*clone, dossier + noms.at(0));
            if (demarre && !m_annule)
                ExporterEntete(*clone, dossier + noms.at(1));
            if (demarre && !m_annule)
                ExporterLiens(*clone, dossier + noms.at(2));
            break;
        case ExportListeRouge:
        case ExportListeRougeDossier:
            demarre = ExporterListeRouge(*clone, dossier + noms.at(0));
            break;
        case ExportDestinataires:
            demarre = ExporterDestinataires(*clone, dossier + noms.at(0));
            break;
        case ExportDomainesExclus:
            demarre = ExporterDomainesExclus(*clone, dossier + noms.at(0));
            break;
        default:
            demarre = ExporterHardBounces(*clone, dossier + noms.at(0));
            break;
        }
        // demarre is false when Preparer reported a refusal, so that a refused target is signalled
        // as a failure to AfficherFinExport without an error text.
        m_echec = !demarre;
    } catch (const ErreurBaseDeDonnees& e) {
        erreur = true;
        m_messageErreur = e.Message();
    } catch (const std::exception& e) {
        erreur = true;
        m_messageErreur = QString::fromUtf8(e.what());
    }
    if (erreur) {
        m_complete = false;
        suivi.AfficherErreur(m_messageErreur);
    }
    // A cancel can fall between two tables, where ExporterRequete has no chance to record it.
    if (m_annule)
        m_complete = false;
    // The order of the tests ranks the outcomes: an error comes before everything else, then a
    // complete run, then one cut short without a cancel. The last three are cancels, told apart by
    // what they leave: a file target, a dropped table or a table that stayed.
    QString fin = erreur                                 ? TexteEchec
                  : m_complete                           ? TexteTermine
                  : !m_annule                            ? TexteInterrompu
                  : !EstServeur(m_parametres.codeFormat) ? TexteAnnule
                  : m_tablesLaissees.isEmpty()           ? TexteAnnuleServeur
                                                         : TexteAnnuleTableLaissee + QLatin1Char(' ') +
                                                     m_tablesLaissees.join(QLatin1String("; "));
    // Added on a line of its own whatever the outcome, as a report may have finished one file
    // before a later one failed.
    if (!m_fichiersUtf8.isEmpty())
        fin += QLatin1Char('\n') + TexteUtf8 + QLatin1Char(' ') + m_fichiersUtf8.join(QLatin1String(", "));
    m_texteFin = fin;
    suivi.AfficherFinExport(fin, m_echec);
    // The object belongs to the caller and may not outlive this call.
    m_suivi = nullptr;
}

// Runs one query into one target. Returns false only when Preparer reports a refusal; database
// errors are thrown on after the target has been abandoned. preparer, when given, adjusts the
// table before Preparer runs. With progression false, as for a report's header and links, the
// displayed counts keep the values of the details.
bool TacheExport::ExporterRequete(SGBD& clone, const QString& requete, const QString& entete,
                                  bool progression, bool demander, const QString& cible,
                                  const std::function<void(ExportTable&)>& preparer)
{
    SuiviTacheExport* suivi = m_suivi;
    ExportTable table(
        requete, m_parametres.typeExport, m_parametres.codeFormat, cible, entete, clone,
        [suivi](const QString& nom) { return suivi ? suivi->DemanderRemplacement(nom) : true; }, demander,
        m_parametres.nomUtilisateur);
    if (preparer)
        preparer(table);
    bool refuse = false;
    table.Preparer(refuse);
    if (refuse)
        return false;
    const int nbLignes = table.NbLignes();
    int nbExportees = 0;
    if (progression) {
        m_nbLignes = nbLignes;
        m_nbExportees = 0;
    }
    // The count shown at the end is what the target holds: none of a file that could not be
    // completed or was cancelled (the older one stays), a server table's committed rows.
    const auto compterEcrites = [&] {
        if (progression && table.NbEcrites() != nbExportees) {
            m_nbExportees = table.NbEcrites();
            m_suivi->AfficherProgression(table.NbEcrites(), nbLignes);
        }
    };
    try {
        while (table.ExporterLigneSuivante()) {
            ++nbExportees;
            if (progression) {
                m_nbExportees = nbExportees;
                m_suivi->AfficherProgression(nbExportees, nbLignes);
            }
            // Tested after each row, so a pause or a cancel takes effect once the current row is
            // done.
            AttendrePause();
            if (m_annule)
                break;
        }
        // Terminer stands inside the try: an error while completing the target leads to Abandonner
        // just like an error on a row.
        if (m_annule)
            Abandonner(table);
        else
            table.Terminer();
    } catch (const ErreurBaseDeDonnees&) {
        // The order counts: the rows are counted after Abandonner, once it is settled what remains
        // in the target. The error then goes on to Executer, which chooses the end text.
        Abandonner(table);
        compterEcrites();
        throw;
    }
    compterEcrites();
    if (table.EnUtf8())
        m_fichiersUtf8 << QFileInfo(table.NomCible()).fileName();
    // A row that could not be written (or a source that grew or shrank meanwhile) leaves the table
    // short of its count: the end text says so.
    if (table.Interrompue() || m_annule)
        m_complete = false;
    return true;
}

bool TacheExport::VersServeur() const
{
    return EstServeur(m_parametres.codeFormat);
}

// Gives the target up and, when a table stays behind, notes its name with the error text for the
// end message. Called for a cancel and for an error alike.
void TacheExport::Abandonner(ExportTable& table)
{
    table.Abandonner();
    if (table.TableLaissee())
        m_tablesLaissees << QStringLiteral("%1 (%2)").arg(table.NomTable(), table.MessageErreur());
}

// Exports the campaign's tracking rows, completed with the recipient table's own columns. The left
// join keeps a tracking row whose recipient no longer exists, with nulls in those columns.
bool TacheExport::ExporterDetails(SGBD& clone, const QString& cible)
{
    const int suivi = m_parametres.indiceSuivi;
    const int message = m_parametres.indiceMessageSuivi;
    const QString r = TablesMessage::ObtenirNomTableDestinataires(message, false);
    QStringList colonnes;
    for (const QString& nom : ListerColonnes(clone, r)) {
        // Email is already selected from DetSuivis, so the recipient table's copy is left out
        // along with the other columns named here.
        if (nom != QLatin1String("Email") && nom != QLatin1String("Indice Import") &&
            nom != QLatin1String("Indice Message") && nom != QLatin1String("Verrou"))
            colonnes << nom;
    }
    // The SELECT list and the header are both built from colonnes, in the same order; a column
    // added to one alone would shift the labels against the values.
    QString selection;
    for (const QString& nom : std::as_const(colonnes))
        selection += QStringLiteral(", %1.[%2]").arg(r, nom);
    const QString entete = Entete(LibellesDetails(colonnes));
    const QString detStat = TablesMessage::ObtenirNomTableDetStat(suivi);
    const QString& condition = m_parametres.condition;
    QString requete;
    // A campaign that has its own details table needs no filter on [Indice Suivi]; otherwise the
    // rows are picked out of the shared Det_Suivis. Both queries use the alias DetSuivis, so the
    // same condition fits either.
    if (clone.VerifierExistenceTable(detStat)) {
        // The values go into one arg call, which replaces the markers in a single pass. With
        // chained calls, a "%1" inside the condition, as in a LIKE pattern, would itself be taken
        // for a marker.
        requete = QStringLiteral(
                      "SELECT %1 as IdMessage ,DetSuivis.Date,DetSuivis.Email,DetSuivis.Status,"
                      "DetSuivis.[Read],DetSuivis.ReadDate,DetSuivis.NbClic, DetSuivis.Remove %2 FROM %3 "
                      "as DetSuivis LEFT JOIN %4 ON DetSuivis.[Indice Email] =  %4.[Indice Auto]  %5")
                      .arg(QString::number(message), selection, detStat, r,
                           condition.isEmpty() ? QString() : QStringLiteral("where ") + condition);
    } else {
        requete =
            QStringLiteral("SELECT %1 as IdMessage,DetSuivis.Date,DetSuivis.Email,DetSuivis.Status,"
                           "DetSuivis.[Read],DetSuivis.ReadDate,DetSuivis.NbClic, DetSuivis.Remove %2 FROM "
                           "Det_Suivis as DetSuivis LEFT JOIN %3 ON DetSuivis.[Indice Email] =  %3.[Indice "
                           "Auto]  WHERE [Indice Suivi]=%4 %5")
                .arg(QString::number(message), selection, r, QString::number(suivi),
                     // Between parentheses: an " OR " selection must not reach other campaigns' rows.
                     condition.isEmpty() ? QString() : QStringLiteral(" and (%1)").arg(condition));
    }
    return ExporterRequete(clone, requete, entete, true, true, cible);
}

// Exports the campaign's summary from Ent_Suivis. The left joins keep it when its folder or
// message no longer exists. The twelve labels follow the order of the twelve selected columns, so
// the two lists must change together.
bool TacheExport::ExporterEntete(SGBD& clone, const QString& cible)
{
    const QString requete =
        QStringLiteral(
            "SELECT [Date Heure],Dossier,Message,Status,[Nb Destinataires],[ToSent], [Nb Sent],[Nb "
            "Read],[NbLiensClic],[Nb Desabonnement],[Nb Email Liste Rouge],[Nb Email Invalid] FROM "
            "(Ent_Suivis LEFT JOIN Dossiers ON Ent_Suivis.[Indice Dossier] = Dossiers.[Indice "
            "Dossier]) LEFT JOIN Messages ON Ent_Suivis.[Indice Message] = Messages.[Indice Message] "
            "WHERE [Indice Suivi] = %1")
            .arg(m_parametres.indiceSuivi);
    const QString entete =
        QStringLiteral("Date Time;Folder;Campaign name;Status;Email list;To sent;Sent;Read;"
                       "Links visited;Remove;Remove List;Invalid email;");
    return ExporterRequete(clone, requete, entete, false, false, cible);
}

// Exports the campaign's link records. The condition on EntSuivisLiens drops the rows for which
// the left join found no partner, so only details with a matching link entry come out. Both keys
// are compared, the link's and the campaign's.
bool TacheExport::ExporterLiens(SGBD& clone, const QString& cible)
{
    const QString requete =
        QStringLiteral(
            "SELECT [Indice Email], Email, DateHeure, Lien FROM DetSuivisLiens LEFT JOIN EntSuivisLiens "
            "ON DetSuivisLiens.[Indice Suivi Lien] = EntSuivisLiens.[Indice Suivi Lien] and "
            "DetSuivisLiens.[Indice Suivi] = EntSuivisLiens.[Indice Suivi] WHERE "
            "EntSuivisLiens.[Indice Suivi] = %1")
            .arg(m_parametres.indiceSuivi);
    return ExporterRequete(clone, requete, QStringLiteral("Mail_ID;Email;Date Time;Link;"), false, false,
                           cible);
}

bool TacheExport::ExporterListeRouge(SGBD& clone, const QString& cible)
{
    // The general list is the one with IdDossier 0; for the other type the folder's own index is
    // used.
    const int dossier = m_parametres.typeExport == ExportListeRouge ? 0 : m_parametres.indiceDossier;
    const QString requete =
        QStringLiteral(
            "SELECT ListeRouge.Date, ListeRouge.Email, ListeRouge.[Indice Message], Messages.Message "
            "FROM ListeRouge LEFT JOIN Messages ON ListeRouge.[Indice Message] = Messages.[Indice "
            "Message] where IdDossier=%1")
            .arg(dossier);
    return ExporterRequete(clone, requete, QStringLiteral("Date Time;Email;MessageId;Message;"), true, true,
                           cible);
}

// Exports a message's recipient table under its own column names, restricted by the message's
// filter. The plain query is the starting point, and parPages offers ExportTable a way to read the
// same rows in pages.
bool TacheExport::ExporterDestinataires(SGBD& clone, const QString& cible)
{
    const QString r = TablesMessage::ObtenirNomTableDestinataires(m_parametres.indiceMessage, false);
    QString entete;
    QStringList selection;
    int colonneCle = -1;
    for (const QString& nom : ListerColonnes(clone, r)) {
        if (nom == QLatin1String("Indice Import") || nom == QLatin1String("Indice Message"))
            continue;
        // The key's position among the selected columns, taken before it is added and without
        // counting the skipped ones: for Indice Import, Indice Auto, Email it is 0.
        if (nom == QLatin1String("Indice Auto"))
            colonneCle = static_cast<int>(selection.size());
        entete += nom + QLatin1Char(';');
        selection << QStringLiteral("%1.[%2]").arg(r, nom);
    }
    QSqlDatabase connexion = clone.Connexion();
    const QString filtre = FiltreSQL(clone).ConstruireFiltreSQL(connexion, false, m_parametres.indiceMessage);
    const QString tete = QStringLiteral("SELECT %1 FROM %2 ").arg(selection.join(QLatin1String(", ")), r);
    QString requete = tete;
    // A filter of one character or less counts as no filter, here and in the paged query.
    if (filtre.size() > 1)
        requete += QStringLiteral(" where ") + filtre;
    // 10^6 recipients read by pages of their key where the whole result would stay in memory.
    const auto parPages = [&](ExportTable& table) {
        // Without the key column there is nothing to page by, and the plain query is used.
        if (colonneCle < 0)
            return;
        table.PaginerParCle(
            [=](const QVariant& derniereCle, int lignes) {
                // Each page starts after the last key read: a null key gives the first page, and a
                // last key of 5000 adds "[Indice Auto] > 5000" to the same filter. The ORDER BY is
                // what makes the last key of a page its highest; without it rows could be skipped
                // or repeated.
                QStringList conditions;
                // The parentheses keep an "or" inside the filter from escaping the key condition,
                // which would bring rows of earlier pages back.
                if (filtre.size() > 1)
                    conditions << QLatin1Char('(') + filtre + QLatin1Char(')');
                if (!derniereCle.isNull())
                    conditions
                        << QStringLiteral("%1.[Indice Auto] > %2").arg(r).arg(derniereCle.toLongLong());
                return tete +
                       (conditions.isEmpty()
                            ? QString()
                            : QStringLiteral(" where ") + conditions.join(QLatin1String(" and "))) +
                       QStringLiteral(" ORDER BY %1.[Indice Auto] LIMIT %2").arg(r).arg(lignes);
            },
            colonneCle);
    };
    return ExporterRequete(clone, requete, entete, true, true, cible, parPages);
}

// Takes the whole table, without a filter; the header names the two columns in the order of the
// SELECT.
bool TacheExport::ExporterDomainesExclus(SGBD& clone, const QString& cible)
{
    return ExporterRequete(clone, QStringLiteral("SELECT [Date],[Domain] FROM ExcludedDomains"),
                           QStringLiteral("Date;Domain;"), true, true, cible);
}

// Also serves the export types that Executer does not list, through its default case. UsedDate is
// renamed to Date, and the four labels follow the order of the SELECT.
bool TacheExport::ExporterHardBounces(SGBD& clone, const QString& cible)
{
    return ExporterRequete(
        clone, QStringLiteral("SELECT UsedDate as [Date],[Email],Status,[IdCampagne] FROM HardBounces"),
        QStringLiteral("Date;Email;Status;Campaign id;"), true, true, cible);
}
