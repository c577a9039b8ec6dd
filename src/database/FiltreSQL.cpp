/*
 * Turns the filter rows stored for a message or an import into one SQL condition, and wraps a
 * message's condition in the select that reads its recipients. ConstruireRequeteDestinataires has
 * ConstruireFiltreSQL read the rows and pass them to ConstruireCondition, then gives the resulting
 * text to ConstruireRequete. That text also decides the MySQL index hint, so a change in how it
 * writes columns must be matched in IndicationIndexMySQL. No state is kept between calls beyond
 * the SGBD reference.
 */
#include "database/FiltreSQL.h"

#include "core/VarGlob.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/NomColonneSQL.h"
#include "database/Requete.h"
#include "database/RequeteLiberee.h"
#include "database/SGBD.h"
#include "database/TablesMessage.h"

#include <charconv>
#include <cmath>

namespace {

// Any other code, including the default 0 of RegleFiltre, has its value compared as a text
// literal.
bool EstNumerique(int typeChamp)
{
    return typeChamp == 1 || typeChamp == 3;
}

// An accepted operator is pasted into the SQL as it stands, so the match is exact: "!=" or "= " is
// refused.
bool OperateurComparaison(const QString& operateur)
{
    static const QStringList operateurs = {QStringLiteral("="), QStringLiteral(">"),  QStringLiteral(">="),
                                           QStringLiteral("<"), QStringLiteral("<="), QStringLiteral("<>")};
    return operateurs.contains(operateur);
}

// MySQL walks the address index for an ORDER BY ... LIMIT even when the filter keeps a handful of
// rows, one row lookup per entry: 1.5 M lookups for a page of 14 rows. A filter on other columns
// is read by a scan and a sort of its matches instead; one on the address leaves the choice to the
// server, which can then use the index for the filter itself.
QString IndicationIndexMySQL(const QString& filtre)
{
    // Same limit as the where clause in ConstruireRequete: a filter of at most one character
    // counts as none. The two tests must change together.
    if (filtre.size() <= 1)
        return QStringLiteral(" force index (Email) ");
    // ConstruireCondition writes a message's column as Destinataires5.[Email]; the dot and
    // brackets keep a column such as [Email2] from matching.
    if (filtre.contains(QLatin1String(".[Email]"), Qt::CaseInsensitive))
        return {};
    return QStringLiteral(" ignore index (Email) ");
}

} // namespace

// Only a reference is kept, so the SGBD object must outlive this one.
FiltreSQL::FiltreSQL(SGBD& sgbd) : m_sgbd(sgbd) {}

std::optional<double> FiltreSQL::LireNombreInitial(const QString& texte)
{
    const QByteArray octets = texte.toLatin1();
    const char* debut = octets.constData();
    const char* fin = debut + octets.size();
    while (debut < fin && (*debut == ' ' || (*debut >= '\t' && *debut <= '\r')))
        ++debut;
    // std::from_chars takes a leading minus but no plus, so one plus is skipped: "+5" reads as 5.
    // Before a second sign the plus stays and the test below gives 0, as for "+-5".
    if (debut < fin && *debut == '+' && debut + 1 < fin && debut[1] != '-' && debut[1] != '+')
        ++debut;
    // Hexadecimal, "inf" and "nan" are not read: a filter value is a decimal number or none.
    const char* chiffre = (debut < fin && *debut == '-') ? debut + 1 : debut;
    if (chiffre == fin || !((*chiffre >= '0' && *chiffre <= '9') || *chiffre == '.'))
        return 0.0;
    double valeur = 0;
    // A lone "." passes the test above but holds no digit; it comes back as invalid_argument and
    // reads as 0.
    const auto [ptr, erreur] = std::from_chars(debut, fin, valeur, std::chars_format::general);
    if (erreur == std::errc::invalid_argument)
        return 0.0;
    // Even out of range, ptr stands after the whole number, so its exponent can be looked at:
    // "1e-400" gives 0, "1e400" gives an empty result.
    if (erreur == std::errc::result_out_of_range) {
        // Underflow reads as zero, as the C library gives; overflow is no usable number.
        const QByteArray lu(debut, static_cast<qsizetype>(ptr - debut));
        const qsizetype e = lu.toLower().indexOf('e');
        if (e >= 0 && lu.mid(e + 1).startsWith('-'))
            return 0.0;
        return std::nullopt;
    }
    if (!std::isfinite(valeur))
        return std::nullopt;
    return valeur;
}

