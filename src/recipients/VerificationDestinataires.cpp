#include "recipients/VerificationDestinataires.h"

#include "core/Utils.h"
#include "core/VarGlob.h"
#include "database/ArretInstruction.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/NomColonneSQL.h"
#include "database/SGBD.h"
#include "database/TdmProg.h"
#include "database/dataset/DialecteSGBD.h"

#include <QHash>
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
    m_domainesLus.reset();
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
    // MySQL stores a recipient beside its neighbours by key. After each range, while its pages are
    // in the server's cache: this workstation's rows of the range go (the problem rows just read),
    // rather than in the rescan's clean-up, and the range's excluded domains are read, rather than
    // by the rescan's pass over the whole table, which comes from disk once the table outgrows the
    // cache.
    std::vector<int> domaines;
    std::optional<qint64> domainesJusquA;
    std::function<void(qint64, qint64)> apresTranche;
    if (mysql)
        apresTranche = [&](qint64 debut, qint64 fin) {
            m_sgbd.ExecuterRequeteConnexion(
                m_connexion, QStringLiteral("delete from DestinatairesProb where IndicePoste=%1 and %2 and "
                                            "IdEmail >= %3 and IdEmail < %4")
                                 .arg(poste, flags)
                                 .arg(debut)
                                 .arg(fin));
            LireDomainesExclus(domaines, domainesJusquA, fin);
            domainesJusquA = fin;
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
    if (domainesJusquA && !Etat.Interrompue) {
        LireDomainesExclus(domaines, domainesJusquA, std::nullopt);
        if (!Etat.Interrompue)
            m_domainesLus = std::move(domaines);
    }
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
    // The previous rows in the order they are stored: SQLite keeps them in the order they were
    // written (the addresses'), MySQL in that of its primary key.
    const bool sqlite = m_sgbd.CodeSGBD() == SGBD::CodeSQLite;
    const QString colonne = sqlite ? QStringLiteral("rowid") : QStringLiteral("IdEmail");
    if (!(sqlite && ViderProblemesSiSeul()))
        SupprimerParTranches(
            colonne, {},
            [&](qint64 debut, qint64 fin) {
                return QStringLiteral("DELETE FROM DestinatairesProb where IndicePoste=%1 and %2 >= %3 and "
                                      "%2 < %4")
                    .arg(poste, colonne)
                    .arg(debut)
                    .arg(fin);
            },
            {}, false);
    std::vector<int> domainesExclus;
    if (m_domainesLus)
        domainesExclus = std::move(*m_domainesLus);
    else
        domainesExclus = LireDomainesExclus();
    m_domainesLus.reset();
    if (Interrompre())
        return;
    ParcourirAdresses(doublonsAutorises, domainesExclus);
    if (m_suivi.progression)
        m_suivi.progression();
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

std::vector<int> VerificationDestinataires::LireDomainesExclus()
{
    std::vector<int> cles;
    LireDomainesExclus(cles, std::nullopt, std::nullopt);
    cles.shrink_to_fit();
    return cles;
}

void VerificationDestinataires::LireDomainesExclus(std::vector<int>& cles, std::optional<qint64> debut,
                                                   std::optional<qint64> fin)
{
    // The recipient table has no index on its domain, and the address pass reads by the address
    // index alone: one pass in key order, by pages so that the client of MySQL never holds more
    // than one; the keys, sorted, are what the scan holds beyond a page (4 bytes a recipient).
    const QString& t = m_parametres.tableDestinataires;
    const QString pagination = DialecteSGBD(m_sgbd).ClausePagination(LignesParPage, 0);
    const size_t dejaLues = cles.size();
    bool derniere = false;
    while (!derniere && !Interrompre()) {
        QString sql = QStringLiteral("select [%1].[Indice Auto] from [%1] where [%1].[Domaine] in (select "
                                     "[Domain] from ExcludedDomains)")
                          .arg(t);
        if (m_parametres.filtre.size() > 1)
            sql += QStringLiteral(" and (") + m_parametres.filtre + QLatin1Char(')');
        if (cles.size() > dejaLues)
            sql += QStringLiteral(" and [%1].[Indice Auto] > %2").arg(t).arg(cles.back());
        else if (debut)
            sql += QStringLiteral(" and [%1].[Indice Auto] >= %2").arg(t).arg(*debut);
        if (fin)
            sql += QStringLiteral(" and [%1].[Indice Auto] < %2").arg(t).arg(*fin);
        sql = m_sgbd.TraduireSQL(sql + QStringLiteral(" order by [%1].[Indice Auto]").arg(t) + pagination);
        std::lock_guard verrou(m_sgbd.Verrou());
        QSqlQuery requete(m_connexion);
        requete.setForwardOnly(true);
        if (!requete.exec(sql))
            throw ErreurBaseDeDonnees(requete.lastError(), sql);
        const size_t avant = cles.size();
        while (requete.next())
            cles.push_back(requete.value(0).toInt());
        derniere = cles.size() - avant < static_cast<size_t>(LignesParPage);
    }
}

QString VerificationDestinataires::Apres(const Position& position) const
{
    const QString& t = m_parametres.tableDestinataires;
    if (position.nulle)
        return QStringLiteral("([%1].Email is null and [%1].[Indice Auto] > %2 or [%1].Email is not null)")
            .arg(t, QString::number(position.cle));
    return QStringLiteral("[%1].Email >= %2 and ([%1].Email > %2 or [%1].[Indice Auto] > %3)")
        .arg(t, m_sgbd.FormaterTexteSQL(position.adresse), QString::number(position.cle));
}

QString VerificationDestinataires::JusquA(const Position& position) const
{
    return QStringLiteral("[%1].Email <= %2 and ([%1].Email < %2 or [%1].[Indice Auto] <= %3)")
        .arg(m_parametres.tableDestinataires, m_sgbd.FormaterTexteSQL(position.adresse),
             QString::number(position.cle));
}

void VerificationDestinataires::MarquerListes(std::vector<Probleme>& page, const Position* debut,
                                              const Position& fin, const QString& premiereAdresse)
{
    // The list tests of one page, one join each, driven from the list's address index between the
    // page's first and last addresses (the join's equality keeps a match between them), so that
    // only the page's matches are held: the client of MySQL holds a whole result. The columns
    // compare without regard to case on every kind.
    const QString& t = m_parametres.tableDestinataires;
    QStringList bornes;
    if (m_parametres.filtre.size() > 1)
        bornes << QLatin1Char('(') + m_parametres.filtre + QLatin1Char(')');
    if (debut)
        bornes << Apres(*debut);
    bornes << JusquA(fin);
    const QString premiere = m_sgbd.FormaterTexteSQL(premiereAdresse);
    const QString derniere = m_sgbd.FormaterTexteSQL(fin.adresse);
    QHash<int, FlagsListes> listes;
    const auto lire = [&](const QString& liste, const QString& condition, bool listeRouge) {
        const QString sql = m_sgbd.TraduireSQL(
            QStringLiteral("select [%1].[Indice Auto] from %2 inner join [%1] on [%1].Email = %2.Email where "
                           "%2.Email >= %3 and %2.Email <= %4 and ")
                .arg(t, liste, premiere, derniere) +
            condition + bornes.join(QStringLiteral(" and ")));
        QSqlQuery requete(m_connexion);
        requete.setForwardOnly(true);
        if (!requete.exec(sql))
            throw ErreurBaseDeDonnees(requete.lastError(), sql);
        while (requete.next()) {
            FlagsListes& flags = listes[requete.value(0).toInt()];
            (listeRouge ? flags.listeRouge : flags.hardBounce) = true;
        }
    };
    {
        std::lock_guard verrou(m_sgbd.Verrou());
        lire(QStringLiteral("ListeRouge"),
             QStringLiteral("(ListeRouge.IdDossier = 0 or ListeRouge.IdDossier = %1) and ")
                 .arg(m_parametres.indiceDossier),
             true);
        lire(QStringLiteral("HardBounces"), {}, false);
    }
    if (listes.isEmpty())
        return;
    for (Probleme& p : page) {
        if (const auto trouve = listes.constFind(p.idEmail); trouve != listes.constEnd()) {
            p.listeRouge = p.listeRouge || trouve->listeRouge;
            p.hardBounce = trouve->hardBounce;
        }
    }
}

void VerificationDestinataires::ParcourirAdresses(bool doublonsAutorises,
                                                  const std::vector<int>& domainesExclus)
{
    // One pass in address order: the address rule and the duplicates (neighbours equal once
    // lower-cased; the first of them is not flagged). Read by pages from the last address and key
    // seen (the address index serves each), each page's problems written before the next: MySQL's
    // client holds a whole result in memory, and the problems of 10^6 rows would be as many. The
    // lists are read for each page: what is held stays bounded by a page, but for the keys of the
    // recipients in an excluded domain.
    const QString& t = m_parametres.tableDestinataires;
    const QString colonnes = ColonnesObligatoires();
    const int nombreColonnes = m_colonnesExaminees;
    QString precedente;
    bool premiere = true;
    bool fin = false;
    Position derniere;
    std::vector<Probleme> page;
    // A kind that cannot page reads every row at once.
    const QString pagination = DialecteSGBD(m_sgbd).ClausePagination(LignesParPage, 0);
    while (!fin && !Etat.Interrompue) {
        QStringList conditions;
        if (m_parametres.filtre.size() > 1)
            conditions << QLatin1Char('(') + m_parametres.filtre + QLatin1Char(')');
        if (!premiere)
            conditions << Apres(derniere);
        const QString sql = m_sgbd.TraduireSQL(
            QStringLiteral("select [%1].[Indice Auto], [%1].Email%2 from [%1]%3 order by [%1].Email, "
                           "[%1].[Indice Auto]")
                .arg(t, colonnes,
                     conditions.isEmpty() ? QString()
                                          : QStringLiteral(" where ") + conditions.join(" and ")) +
            pagination);
        const std::optional<Position> debut = premiere ? std::nullopt : std::optional<Position>(derniere);
        QString premiereAdresse;
        bool adresses = false;
        {
            std::lock_guard verrou(m_sgbd.Verrou());
            QSqlQuery requete(m_connexion);
            requete.setForwardOnly(true);
            if (!requete.exec(sql))
                throw ErreurBaseDeDonnees(requete.lastError(), sql);
            while (requete.next()) {
                Probleme p;
                p.idEmail = requete.value(0).toInt();
                const QVariant adresse = requete.value(1);
                derniere = {adresse.isNull(), adresse.toString(), p.idEmail};
                if (!derniere.nulle && !std::exchange(adresses, true))
                    premiereAdresse = derniere.adresse;
                p.email = derniere.adresse.toLower();
                p.invalide = !VerifierSyntaxeEmail(QStringView(p.email).trimmed());
                p.listeRouge = std::binary_search(domainesExclus.begin(), domainesExclus.end(), p.idEmail);
                for (int i = 0; i < nombreColonnes && !p.incomplet; ++i)
                    p.incomplet = requete.value(2 + i).toString().trimmed().isEmpty();
                if (!doublonsAutorises) {
                    if (!premiere && p.email == precedente)
                        p.doublon = true;
                    else
                        precedente = p.email;
                }
                premiere = false;
                page.push_back(std::move(p));
            }
        }
        const int lues = static_cast<int>(page.size());
        fin = lues < LignesParPage;
        // Null addresses come first: a page of them alone is on no list.
        if (adresses)
            MarquerListes(page, debut ? &*debut : nullptr, derniere, premiereAdresse);
        std::erase_if(page, [](const Probleme& p) {
            return !(p.doublon || p.incomplet || p.invalide || p.listeRouge || p.hardBounce);
        });
        Etat.NbTraites += lues;
        // Outside the lock: the report waits for the window's thread, which may be waiting for it.
        if (m_suivi.progression)
            m_suivi.progression();
        Ecrire(page);
        page.clear();
        if (Interrompre())
            break;
    }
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
