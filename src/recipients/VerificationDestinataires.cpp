#include "recipients/VerificationDestinataires.h"

#include "core/Utils.h"
#include "core/VarGlob.h"
#include "database/ArretInstruction.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/NomColonneSQL.h"
#include "database/SGBD.h"
#include "database/TdmProg.h"
#include "database/dataset/DialecteSGBD.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace {

int Pourcent(qint64 fait, qint64 total)
{
    if (total <= 0)
        return 0;
    return static_cast<int>(qBound(qint64(0), fait * 100 / total, qint64(100)));
}

} // namespace

VerificationDestinataires::VerificationDestinataires(SGBD& sgbd, const QSqlDatabase& connexion,
                                                     Parametres parametres, Suivi suivi)
    : m_sgbd(sgbd), m_connexion(connexion), m_parametres(std::move(parametres)), m_suivi(std::move(suivi))
{
}

VerificationDestinataires::Parametres VerificationDestinataires::ParametresMessageOuvert()
{
    const int message = varGlob().IndiceMessage;
    Parametres parametres;
    parametres.tableDestinataires = TdmProg::ObtenirNomTableDestinataires(message);
    parametres.filtre = dmProg->ConstruireFiltreSQL(dmProg->sqlConnectionTachePrincipale, false, message);
    parametres.indiceDossier = varGlob().IndiceDossier;
    parametres.indicePoste = varGlob().DonnerIndicePoste();
    return parametres;
}

int VerificationDestinataires::Compteurs::PourcentAnalyse() const
{
    return Pourcent(NbTraites, TotalDestinataires);
}

int VerificationDestinataires::Compteurs::PourcentSuppression() const
{
    return Pourcent(NbSupprimes, NbASupprimer);
}

QString VerificationDestinataires::Condition() const
{
    return m_parametres.filtre.size() > 1 ? QStringLiteral(" where ") + m_parametres.filtre : QString();
}

// The columns to examine that the recipient table has (a used tag may name no column).
QString VerificationDestinataires::ColonnesObligatoires()
{
    m_colonnesExaminees = 0;
    if (m_parametres.colonnesObligatoires.isEmpty())
        return {};
    QSqlRecord structure;
    {
        std::lock_guard verrou(m_sgbd.Verrou());
        const QString sql = m_sgbd.TraduireSQL(
            QStringLiteral("select * from [%1] where 1=0").arg(m_parametres.tableDestinataires));
        QSqlQuery requete(m_connexion);
        if (!requete.exec(sql))
            throw ErreurBaseDeDonnees(requete.lastError(), sql);
        structure = requete.record();
    }
    QString colonnes;
    for (int i = 0; i < structure.count(); ++i) {
        const QString colonne = structure.fieldName(i);
        if (!m_parametres.colonnesObligatoires.contains(colonne, Qt::CaseInsensitive))
            continue;
        if (!NomColonneSQLAcceptable(colonne))
            throw ErreurBaseDeDonnees(MessageNomColonneSQLRefuse(colonne));
        colonnes += QStringLiteral(", [%1].[%2]").arg(m_parametres.tableDestinataires, colonne);
        ++m_colonnesExaminees;
    }
    return colonnes;
}

bool VerificationDestinataires::Interrompre()
{
    if (m_suivi.interrompre && m_suivi.interrompre())
        Etat.Interrompue = true;
    return Etat.Interrompue;
}