QString FiltreSQL::ConstruireCondition(const QList<RegleFiltre>& regles, const QString& prefixe) const
{
    QString condition;
    for (const RegleFiltre& regle : regles) {
        if (!NomColonneSQLAcceptable(regle.champ))
            throw ErreurBaseDeDonnees(MessageNomColonneSQLRefuse(regle.champ));
        const QString colonne = QStringLiteral(" %1[%2]").arg(prefixe, regle.champ);
        const bool numerique = EstNumerique(regle.typeChamp);
        QString terme;
        // The wildcards are added before the literal is made, so they end up inside it: gmail
        // becomes the pattern %gmail%. The pattern is text even for a numeric column.
        if (regle.operateur == QLatin1String("Contain") || regle.operateur == QLatin1String("Contient")) {
            terme = QStringLiteral(" %1 LIKE %2")
                        .arg(colonne,
                             m_sgbd.FormaterTexteSQL(QLatin1Char('%') + regle.valeur + QLatin1Char('%')));
        } else if (regle.operateur == QLatin1String("Do not contain")) {
            const QString motif = m_sgbd.FormaterTexteSQL(QLatin1Char('%') + regle.valeur + QLatin1Char('%'));
            // NOT LIKE on a null yields null, which drops the row; for text columns a null counts
            // as not containing the value, so it is let through explicitly. The parentheses keep
            // that "or" from spreading over the terms joined with " and ".
            terme = numerique ? QStringLiteral(" %1 NOT LIKE %2").arg(colonne, motif)
                              : QStringLiteral("( %1 NOT LIKE %2 or %1 is null)").arg(colonne, motif);
        } else if (OperateurComparaison(regle.operateur)) {
            QString valeur;
            if (numerique) {
                // "12abc" compares as 12 and "abc" as 0; only a number too large for a double is
                // refused.
                const std::optional<double> nombre = LireNombreInitial(regle.valeur);
                if (!nombre)
                    throw ErreurBaseDeDonnees(
                        QStringLiteral("The filter value \"%1\" of the column \"%2\" is too large a number.")
                            .arg(regle.valeur, regle.champ));
                valeur = m_sgbd.FormaterReelSQL(*nombre);
            } else {
                valeur = m_sgbd.FormaterTexteSQL(regle.valeur);
            }
            // With the prefix "Destinataires5.", the rule Age >= "18" of typeChamp 1 gives
            // Destinataires5.[Age] >= followed by the literal of 18.
            terme = QStringLiteral(" %1 %2 %3").arg(colonne, regle.operateur, valeur);
        } else {
            throw ErreurBaseDeDonnees(
                QStringLiteral(
                    "The filter operator \"%1\" of the column \"%2\" is not known; use =, >, >=, <, "
                    "<=, <>, Contain or Do not contain.")
                    .arg(regle.operateur, regle.champ));
        }
        if (condition.isEmpty())
            condition = terme;
        else
            condition += QStringLiteral(" and ") + terme;
    }
    return condition;
}

QString FiltreSQL::ConstruireFiltreSQL(const QSqlDatabase& connexion, bool import, int numero) const
{
    // An empty condition means no restriction: ConstruireRequete then adds no where clause.
    if (!connexion.isValid())
        return {};
    // The table name is needed because ConstruireRequete may join ListeRouge and HardBounces,
    // which have an Email column too; a bare [Email] would be ambiguous.
    const QString prefixe =
        import ? QString() : TablesMessage::ObtenirNomTableDestinataires(numero, false) + QLatin1Char('.');
    const QString sql =
        import ? QStringLiteral("SELECT * FROM Filtres_Import WHERE Filtres_Import.[Indice Import] = %1")
                     .arg(numero)
               : QStringLiteral(
                     "SELECT * FROM Filtres_Destinataires WHERE Filtres_Destinataires.[Indice Message] = %1")
                     .arg(numero);
    SGBD& sgbd = m_sgbd;
    QList<RegleFiltre> regles;
    {
        // The block ends the query object's life before the condition is built, so a refused rule
        // throws with the query already gone.
        RequeteLiberee requete(sgbd.OuvrirRequeteConnexion(connexion, sql));
        for (; !requete->Eof(); requete->Suivant()) {
            RegleFiltre regle;
            regle.champ = requete->Texte(QStringLiteral("Champ"));
            regle.operateur = requete->Texte(QStringLiteral("Operateur"));
            regle.valeur = requete->Texte(QStringLiteral("Valeur"));
            regle.typeChamp = requete->Valeur(QStringLiteral("TypeChamp")).toInt();
            regles.append(regle);
        }
    }
    return ConstruireCondition(regles, prefixe);
}

