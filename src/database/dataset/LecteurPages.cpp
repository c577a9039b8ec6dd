#include "database/dataset/LecteurPages.h"

#include "database/EnvoiSQL.h"

#include "database/ErreurBaseDeDonnees.h"
#include "database/SGBD.h"
#include "database/dataset/DialecteSQL.h"
#include "database/dataset/ValeursEnLigne.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlRecord>

#include <algorithm>
#include <mutex>

namespace {

QString Identifiant(const QString& nom)
{
    return QLatin1Char('[') + nom + QLatin1Char(']');
}

qsizetype ChercherHorsTexte(const QString& sql, const QString& motif, bool dernier)
{
    // Line breaks and tabs count as blanks around the words looked for.
    QString minuscules = sql.toLower();
    for (QChar& c : minuscules)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QLatin1Char('\t'))
            c = QLatin1Char(' ');
    qsizetype trouve = -1;
    bool dansTexte = false;
    bool dansNom = false;
    for (qsizetype i = 0; i < minuscules.size(); ++i) {
        const QChar c = minuscules.at(i);
        if (!dansNom && c == QLatin1Char('\''))
            dansTexte = !dansTexte;
        else if (!dansTexte && c == QLatin1Char('['))
            dansNom = true;
        else if (!dansTexte && c == QLatin1Char(']'))
            dansNom = false;
        else if (!dansTexte && !dansNom && minuscules.mid(i, motif.size()) == motif) {
            trouve = i;
            if (!dernier)
                return trouve;
        }
    }
    return trouve;
}

// Where `v` lies between `a` and `b` (0 at a, 1 at b), told from the values alone: numbers and
// dates by value, texts by their first characters after the part a and b share, letter case
// ignored; -1 when it cannot be told. It only chooses the end a count starts from.
double Fraction(const QVariant& a, const QVariant& v, const QVariant& b)
{
    if (a.isNull() || v.isNull() || b.isNull())
        return -1;
    const auto nombre = [](const QVariant& x, bool& ok) -> double {
        ok = true;
        switch (x.typeId()) {
        case QMetaType::QDateTime:
            return static_cast<double>(x.toDateTime().toMSecsSinceEpoch());
        case QMetaType::QDate:
            return static_cast<double>(x.toDate().toJulianDay());
        case QMetaType::QString:
        case QMetaType::QByteArray:
            ok = false;
            return 0;
        default:
            return x.toDouble(&ok);
        }
    };
    bool okA = false;
    bool okV = false;
    bool okB = false;
    double na = nombre(a, okA);
    double nv = nombre(v, okV);
    double nb = nombre(b, okB);
    if (!(okA && okV && okB)) {
        const QString ta = a.toString().toCaseFolded();
        const QString tv = v.toString().toCaseFolded();
        const QString tb = b.toString().toCaseFolded();
        qsizetype commun = 0;
        while (commun < ta.size() && commun < tb.size() && ta[commun] == tb[commun])
            ++commun;
        const auto chiffres = [commun](const QString& t) {
            double valeur = 0;
            for (qsizetype i = commun; i < commun + 4; ++i)
                valeur = valeur * 65536 + (i < t.size() ? t[i].unicode() : 0);
            return valeur;
        };
        na = chiffres(ta);
        nv = chiffres(tv);
        nb = chiffres(tb);
    }
    if (na == nb)
        return -1;
    return qBound(0.0, (nv - na) / (nb - na), 1.0);
}

} // namespace