bool VerificationDestinataires::SupprimerProblemes(bool invalides, bool listeRouge, bool bounces,
                                                   bool doublons)
{
    QStringList termes;
    const QString vrai = m_sgbd.LiteralVrai();
    if (invalides)
        termes << QStringLiteral("DestinatairesProb.[Invalide] = ") + vrai;
    if (listeRouge)
        termes << QStringLiteral("DestinatairesProb.[RedList] = ") + vrai;
    if (bounces)
        termes << QStringLiteral("DestinatairesProb.[HardBounce] = ") + vrai;
    if (doublons)
        termes << QStringLiteral("DestinatairesProb.[Doublon] = ") + vrai;
    Etat.NbASupprimer = Etat.NbSupprimes = 0;
    if (m_suivi.progressionSuppression)
        m_suivi.progressionSuppression();
    if (termes.isEmpty())
        return false;
    const QString flags = QLatin1Char('(') + termes.join(QStringLiteral(" or ")) + QLatin1Char(')');
    const QString poste = QString::number(m_parametres.indicePoste);
    const QString selection =
        QStringLiteral("SELECT IdEmail from DestinatairesProb WHERE %1 and IndicePoste=%2").arg(flags, poste);
    Etat.NbASupprimer = m_sgbd.CompterLignesRequeteConnexion(m_connexion, selection);
    if (Etat.NbASupprimer < 1)
        return false;
    if (Interrompre())
        return true;
    // MySQL runs a DELETE's IN (subquery) once per recipient row; a join reads the problem rows
    // once.
    const QString& table = m_parametres.tableDestinataires;
    const bool mysql = m_sgbd.CodeSGBD() == SGBD::CodeMySQL;
    // MySQL: this workstation's rows of each range go with its recipients, while the range's pages
    // are in the server's cache, rather than in the rescan's clean-up.
    std::function<void(qint64, qint64)> apresTranche;
    if (mysql)
        apresTranche = [&](qint64 debut, qint64 fin) {
            m_sgbd.ExecuterRequeteConnexion(
                m_connexion, QStringLiteral("delete from DestinatairesProb where IndicePoste=%1 and %2 and "
                                            "IdEmail >= %3 and IdEmail < %4")
                                 .arg(poste, flags)
                                 .arg(debut)
                                 .arg(fin));
        };
    SupprimerParTranches(
        QStringLiteral("IdEmail"), flags,
        [&](qint64 debut, qint64 fin) {
            const QString tranche = QStringLiteral(" and DestinatairesProb.IdEmail >= %1 and "
                                                   "DestinatairesProb.IdEmail < %2")
                                        .arg(debut)
                                        .arg(fin);
            return mysql ? QStringLiteral("delete [%1] from [%1] inner join DestinatairesProb on "
                                          "DestinatairesProb.IdEmail = [%1].[Indice Auto] where %2 and "
                                          "DestinatairesProb.IndicePoste=%3")
                                   .arg(table, flags, poste) +
                               tranche
                         : QStringLiteral("delete from [%1] where [Indice Auto] >= %2 and [Indice Auto] < %3 "
                                          "and [Indice Auto] in (%4")
                                   .arg(table)
                                   .arg(debut)
                                   .arg(fin)
                                   .arg(selection) +
                               tranche + QLatin1Char(')');
        },
        [this](int supprimes) {
            Etat.NbSupprimes += supprimes;
            if (m_suivi.progressionSuppression)
                m_suivi.progressionSuppression();
        },
        true, apresTranche);
    if (Etat.Interrompue && !mysql)
        OublierProblemesSupprimes();
    return true;
}

// SQLite: a deletion stopped midway skips the rescan that clears the problem rows, so those of the
// recipients it deleted would still be listed and counted (MySQL drops them range by range). Not
// stoppable: it reads this workstation's problem rows once, by key.
void VerificationDestinataires::OublierProblemesSupprimes()
{
    m_sgbd.ExecuterRequeteConnexion(
        m_connexion,
        QStringLiteral("delete from DestinatairesProb where IndicePoste=%1 and IdEmail not in (select "
                       "[Indice Auto] from [%2])")
            .arg(QString::number(m_parametres.indicePoste), m_parametres.tableDestinataires));
}

