/*
 * Turns import filter rules into a form that can be tested cheaply on each row, then tests rows.
 * The constructor resolves column names and parses numeric operands once, and refuses a bad rule
 * by throwing, so Accepter works from column indexes and never has to handle an unknown operator.
 * AvecConditionOutlook only edits a rule list, so it has to run before the constructor for its
 * extra rule to count.
 */
#include "recipients/FiltreImport.h"

#include "database/ChampTable.h"
#include "database/SGBD.h"

namespace {

const QStringList& Operateurs()
{
    static const QStringList operateurs = {
        QStringLiteral("="),       QStringLiteral(">"),        QStringLiteral(">="),
        QStringLiteral("<"),       QStringLiteral("<="),       QStringLiteral("<>"),
        QStringLiteral("Contain"), QStringLiteral("Contient"), QStringLiteral("Do not contain")};
    return operateurs;
}

// Built on == and < alone, the two operators TexteSansCasse supplies. The last line stands for
// "<=", the one comparison left once the constructor has refused unknown operators; an operator
// added to the list without a branch here would silently act as "<=".
template <typename T> bool Comparer(const QString& operateur, const T& a, const T& b)
{
    if (operateur == QLatin1String("="))
        return a == b;
    if (operateur == QLatin1String("<>"))
        return !(a == b);
    if (operateur == QLatin1String(">"))
        return b < a;
    if (operateur == QLatin1String(">="))
        return !(a < b);
    if (operateur == QLatin1String("<"))
        return a < b;
    return !(b < a);
}

struct TexteSansCasse
{
    QString t;
    bool operator==(const TexteSansCasse& o) const { return t.compare(o.t, Qt::CaseInsensitive) == 0; }
    bool operator<(const TexteSansCasse& o) const { return t.compare(o.t, Qt::CaseInsensitive) < 0; }
};

} // namespace

FiltreImport::FiltreImport(const QList<RegleFiltre>& regles, const SourceImport& source)
{
    for (const RegleFiltre& r : regles) {
        const int colonne = source.IndiceColonne(r.champ);
        if (colonne < 0)
            throw ErreurSourceImport(
                QStringLiteral("The filter column \"%1\" is not in the source.").arg(r.champ));
        if (!Operateurs().contains(r.operateur))
            throw ErreurSourceImport(
                QStringLiteral("The filter operator \"%1\" is not known.").arg(r.operateur));
        const bool numerique = r.typeChamp == ChampTable::Entier || r.typeChamp == ChampTable::Reel;
        // An operand from which no number can be read becomes 0, as does such a cell in Accepter.
        m_regles.append({colonne, r.operateur, r.valeur, numerique,
                         numerique ? FiltreSQL::LireNombreInitial(r.valeur).value_or(0.0) : 0.0});
    }
}

bool FiltreImport::Accepter(const QStringList& valeurs) const
{
    for (const Regle& r : m_regles) {
        // A row may have fewer values than the source has columns; the missing ones count as null.
        const QString& v = r.colonne < valeurs.size() ? valeurs.at(r.colonne) : QString();
        if (r.operateur == QLatin1String("Contain") || r.operateur == QLatin1String("Contient")) {
            if (v.isNull() || !v.contains(r.valeur, Qt::CaseInsensitive))
                return false;
        } else if (r.operateur == QLatin1String("Do not contain")) {
            if (!v.isNull() && v.contains(r.valeur, Qt::CaseInsensitive))
                return false;
        } else if (v.isNull()) {
            return false; // a comparison with NULL is never true
        } else if (r.numerique) {
            // An unreadable number counts as 0, so such a cell passes "< 5" and fails "> 5". Null
            // cells never get this far.
            const double n = FiltreSQL::LireNombreInitial(v).value_or(0.0);
            if (!Comparer(r.operateur, n, r.nombre))
                return false;
        } else if (!Comparer(r.operateur, TexteSansCasse{v}, TexteSansCasse{r.valeur})) {
            return false;
        }
    }
    return true;
}

const QString FiltreImport::ColonneTypeMessagerie = QStringLiteral(u"Type de messagerie \u00e9lectronique");

QList<RegleFiltre> FiltreImport::AvecConditionOutlook(QList<RegleFiltre> regles, int codeTypeBase,
                                                      const QStringList& colonnesSource,
                                                      const QStringList& colonnesAffectees)
{
    auto contient = [](const QStringList& noms) {
        for (const QString& nom : noms) {
            if (nom.trimmed().compare(ColonneTypeMessagerie, Qt::CaseInsensitive) == 0)
                return true;
        }
        return false;
    };
    // A column that the user has mapped suppresses the rule, and so does a base type other than
    // Outlook.
    if (codeTypeBase == SGBD::CodeOutlook && contient(colonnesSource) && !contient(colonnesAffectees))
        regles.append(
            {ColonneTypeMessagerie, QStringLiteral("="), QStringLiteral("SMTP"), ChampTable::Texte});
    return regles;
}