QString FiltreSQL::ConstruireRequete(int indiceMessage, const QString& filtre, bool avecListes, bool trie,
                                     int indiceDossierCourant) const
{
    const QString t = TablesMessage::ObtenirNomTableDestinataires(indiceMessage, false);
    const int code = m_sgbd.CodeSGBD();
    QString h;
    // Other kinds of database leave the hint empty. On SQL Server, NOLOCK reads without waiting
    // for writers and may see rows not yet committed.
    if (code == SGBD::CodeMySQL)
        h = IndicationIndexMySQL(filtre);
    else if (code == SGBD::CodeSQLServer)
        h = QStringLiteral(" with (NOLOCK) ");

    QString sql;
    if (!avecListes) {
        sql = QStringLiteral("select %1.* from %1 %2 ").arg(t, h);
    } else {
        // SQL Server has no boolean value in a select list, hence the CASE forms. In the other
        // form InListeRouge is null, not 0, when no ListeRouge row matches and the domain is not
        // excluded, because null=0 is null. The distinct folds the repeated rows that several
        // matches with the same flags would give.
        const QString format =
            code == SGBD::CodeSQLServer
                ? QStringLiteral(
                      "select distinct %1.*,  CASE WHEN ListeRouge.IdDossier=0 or ListeRouge.IdDossier=%2  "
                      "or "
                      "ExcludedDomains.[Domain] is not null THEN 1 ELSE 0 END AS InListeRouge  , CASE WHEN "
                      "HardBounces.Email is not null THEN 1 ELSE 0 END as InHardBounces from ((%1 %3 left "
                      "outer "
                      "join ListeRouge on %1.Email=ListeRouge.Email ) left outer join ExcludedDomains on "
                      "%1.[Domaine]= ExcludedDomains.[Domain]) left outer join HardBounces on %1.[Email]= "
                      "HardBounces.Email ")
                : QStringLiteral(
                      "select distinct %1.*,  (ListeRouge.IdDossier=0 or ListeRouge.IdDossier=%2  or "
                      "ExcludedDomains.[Domain] is not null) as InListeRouge, HardBounces.Email is not null "
                      "as "
                      "InHardBounces from ((%1 %3 left outer join ListeRouge on %1.Email=ListeRouge.Email ) "
                      "left "
                      "outer join ExcludedDomains on %1.[Domaine]= ExcludedDomains.[Domain]) left outer join "
                      "HardBounces on %1.[Email]= HardBounces.Email ");
        // Here %2 is the folder and %3 the hint, whereas in the short select above %2 is the hint.
        sql = format.arg(t, QString::number(indiceDossierCourant), h);
    }
    // The filter is appended after the arg calls, never passed through them: a pattern such as
    // '%12%' would otherwise be taken for a placeholder.
    if (filtre.size() > 1)
        sql += QStringLiteral(" where ") + filtre;
    // SQL Server orders a select distinct only by columns of its select list; both columns used
    // here come from the recipient table's own .* part.
    if (trie) {
        sql += QStringLiteral(" order by ") + t + QStringLiteral(".[Email]");
        if (avecListes)
            sql += QLatin1Char(',') + t + QStringLiteral(".[Indice Auto]");
    }
    return sql;
}

QString FiltreSQL::ConstruireRequeteDestinataires(const QSqlDatabase& connexion, int indiceMessage,
                                                  bool avecListes, bool trie, int indiceDossierCourant) const
{
    const QString filtre = ConstruireFiltreSQL(connexion, false, indiceMessage);
    return ConstruireRequete(indiceMessage, filtre, avecListes, trie, indiceDossierCourant);
}

QString FiltreSQL::ConstruireRequeteDestinataires(const QSqlDatabase& connexion, int indiceMessage,
                                                  bool avecListes, bool trie) const
{
    // The folder is read from the global at each call, so the same arguments can give another
    // query once the current folder changes.
    return ConstruireRequeteDestinataires(connexion, indiceMessage, avecListes, trie,
                                          varGlob().IndiceDossier);
}