// One statement per range of keys, each its own transaction: a single statement over 10^6 rows
// keeps every row's undo and locks to its end, and its time grows faster than the rows.
int VerificationDestinataires::SupprimerParTranches(
    const QString& colonne, const QString& condition,
    const std::function<QString(qint64 debut, qint64 fin)>& suppression,
    const std::function<void(int supprimes)>& progression, bool interruptible,
    const std::function<void(qint64 debut, qint64 fin)>& ensuite)
{
    QSqlQuery bornes;
    {
        std::lock_guard verrou(m_sgbd.Verrou());
        const QString sql = m_sgbd.TraduireSQL(
            QStringLiteral("select min(%1), max(%1) from DestinatairesProb where IndicePoste=%2")
                .arg(colonne)
                .arg(m_parametres.indicePoste) +
            (condition.isEmpty() ? QString() : QStringLiteral(" and ") + condition));
        bornes = QSqlQuery(m_connexion);
        if (!bornes.exec(sql))
            throw ErreurBaseDeDonnees(bornes.lastError(), sql);
    }
    if (!bornes.next() || bornes.value(0).isNull())
        return 0;
    const qint64 premiere = bornes.value(0).toLongLong();
    const qint64 derniere = bornes.value(1).toLongLong();
    bornes.finish();
    int total = 0;
    const bool arretable = interruptible && m_suivi.arretable;
    for (qint64 debut = premiere; debut <= derniere; debut += ClesParTranche) {
        const QString sql = suppression(debut, debut + ClesParTranche);
        // A range is counted once committed, before anything else can stop the run: a stop that
        // came while its statement ran to its end still finds it committed.
        std::optional<int> supprimes;
        bool comptee = false;
        const auto compter = [&] {
            comptee = true;
            total += *supprimes;
            if (progression)
                progression(*supprimes);
        };
        const auto tranche = [&] { supprimes = m_sgbd.ExecuterRequeteConnexion(m_connexion, sql); };
        try {
            if (arretable)
                m_suivi.arretable(tranche);
            else
                tranche();
            compter();
            if (ensuite) {
                const auto apres = [&] { ensuite(debut, debut + ClesParTranche); };
                if (arretable)
                    m_suivi.arretable(apres);
                else
                    apres();
            }
        } catch (const ArretInstruction::Arret&) {
            if (supprimes && !comptee)
                compter();
            Etat.Interrompue = true;
            break;
        }
        if (interruptible && debut + ClesParTranche <= derniere && Interrompre())
            break;
    }
    return total;
}

int VerificationDestinataires::CompterDestinataires() const
{
    return m_sgbd.CompterLignesRequeteConnexion(
        m_connexion,
        QStringLiteral("select [%1].* from [%1]").arg(m_parametres.tableDestinataires) + Condition());
}

void VerificationDestinataires::Analyser(bool doublonsAutorises)
{
    Etat.TotalDestinataires = CompterDestinataires();
    Etat.NbTraites = Etat.NbProblemes = 0;
    if (m_suivi.progression)
        m_suivi.progression();
    const QString poste = QString::number(m_parametres.indicePoste);
    if (!(m_sgbd.CodeSGBD() == SGBD::CodeSQLite && ViderProblemesSiSeul()) && !Arretable([&] {
            m_sgbd.ExecuterRequeteConnexion(
                m_connexion, QStringLiteral("DELETE FROM DestinatairesProb where IndicePoste=%1").arg(poste));
        }))
        return;
    if (Interrompre())
        return;
    ParcourirCles();
    if (Etat.Interrompue || !Arretable([this] { MarquerListes(); }))
        return;
    if (!doublonsAutorises && !Arretable([this] { MarquerDoublons(); }))
        return;
    Etat.NbProblemes = static_cast<int>(m_sgbd.CompterLignesRequeteConnexion(
        m_connexion,
        QStringLiteral("select IdEmail from DestinatairesProb where IndicePoste=%1").arg(poste)));
    if (m_suivi.progression)
        m_suivi.progression();
}

bool VerificationDestinataires::Arretable(const std::function<void()>& instruction)
{
    try {
        if (m_suivi.arretable)
            m_suivi.arretable(instruction);
        else
            instruction();
    } catch (const ArretInstruction::Arret&) {
        Etat.Interrompue = true;
    }
    return !Etat.Interrompue;
}