LecteurPages::LecteurPages(const QString& sql, const QStringList& colonnes, const QStringList& cles,
                           std::shared_ptr<const DialecteSQL> dialecte, int taillePage)
    : m_dialecte(std::move(dialecte)), m_taillePage(qMax(1, taillePage))
{
    const qsizetype ordre = ChercherHorsTexte(sql, QStringLiteral(" order by "), true);
    m_base = ordre < 0 ? sql : sql.left(ordre);
    const QString ordreSql = ordre < 0 ? QString() : sql.mid(ordre + 10).trimmed();
    QStringList identifiants;
    for (const QString& cle : cles)
        identifiants << Identifiant(cle);
    m_ordreTotal = (ordreSql.isEmpty() ? QString() : ordreSql + QStringLiteral(", ")) +
                   identifiants.join(QStringLiteral(", "));
    static const QRegularExpression tableEntiere(
        QStringLiteral(R"(^\s*select\s+\*\s+from\s+(\[[^\]]+\]|[A-Za-z_][\w$]*)\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    if (const QRegularExpressionMatch trouve = tableEntiere.match(m_base);
        trouve.hasMatch() && cles.size() == 1) {
        m_tableUnique = trouve.captured(1);
        if (m_tableUnique.startsWith(QLatin1Char('[')))
            m_tableUnique = m_tableUnique.mid(1, m_tableUnique.size() - 2);
        m_cleUnique = cles.first();
    }
    AnalyserOrdre(ordreSql, colonnes, cles);
}

// The order as columns of the query's output with their direction, when every ORDER BY item is a
// plain (possibly qualified) column: positions are then counted with comparisons that indexes
// answer, instead of numbering every row.
void LecteurPages::AnalyserOrdre(const QString& ordreSql, const QStringList& colonnes,
                                 const QStringList& cles)
{
    m_elements.clear();
    m_ordreSimple = true;
    QStringList elements;
    if (!ordreSql.isEmpty()) {
        QString courant;
        int profondeur = 0;
        bool dansTexte = false;
        for (const QChar c : ordreSql) {
            if (c == QLatin1Char('\''))
                dansTexte = !dansTexte;
            else if (!dansTexte && (c == QLatin1Char('(') || c == QLatin1Char('[')))
                ++profondeur;
            else if (!dansTexte && (c == QLatin1Char(')') || c == QLatin1Char(']')))
                --profondeur;
            if (c == QLatin1Char(',') && profondeur == 0 && !dansTexte) {
                elements << courant.trimmed();
                courant.clear();
            } else {
                courant += c;
            }
        }
        elements << courant.trimmed();
    }
    static const QRegularExpression colonne(
        QStringLiteral(R"re(^(?:(?:\[[^\]]+\]|[A-Za-z_][\w$]*)\s*\.\s*)?(\[[^\]]+\]|[A-Za-z_][\w$]*))re"
                       R"re((?:\s+(asc|desc))?$)re"),
        QRegularExpression::CaseInsensitiveOption);
    const auto nomSortie = [&colonnes](const QString& nom) {
        for (const QString& c : colonnes)
            if (c.compare(nom, Qt::CaseInsensitive) == 0)
                return c;
        return QString();
    };
    for (const QString& element : elements) {
        const QRegularExpressionMatch trouve = colonne.match(element);
        QString nom = trouve.captured(1);
        if (nom.startsWith(QLatin1Char('[')))
            nom = nom.mid(1, nom.size() - 2);
        if (!trouve.hasMatch() || nomSortie(nom).isEmpty()) {
            m_ordreSimple = false;
            break;
        }
        m_elements.append(
            {nomSortie(nom), trouve.captured(2).compare(QLatin1String("desc"), Qt::CaseInsensitive) == 0});
    }
    if (!m_ordreSimple)
        m_elements.clear();
    for (const QString& cle : cles)
        m_elements.append({nomSortie(cle).isEmpty() ? cle : nomSortie(cle), false});
    QStringList sortie;
    QStringList inverse;
    for (const ElementOrdre& element : m_elements) {
        sortie << Identifiant(element.colonne) + (element.descendant ? QStringLiteral(" DESC") : QString());
        inverse << Identifiant(element.colonne) + (element.descendant ? QString() : QStringLiteral(" DESC"));
    }
    m_indicesOrdre.clear();
    for (const ElementOrdre& element : m_elements) {
        qsizetype indice = -1;
        for (qsizetype i = 0; i < colonnes.size() && indice < 0; ++i)
            if (colonnes[i].compare(element.colonne, Qt::CaseInsensitive) == 0)
                indice = i;
        m_indicesOrdre << static_cast<int>(indice);
    }
    m_ordreSortie = sortie.join(QStringLiteral(", "));
    m_ordreInverse = inverse.join(QStringLiteral(", "));
}

QString LecteurPages::SelectionOrdre() const
{
    QStringList colonnes;
    for (const ElementOrdre& element : m_elements)
        colonnes << Identifiant(element.colonne);
    return colonnes.join(QStringLiteral(", "));
}

QStringList LecteurPages::ColonnesOrdre() const
{
    QStringList colonnes;
    for (const ElementOrdre& element : m_elements)
        colonnes << element.colonne;
    return colonnes;
}

QSqlQuery LecteurPages::Executer(QSqlDatabase& connexion, const DialecteSQL& dialecte,
                                 const QString& sqlAccess, const QVariantList& liees, bool verrouiller)
{
    const QString sql = dialecte.TraduireSQL(sqlAccess);
    std::unique_lock<std::recursive_mutex> verrou;
    if (std::recursive_mutex* mutex = verrouiller ? dialecte.Verrou() : nullptr)
        verrou = std::unique_lock<std::recursive_mutex>(*mutex);
    SGBD::ReprendreConnexionFermee(connexion);
    if (!connexion.isOpen())
        dialecte.OuvrirConnexion(connexion);
    QSqlQuery requete(connexion);
    requete.setForwardOnly(true);
    const auto envoyer = [&] {
        if (liees.isEmpty())
            return requete.exec(sql);
        if (dialecte.ValeursDansLeTexte()) {
            QVariantList valeurs;
            for (const QVariant& valeur : liees)
                valeurs.append(dialecte.ValeurLiee(valeur));
            return requete.exec(ValeursEnLigne(sql, valeurs, *connexion.driver()));
        }
        if (!requete.prepare(sql))
            return false;
        for (const QVariant& valeur : liees)
            requete.addBindValue(dialecte.ValeurLiee(valeur));
        return requete.exec();
    };
    EnvoiSQL envoi(connexion);
    bool ok = envoyer();
    if (!ok && envoi.Renvoyer(requete.lastError().nativeErrorCode()))
        ok = envoyer();
    if (!ok) {
        ErreurBaseDeDonnees erreur(requete.lastError(), sql);
        envoi.Echec(erreur);
        throw erreur;
    }
    return requete;
}

// The rows strictly after (apres) or before, in the paged order, a row whose order values are
// `rang`, as disjoint ranges nearest the row first: NULLs sort first in ascending order and last
// in descending order on every kind that pages.
QList<LecteurPages::Terme> LecteurPages::TermesRang(const Rang& rang, bool apres) const
{
    QList<Terme> termes;
    QStringList egaux;
    QVariantList valeursEgaux;
    for (int i = 0; i < m_elements.size(); ++i) {
        const QString c = Identifiant(m_elements[i].colonne);
        const QVariant& v = rang[i];
        QList<Terme> stricts;
        if (apres != m_elements[i].descendant)
            stricts << (v.isNull() ? Terme{c + QStringLiteral(" IS NOT NULL"), {}}
                                   : Terme{c + QStringLiteral(" > ?"), {v}});
        else if (!v.isNull())
            stricts << Terme{c + QStringLiteral(" < ?"), {v}} << Terme{c + QStringLiteral(" IS NULL"), {}};
        QList<Terme> niveau;
        for (const Terme& strict : stricts)
            niveau << Terme{QStringList(egaux + QStringList{strict.condition}).join(QStringLiteral(" AND ")),
                            valeursEgaux + strict.liees};
        termes = niveau + termes;
        egaux << (v.isNull() ? c + QStringLiteral(" IS NULL") : c + QStringLiteral(" = ?"));
        if (!v.isNull())
            valeursEgaux << v;
    }
    return termes;
}

LecteurPages::Terme LecteurPages::ConditionEgale(const Rang& rang) const
{
    Terme egale;
    QStringList egaux;
    for (int i = 0; i < m_elements.size(); ++i) {
        const QString c = Identifiant(m_elements[i].colonne);
        egaux << (rang[i].isNull() ? c + QStringLiteral(" IS NULL") : c + QStringLiteral(" = ?"));
        if (!rang[i].isNull())
            egale.liees << rang[i];
    }
    egale.condition = egaux.join(QStringLiteral(" AND "));
    return egale;
}

void LecteurPages::LireLignes(const QString& sql, const QVariantList& liees, Lignes& lignes,
                              const Executeur& executer) const
{
    QSqlQuery requete = executer(sql, liees);
    const int colonnes = ColonnesGardees(requete.record());
    while (requete.next()) {
        Valeurs valeurs;
        valeurs.reserve(colonnes);
        for (int i = 0; i < colonnes; ++i)
            valeurs.append(requete.value(i));
        lignes.push_back(std::move(valeurs));
    }
}

int LecteurPages::ColonnesGardees(const QSqlRecord& structure) const
{
    if (m_colonnesLues.isEmpty())
        return structure.count();
    bool memes = structure.count() >= m_colonnesLues.size();
    for (int i = 0; memes && i < m_colonnesLues.size(); ++i)
        memes = structure.fieldName(i).compare(m_colonnesLues.at(i), Qt::CaseInsensitive) == 0;
    // Values read into the wrong fields would be shown, and written back, under other names.
    if (!memes)
        throw ErreurBaseDeDonnees(
            QStringLiteral("The columns of the list changed while its rows were being read. Open it again."));
    return static_cast<int>(m_colonnesLues.size());
}

// Up to `nombre` rows after (or before) the row of order values `rang`, in the paged order, each
// range read by key: no row between is counted or read.
void LecteurPages::LireAutour(const Rang& rang, bool apres, qint64 nombre, Lignes& lignes,
                              const Executeur& executer) const
{
    const QString source = QStringLiteral("SELECT * FROM (") + m_base + QStringLiteral(") x_ WHERE ");
    Lignes lues;
    for (const Terme& terme : TermesRang(rang, apres)) {
        const qint64 reste = nombre - static_cast<qint64>(lues.size());
        if (reste <= 0)
            break;
        LireLignes(source + terme.condition + QStringLiteral(" ORDER BY ") +
                       (apres ? m_ordreSortie : m_ordreInverse) + m_dialecte->ClausePagination(reste, 0),
                   terme.liees, lues, executer);
    }
    if (!apres)
        std::reverse(lues.begin(), lues.end());
    for (Valeurs& ligne : lues)
        lignes.push_back(std::move(ligne));
}

// The page read around a found row in it or in a page next to it.
LecteurPages::Lignes LecteurPages::LireDepuisAncre(qint64 debut, const Voisinage& voisinage, qint64 nombre,
                                                   const Executeur& executer) const
{
    const qint64 ancre = voisinage.positionAncre;
    Lignes page;
    if (ancre < debut) {
        // The page follows the found row's page: the rows between are read and dropped.
        const qint64 sautees = debut - ancre - 1;
        Lignes lues;
        LireAutour(voisinage.rangAncre, true, sautees + nombre, lues, executer);
        for (size_t i = static_cast<size_t>(qMin<qint64>(sautees, static_cast<qint64>(lues.size())));
             i < lues.size(); ++i)
            page.push_back(std::move(lues[i]));
        return page;
    }
    if (ancre >= debut + m_taillePage) {
        Lignes lues;
        LireAutour(voisinage.rangAncre, false, ancre - debut, lues, executer);
        if (lues.size() > static_cast<size_t>(m_taillePage))
            lues.resize(static_cast<size_t>(m_taillePage));
        return lues;
    }
    const qint64 avant = ancre - debut;
    LireAutour(voisinage.rangAncre, false, avant, page, executer);
    const Terme egale = ConditionEgale(voisinage.rangAncre);
    LireLignes(QStringLiteral("SELECT * FROM (") + m_base + QStringLiteral(") x_ WHERE ") + egale.condition,
               egale.liees, page, executer);
    LireAutour(voisinage.rangAncre, true, qMin<qint64>(nombre, m_taillePage) - avant - 1, page, executer);
    return page;
}

LecteurPages::Lignes LecteurPages::LirePage(int numeroPage, const Voisinage& voisinage,
                                            const Executeur& executer, int premieres, const DebutLu& debutLu,
                                            bool croissant) const
{
    const qint64 debut = static_cast<qint64>(numeroPage) * m_taillePage;
    Lignes page;
    if (!m_ordreSimple) {
        LireLignes(m_base + QStringLiteral(" ORDER BY ") + m_ordreTotal +
                       m_dialecte->ClausePagination(m_taillePage, debut),
                   {}, page, executer);
        return page;
    }
    // The rest follows from the start's last row. Growing, the start doubles at each step, told at
    // each, so that a view taller than the rows it asked for (more rows shown once they are
    // counted) fills in as they come. A page whose start cannot be followed by key is read whole.
    const bool entame = debutLu && premieres > 0 && premieres < m_taillePage && !m_indicesOrdre.contains(-1);
    qint64 nombre = entame ? premieres : m_taillePage;
    // The first page, with nothing known around it, is one statement: the rows its order starts
    // with are all there is, which a filter read by a scan and a sort finds in one pass.
    const bool depuisLeDebut = debut == 0 && voisinage.rangAncre.isEmpty() && voisinage.rangAvant.isEmpty() &&
                               voisinage.rangApres.isEmpty() && !m_indicesOrdre.contains(-1);
    if (depuisLeDebut)
        LireLignes(m_base + QStringLiteral(" ORDER BY ") + m_ordreTotal +
                       m_dialecte->ClausePagination(nombre, 0),
                   {}, page, executer);
    else
        page = LireParCle(debut, voisinage, nombre, executer);
    while (entame && page.size() == static_cast<size_t>(nombre) && nombre < m_taillePage) {
        debutLu(page);
        nombre = croissant ? qMin<qint64>(2 * nombre, m_taillePage) : m_taillePage;
        LireAutour(RangDe(page.back()), true, nombre - static_cast<qint64>(page.size()), page, executer);
    }
    // Rows removed elsewhere between two statements leave it short: it is filled from its last row
    // (the first page's start came whole, and the rest follows it by key).
    if (!depuisLeDebut)
        Completer(page, executer);
    return page;
}

LecteurPages::Lignes LecteurPages::LireParCle(qint64 debut, const Voisinage& voisinage, qint64 nombre,
                                              const Executeur& executer) const
{
    Lignes page;
    if (!voisinage.rangAncre.isEmpty() && voisinage.positionAncre >= debut - m_taillePage &&
        voisinage.positionAncre < debut + 2 * m_taillePage)
        return LireDepuisAncre(debut, voisinage, nombre, executer);
    if (!voisinage.rangAvant.isEmpty()) {
        LireAutour(voisinage.rangAvant, true, nombre, page, executer);
        return page;
    }
    if (!voisinage.rangApres.isEmpty()) {
        LireAutour(voisinage.rangApres, false, m_taillePage, page, executer);
        return page;
    }
    // By position: the page's first row is found on the order's columns alone, which an index
    // answers without reading the rows it passes, counted from the nearer end when the number of
    // rows is known; the page follows from it by key.
    const qint64 total = voisinage.total;
    if (total >= 0 && debut >= total)
        return page;
    const Rang rang = RangA(debut, total, executer);
    if (rang.isEmpty())
        return page;
    const Terme egale = ConditionEgale(rang);
    LireLignes(QStringLiteral("SELECT * FROM (") + m_base + QStringLiteral(") x_ WHERE ") + egale.condition,
               egale.liees, page, executer);
    LireAutour(rang, true, nombre - 1, page, executer);
    return page;
}

// Rows another station removed between the statements that read a page (the found row itself,
// rows before it) would leave the page short although rows follow: it is filled from its last
// row, so that a short page always ends the rows.
void LecteurPages::Completer(Lignes& page, const Executeur& executer) const
{
    if (page.empty() || page.size() >= static_cast<size_t>(m_taillePage) || m_indicesOrdre.contains(-1))
        return;
    LireAutour(RangDe(page.back()), true, m_taillePage - static_cast<qint64>(page.size()), page, executer);
}

LecteurPages::Rang LecteurPages::RangDe(const Valeurs& ligne) const
{
    Rang rang;
    if (m_indicesOrdre.contains(-1))
        return rang;
    for (int indice : m_indicesOrdre)
        rang << ligne.value(indice);
    return rang;
}

qint64 LecteurPages::PlaceDansBloc(const Lignes& bloc, int indice, const Repere& repere) const
{
    if (!repere.present || repere.position < 0 || indice < 0)
        return -1;
    for (size_t i = 0; i < bloc.size(); ++i)
        if (MemePlace(RangDe(bloc[i]), repere))
            return repere.position + indice - static_cast<qint64>(i);
    return -1;
}

// The order's values of the row at `debut`, found on the order's columns alone from the nearer
// end when `total` is known; empty when there is none.
LecteurPages::Rang LecteurPages::RangA(qint64 debut, qint64 total, const Executeur& executer) const
{
    const bool depuisLaFin = total >= 0 && debut > total / 2;
    QSqlQuery premiere =
        executer(QStringLiteral("SELECT ") + SelectionOrdre() + QStringLiteral(" FROM (") + m_base +
                     QStringLiteral(") x_ ORDER BY ") + (depuisLaFin ? m_ordreInverse : m_ordreSortie) +
                     m_dialecte->ClausePagination(1, depuisLaFin ? total - 1 - debut : debut),
                 {});
    Rang rang;
    if (premiere.next())
        for (int i = 0; i < m_elements.size(); ++i)
            rang << premiere.value(i);
    return rang;
}

LecteurPages::Position LecteurPages::Premiere(const Executeur& executer) const
{
    if (m_ordreSimple) {
        const Rang rang = RangA(0, -1, executer);
        return rang.isEmpty() ? Position{} : Position{0, rang};
    }
    QSqlQuery requete = executer(
        m_base + QStringLiteral(" ORDER BY ") + m_ordreTotal + m_dialecte->ClausePagination(1, 0), {});
    return requete.next() ? Position{0, {}} : Position{};
}

// 0-based position, in the paged order, of the first row that meets the condition.
LecteurPages::Position LecteurPages::Chercher(const QString& condition, const QVariantList& liees,
                                              const Executeur& executer, const Repere& repere,
                                              qint64 total) const
{
    if (m_ordreSimple) {
        // The first match in the order, then the number of rows that come before it.
        const Rang rang = PremierRang(condition, liees, executer);
        if (rang.isEmpty())
            return {};
        return {PositionDe(rang, repere, total, executer), rang};
    }
    const qsizetype from = ChercherHorsTexte(m_base, QStringLiteral(" from "), false);
    if (from < 0)
        throw ErreurBaseDeDonnees(QStringLiteral("Cannot locate rows in this query"));
    const QString numerotee = m_base.left(from) + QStringLiteral(", ROW_NUMBER() OVER (ORDER BY ") +
                              m_ordreTotal + QStringLiteral(") AS [rn_]") + m_base.mid(from);
    QSqlQuery requete =
        executer(QStringLiteral("SELECT [rn_] FROM (") + numerotee + QStringLiteral(") x_ WHERE ") +
                     condition + QStringLiteral(" ORDER BY [rn_]") + m_dialecte->ClausePagination(1, 0),
                 liees);
    if (!requete.next())
        return {};
    return {requete.value(0).toLongLong() - 1, {}};
}

LecteurPages::Rang LecteurPages::PremierRang(const QString& condition, const QVariantList& liees,
                                             const Executeur& executer) const
{
    if (!m_ordreSimple)
        return {};
    QSqlQuery premier =
        executer(QStringLiteral("SELECT ") + SelectionOrdre() + QStringLiteral(" FROM (") + m_base +
                     QStringLiteral(") x_ WHERE ") + condition + QStringLiteral(" ORDER BY ") +
                     m_ordreSortie + m_dialecte->ClausePagination(1, 0),
                 liees);
    Rang rang;
    if (premier.next())
        for (int i = 0; i < m_elements.size(); ++i)
            rang << premier.value(i);
    return rang;
}

bool LecteurPages::MemePlace(const Rang& rang, const Repere& repere)
{
    if (repere.position < 0 || repere.rang.size() != rang.size() || rang.isEmpty())
        return false;
    for (qsizetype i = 0; i < rang.size(); ++i)
        if (rang[i].isNull() != repere.rang[i].isNull() || rang[i] != repere.rang[i])
            return false;
    return true;
}

LecteurPages::Lignes LecteurPages::LireBloc(const Rang& rang, int avant, int taille, int& indice,
                                            const Executeur& executer) const
{
    Lignes bloc;
    LireAutour(rang, false, avant, bloc, executer);
    const size_t avantLues = bloc.size();
    const Terme egale = ConditionEgale(rang);
    LireLignes(QStringLiteral("SELECT * FROM (") + m_base + QStringLiteral(") x_ WHERE ") + egale.condition,
               egale.liees, bloc, executer);
    indice = bloc.size() > avantLues ? static_cast<int>(avantLues) : -1;
    if (indice >= 0)
        LireAutour(rang, true, qMax<qint64>(0, taille - static_cast<qint64>(bloc.size())), bloc, executer);
    return bloc;
}

qint64 LecteurPages::EstimerPosition(const Rang& rang, qint64 nombre, const Executeur& executer) const
{
    if (nombre <= 1 || rang.isEmpty())
        return 0;
    const auto extreme = [&](const QString& ordre) {
        QSqlQuery requete =
            executer(QStringLiteral("SELECT ") + SelectionOrdre() + QStringLiteral(" FROM (") + m_base +
                         QStringLiteral(") x_ ORDER BY ") + ordre + m_dialecte->ClausePagination(1, 0),
                     {});
        return requete.next() ? requete.value(0) : QVariant();
    };
    const double fraction = Fraction(extreme(m_ordreSortie), rang.first(), extreme(m_ordreInverse));
    return static_cast<qint64>((fraction < 0 ? 0.5 : fraction) * static_cast<double>(nombre - 1));
}

// The rows that meet any of the disjoint terms, one count per term, each of which an index on the
// order answers.
qint64 LecteurPages::Compter(const QList<Terme>& termes, const Executeur& executer) const
{
    qint64 nombre = 0;
    for (const Terme& terme : termes) {
        QSqlQuery compte = executer(QStringLiteral("SELECT COUNT(*) FROM (") + m_base +
                                        QStringLiteral(") x_ WHERE ") + terme.condition,
                                    terme.liees);
        nombre += compte.next() ? compte.value(0).toLongLong() : 0;
    }
    return nombre;
}

// Whether the row of order values `rang` comes after the place `autre`.
bool LecteurPages::Apres(const Rang& rang, const Rang& autre, const Executeur& executer) const
{
    const Terme egale = ConditionEgale(rang);
    QList<Terme> termes;
    for (const Terme& terme : TermesRang(autre, true))
        termes << Terme{egale.condition + QStringLiteral(" AND ") + terme.condition,
                        egale.liees + terme.liees};
    return Compter(termes, executer) > 0;
}

// The rows strictly between two places of the order, `bas` first.
qint64 LecteurPages::CompterEntre(const Rang& bas, const Rang& haut, const Executeur& executer) const
{
    QList<Terme> termes;
    for (const Terme& apres : TermesRang(bas, true))
        for (const Terme& avant : TermesRang(haut, false))
            termes << Terme{apres.condition + QStringLiteral(" AND ") + avant.condition,
                            apres.liees + avant.liees};
    return Compter(termes, executer);
}

// The position of the row of order values `rang`. Only the rows on one side of it are counted:
// from the known place before it (the first row, or the `repere` when the row comes after it) or
// from the one after it (the `repere`, or the last row when the number of rows is known),
// whichever the values tell nearer. A search that moves a little, or one near the end, costs what
// lies between instead of what lies before.
qint64 LecteurPages::PositionDe(const Rang& rang, const Repere& repere, qint64 total,
                                const Executeur& executer) const
{
    const Repere* bas = nullptr;
    const Repere* haut = nullptr;
    if (repere.position >= 0 && repere.rang.size() == rang.size()) {
        if (MemePlace(rang, repere))
            return repere.position;
        if (Apres(rang, repere.rang, executer)) {
            bas = &repere;
        } else {
            // Values that differ only in their type may still be the same place.
            if (repere.present && !Apres(repere.rang, rang, executer))
                return repere.position;
            haut = &repere;
        }
    }
    const qint64 soi = repere.present ? 1 : 0;
    if (!haut && total < 0)
        return bas ? bas->position + soi + CompterEntre(bas->rang, rang, executer)
                   : Compter(TermesRang(rang, false), executer);
    if (DepuisLaFin(rang, bas, haut, total, executer))
        return haut ? haut->position - soi - CompterEntre(rang, haut->rang, executer)
                    : total - 1 - Compter(TermesRang(rang, true), executer);
    return bas ? bas->position + soi + CompterEntre(bas->rang, rang, executer)
               : Compter(TermesRang(rang, false), executer);
}

// Whether the row of order values `rang` is nearer the place after it (`haut`, else the last
// row) than the one before it (`bas`, else the first row), judged on the order's first values;
// the first and last rows are found on the order's index.
bool LecteurPages::DepuisLaFin(const Rang& rang, const Repere* bas, const Repere* haut, qint64 total,
                               const Executeur& executer) const
{
    const qint64 debut = bas ? bas->position : 0;
    const qint64 fin = haut ? haut->position : total - 1;
    if (fin <= debut)
        return false;
    const Rang premier = bas ? bas->rang : RangA(0, -1, executer);
    const Rang dernier = haut ? haut->rang : RangA(total - 1, total, executer);
    if (premier.isEmpty() || dernier.isEmpty())
        return false;
    return Fraction(premier.first(), rang.first(), dernier.first()) > 0.5;
}

qint64 LecteurPages::Compter(const Executeur& executer) const
{
    QSqlQuery requete =
        executer(QStringLiteral("SELECT COUNT(*) FROM (") + m_base + QStringLiteral(") n_"), {});
    return requete.next() ? requete.value(0).toLongLong() : 0;
}

qint64 LecteurPages::Estimer(const Executeur& executer) const
{
    if (m_tableUnique.isEmpty())
        return -1;
    // Both ends of the key's index: a table filled by an automatic number has about one row per
    // value between them.
    QSqlQuery requete =
        executer(QStringLiteral("SELECT MIN(") + Identifiant(m_cleUnique) + QStringLiteral("), MAX(") +
                     Identifiant(m_cleUnique) + QStringLiteral(") FROM ") + Identifiant(m_tableUnique),
                 {});
    if (!requete.next())
        return -1;
    if (requete.value(0).isNull() || requete.value(1).isNull())
        return 0;
    bool okMin = false;
    bool okMax = false;
    const qint64 minimum = requete.value(0).toLongLong(&okMin);
    const qint64 maximum = requete.value(1).toLongLong(&okMax);
    return okMin && okMax && maximum >= minimum ? maximum - minimum + 1 : -1;
}