// SQLite empties a table without a WHERE clause by freeing its pages, without removing each row's
// entry from the key index (random pages: the clean-up of 3·10^5 rows by ranges took 28 times
// that of 3·10^4). The write lock taken first keeps another workstation from adding rows between
// the check and the deletion.
bool VerificationDestinataires::ViderProblemesSiSeul()
{
    std::lock_guard verrou(m_sgbd.Verrou());
    QSqlQuery requete(m_connexion);
    const auto executer = [&](const QString& sql) {
        if (!requete.exec(sql))
            throw ErreurBaseDeDonnees(requete.lastError(), sql);
    };
    executer(QStringLiteral("BEGIN IMMEDIATE"));
    try {
        // Each test reads the key index at one place; a null workstation is another's too.
        executer(
            QStringLiteral("SELECT 1 FROM DestinatairesProb WHERE IndicePoste < %1 OR IndicePoste > %1 OR "
                           "IndicePoste IS NULL LIMIT 1")
                .arg(m_parametres.indicePoste));
        const bool autres = requete.next();
        requete.finish();
        if (!autres)
            executer(QStringLiteral("DELETE FROM DestinatairesProb"));
        executer(QStringLiteral("COMMIT"));
        return !autres;
    } catch (...) {
        QSqlQuery(m_connexion).exec(QStringLiteral("ROLLBACK"));
        throw;
    }
}

void VerificationDestinataires::ParcourirCles()
{
    // The address rule is the program's own and a mandatory column is empty once trimmed as the
    // program trims: one pass in key order, which the table is stored in, by pages read from the
    // last key seen (MySQL's client holds a whole result in memory), each page's problems written
    // before the next.
    const QString& t = m_parametres.tableDestinataires;
    const QString colonnes = ColonnesObligatoires();
    const int nombreColonnes = m_colonnesExaminees;
    const QString pagination = DialecteSGBD(m_sgbd).ClausePagination(LignesParPage, 0);
    std::optional<int> derniere;
    std::vector<Probleme> page;
    bool fin = false;
    while (!fin && !Interrompre()) {
        QStringList conditions;
        if (m_parametres.filtre.size() > 1)
            conditions << QLatin1Char('(') + m_parametres.filtre + QLatin1Char(')');
        if (derniere)
            conditions << QStringLiteral("[%1].[Indice Auto] > %2").arg(t).arg(*derniere);
        const QString sql = m_sgbd.TraduireSQL(
            QStringLiteral("select [%1].[Indice Auto], [%1].Email%2 from [%1]%3 order by [%1].[Indice Auto]")
                .arg(t, colonnes,
                     conditions.isEmpty() ? QString()
                                          : QStringLiteral(" where ") + conditions.join(" and ")) +
            pagination);
        int lues = 0;
        {
            std::lock_guard verrou(m_sgbd.Verrou());
            QSqlQuery requete(m_connexion);
            requete.setForwardOnly(true);
            if (!requete.exec(sql))
                throw ErreurBaseDeDonnees(requete.lastError(), sql);
            while (requete.next()) {
                ++lues;
                Probleme p;
                p.idEmail = requete.value(0).toInt();
                derniere = p.idEmail;
                p.email = requete.value(1).toString().toLower();
                p.invalide = !VerifierSyntaxeEmail(QStringView(p.email).trimmed());
                for (int i = 0; i < nombreColonnes && !p.incomplet; ++i)
                    p.incomplet = requete.value(2 + i).toString().trimmed().isEmpty();
                if (p.invalide || p.incomplet)
                    page.push_back(std::move(p));
            }
        }
        fin = lues < LignesParPage;
        Etat.NbTraites += lues;
        // Outside the lock: the report waits for the window's thread, which may be waiting for it.
        if (m_suivi.progression)
            m_suivi.progression();
        Ecrire(page);
        page.clear();
    }
}

// A statement's rows add their flags to those already written for the same recipient.
QString VerificationDestinataires::Fusion(const QStringList& flags) const
{
    QStringList affectations;
    const bool mysql = m_sgbd.CodeSGBD() == SGBD::CodeMySQL;
    for (const QString& flag : flags)
        affectations
            << (mysql ? QStringLiteral("%1 = VALUES(%1)") : QStringLiteral("%1 = excluded.%1")).arg(flag);
    return (mysql ? QStringLiteral(" ON DUPLICATE KEY UPDATE ")
                  : QStringLiteral(" ON CONFLICT (IndicePoste, IdEmail) DO UPDATE SET ")) +
           affectations.join(QStringLiteral(", "));
}

QString VerificationDestinataires::Insertion() const
{
    return QStringLiteral("INSERT INTO DestinatairesProb (IndicePoste, IdEmail, Email, Doublon, Incomplet, "
                          "Invalide, RedList, HardBounce) SELECT %1, ")
        .arg(m_parametres.indicePoste);
}

// The recipients a remove list (the global one or the current folder's), an excluded domain or the
// hard bounces hold: a statement for each, driven from the list (its addresses looked up in the
// recipients' address index) or, for the domains, one pass over the recipients, rather than three
// look-ups for every recipient. The columns compare without regard to case on every kind.
void VerificationDestinataires::MarquerListes()
{
    const QString& t = m_parametres.tableDestinataires;
    const QString vrai = m_sgbd.LiteralVrai();
    const QString faux = m_sgbd.LiteralFaux();
    const QString condition =
        QStringLiteral(" WHERE ") + (m_parametres.filtre.size() > 1
                                         ? QLatin1Char('(') + m_parametres.filtre + QLatin1Char(')')
                                         : QStringLiteral("1 = 1"));
    const auto marquer = [&](bool listeRouge, const QString& source, const QString& restriction) {
        m_sgbd.ExecuterRequeteConnexion(
            m_connexion,
            Insertion() +
                QStringLiteral(
                    "[%1].[Indice Auto], lower(coalesce([%1].Email, '')), %2, %2, %2, %3, %4 FROM ")
                    .arg(t, faux, listeRouge ? vrai : faux, listeRouge ? faux : vrai) +
                source + condition + restriction +
                Fusion({listeRouge ? QStringLiteral("RedList") : QStringLiteral("HardBounce")}));
    };
    marquer(true, QStringLiteral("ListeRouge INNER JOIN [%1] ON [%1].Email = ListeRouge.Email").arg(t),
            QStringLiteral(" AND (ListeRouge.IdDossier = 0 OR ListeRouge.IdDossier = %1)")
                .arg(m_parametres.indiceDossier));
    marquer(true, QStringLiteral("[%1]").arg(t),
            QStringLiteral(" AND [%1].Domaine IN (SELECT [Domain] FROM ExcludedDomains)").arg(t));
    marquer(false, QStringLiteral("HardBounces INNER JOIN [%1] ON [%1].Email = HardBounces.Email").arg(t),
            {});
}

// One statement: in address order, key breaking ties, a recipient whose address once lower-cased
// is that of the recipient before it (the first of equal addresses is not flagged; no address
// counts as an empty one).
void VerificationDestinataires::MarquerDoublons()
{
    const QString& t = m_parametres.tableDestinataires;
    const QString adresse = QStringLiteral("lower(coalesce([%1].Email, ''))").arg(t);
    const QString vrai = m_sgbd.LiteralVrai();
    const QString faux = m_sgbd.LiteralFaux();
    // MySQL compares texts by the column's collation, which ignores case, accents and trailing
    // spaces: the bytes are compared instead.
    const QString egales = m_sgbd.CodeSGBD() == SGBD::CodeMySQL
                               ? QStringLiteral("cast(x_.adresse as binary) = cast(x_.precedente as binary)")
                               : QStringLiteral("x_.adresse = x_.precedente");
    // Equal addresses once lower-cased are equal for the column too, so they sort side by side:
    // only the addresses the column holds more than once (found on its index), and the empty
    // ones, need their neighbours compared.
    QString candidats = QStringLiteral("([%1].Email IN (SELECT Email FROM [%1] GROUP BY Email HAVING "
                                       "count(*) > 1) OR [%1].Email IS NULL OR [%1].Email = '')")
                            .arg(t);
    if (m_parametres.filtre.size() > 1)
        candidats += QStringLiteral(" AND (") + m_parametres.filtre + QLatin1Char(')');
    const QString sql =
        Insertion() +
        QStringLiteral("x_.cle, x_.adresse, %1, %2, %2, %2, %2 FROM (SELECT [%3].[Indice Auto] AS cle, %4 AS "
                       "adresse, lag(%4) OVER (ORDER BY [%3].Email, [%3].[Indice Auto]) AS precedente FROM "
                       "[%3] WHERE %5) "
                       "x_ WHERE ")
            .arg(vrai, faux, t, adresse, candidats) +
        egales + Fusion({QStringLiteral("Doublon")});
    m_sgbd.ExecuterRequeteConnexion(m_connexion, sql);
}

void VerificationDestinataires::Ecrire(const std::vector<Probleme>& problemes)
{
    size_t debut = 0;
    while (debut < problemes.size()) {
        const size_t fin = std::min(problemes.size(), debut + TailleLot);
        EcrireLot(problemes, debut, fin);
        Etat.NbProblemes += static_cast<int>(fin - debut);
        debut = fin;
        // Outside the lock: the report waits for the window's thread.
        if (m_suivi.progression)
            m_suivi.progression();
        if (Interrompre())
            return;
    }
}

// Multi-row inserts: one statement per hundred rows, one transaction per batch.
void VerificationDestinataires::EcrireLot(const std::vector<Probleme>& problemes, size_t debut, size_t fin)
{
    constexpr size_t LignesParInstruction = 100;
    const QString vrai = m_sgbd.LiteralVrai();
    const QString faux = m_sgbd.LiteralFaux();
    const QString poste = QString::number(m_parametres.indicePoste);
    const auto booleen = [&](bool valeur) { return valeur ? vrai : faux; };
    std::lock_guard verrou(m_sgbd.Verrou());
    if (!m_connexion.transaction())
        throw ErreurBaseDeDonnees(m_connexion.lastError());
    try {
        for (size_t i = debut; i < fin; i += LignesParInstruction) {
            QStringList valeurs;
            for (size_t j = i; j < std::min(fin, i + LignesParInstruction); ++j) {
                const Probleme& p = problemes[j];
                valeurs << QLatin1Char('(') + poste + QLatin1Char(',') + QString::number(p.idEmail) +
                               QLatin1Char(',') + m_sgbd.FormaterTexteSQL(p.email) + QLatin1Char(',') +
                               booleen(p.doublon) + QLatin1Char(',') + booleen(p.incomplet) +
                               QLatin1Char(',') + booleen(p.invalide) + QLatin1Char(',') +
                               booleen(p.listeRouge) + QLatin1Char(',') + booleen(p.hardBounce) +
                               QLatin1Char(')');
            }
            const QString sql = m_sgbd.TraduireSQL(
                QStringLiteral(
                    "INSERT INTO DestinatairesProb (IndicePoste, IdEmail, Email, Doublon, Incomplet, "
                    "Invalide, RedList, HardBounce) VALUES ") +
                valeurs.join(QLatin1Char(',')));
            QSqlQuery insertion(m_connexion);
            if (!insertion.exec(sql))
                throw ErreurBaseDeDonnees(insertion.lastError(), sql.left(300));
        }
        if (!m_connexion.commit())
            throw ErreurBaseDeDonnees(m_connexion.lastError());
    } catch (...) {
        m_connexion.rollback();
        throw;
    }
}
