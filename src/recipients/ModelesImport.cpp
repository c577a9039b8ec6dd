/*
 * Copies import descriptions between working rows and templates, a description being one row of
 * Ent_Formats_Imports and the mapping and filter rows that share its number. Paths and table names
 * pass through Cle both when a working description is inserted and when it is searched for, so the
 * two sides agree on the stored text. Sauver copies working rows to a template and Charger copies
 * them back, both with insert-select statements inside a Transaction. New numbers are drawn before
 * that transaction opens, and leaving without Valider rolls the rows back.
 */
#include "recipients/ModelesImport.h"

#include "core/UtilsAppli.h"
#include "database/CompteursIdentifiants.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/Requete.h"
#include "database/SGBD.h"
#include "recipients/ConnexionsImport.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QSqlError>

#include <algorithm>
#include <memory>

namespace {

// Marks a scrambled value: a clear password left by an older version does not start with it.
const QLatin1String MarqueBrouille("{brouille}");

// The statements of one template operation commit together.
class Transaction
{
public:
    // QSqlDatabase is a handle, so this copy drives the same connection as `sgbd` and covers the
    // statements run there.
    explicit Transaction(SGBD& sgbd) : m_connexion(sgbd.Connexion())
    {
        if (!m_connexion.transaction())
            throw ErreurBaseDeDonnees(m_connexion.lastError());
    }
    // Reached by an exception as well as by a failed commit, since m_validee is set after the
    // commit succeeds. Either way the rows return to their earlier state.
    ~Transaction()
    {
        if (!m_validee)
            m_connexion.rollback();
    }
    void Valider()
    {
        if (!m_connexion.commit())
            throw ErreurBaseDeDonnees(m_connexion.lastError());
        m_validee = true;
    }

private:
    QSqlDatabase m_connexion;
    bool m_validee = false;
};

// Leaves the row of Ent_Formats_Imports in place, which lets Charger refill a working description
// under the same number.
void SupprimerDetail(SGBD& sgbd, int indice)
{
    sgbd.ExecuterRequeteFormat("delete from [Det_Formats_Imports] where [Indice Import] = %d", indice);
    sgbd.ExecuterRequeteFormat("delete from [Filtres_Import] where [Indice Import] = %d", indice);
}

// The mapping and the rules of `de` under number `vers`; NULL sizes and types stay NULL.
void CopierDetail(SGBD& sgbd, int de, int vers, bool modele)
{
    // Adds to whatever `vers` already has: the caller passes a new number or empties the old one
    // with SupprimerDetail first, or the mapping would be doubled.
    sgbd.ExecuterRequeteFormat(
        "insert into [Det_Formats_Imports] ([Indice Import], [Nom Champ Destinataire], [Nom Champ Import], "
        "[Taille], [Type]) select %d, [Nom Champ Destinataire], [Nom Champ Import], [Taille], [Type] from "
        "[Det_Formats_Imports] where [Indice Import] = %d",
        vers, de);
    // IsModele comes from `modele` and not from the copied row, because the copy changes sides
    // between working description and template.
    sgbd.ExecuterRequeteFormat("insert into [Filtres_Import] ([Indice Import], Champ, Operateur, Valeur, "
                               "TypeChamp, IsModele) select %d, Champ, Operateur, Valeur, TypeChamp, %s from "
                               "[Filtres_Import] where [Indice Import] = %d",
                               vers, modele ? sgbd.LiteralVrai() : sgbd.LiteralFaux(), de);
}

// A description's row with its mapping and rules.
void SupprimerDescription(SGBD& sgbd, int indice)
{
    SupprimerDetail(sgbd, indice);
    sgbd.ExecuterRequeteFormat("delete from [Ent_Formats_Imports] where [Indice Import] = %d", indice);
}

// Compares the texts as given, so the caller chooses between Cle and Debut. Templates are left
// out, and the ascending order matters: TrouverTravail takes the first number in one case and the
// last in the other.
QList<int> Descriptions(SGBD& sgbd, const QString& chemin, const QString& table, int indiceMessage,
                        int typeImport)
{
    QList<int> indices;
    RequeteLiberee r(sgbd.OuvrirRequeteFormat(
        "select [Indice Import] from Ent_Formats_Imports where [Chemin Base Donnee] = %s and "
        "[Nom Table] = %s and [Indice Message] = %d and [Modele] = %s and [TypeImport] = %d "
        "order by [Indice Import]",
        sgbd.FormaterTexteSQL(chemin), sgbd.FormaterTexteSQL(table), indiceMessage, sgbd.LiteralFaux(),
        typeImport));
    for (; !r->Eof(); r->Suivant())
        indices << r->Texte(QStringLiteral("Indice Import")).toInt();
    return indices;
}

// A text's first characters, a surrogate pair kept whole: half of one is no text the database can
// store or compare.
QString Debut(const QString& texte, qsizetype longueur)
{
    // If the cut falls inside an emoji's pair, its first half is dropped too and the result is one
    // unit shorter than `longueur`. A text that fits is returned unchanged.
    QString debut = texte.left(longueur);
    if (debut.size() < texte.size() && !debut.isEmpty() && debut.back().isHighSurrogate())
        debut.chop(1);
    return debut;
}

// Whether the database stores the text as it stands: the literal functions write control
// characters as blanks, and half a surrogate pair is no text it can keep.
bool Gardable(const QString& texte)
{
    return std::none_of(texte.cbegin(), texte.cend(), [](QChar c) { return c.unicode() < 0x20; }) &&
           QStringView(texte).isValidUtf16();
}

// The beginning a key shows of a text it cannot keep whole, as the database would store it.
QString DebutGardable(const QString& texte, qsizetype longueur)
{
    QString debut = Debut(texte, longueur);
    // Skips over whole pairs and puts one blank for each control character or lone half, so the
    // length stays what Debut gave; Cle relies on that for its limit.
    for (qsizetype i = 0; i < debut.size(); ++i) {
        const QChar c = debut.at(i);
        if (c.isHighSurrogate() && i + 1 < debut.size() && debut.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.unicode() < 0x20 || c.isSurrogate())
            debut[i] = u' ';
    }
    return debut;
}

const QLatin1String MessageCaracteres(" holds characters an import template cannot keep.");

void InsererTravail(SGBD& sgbd, int indice, const QString& chemin, const QString& table, int indiceMessage,
                    int typeImport)
{
    // Gives values just for the columns that identify a working description; Charger writes the
    // connection settings with its own update afterwards.
    sgbd.ExecuterRequeteFormat(
        "insert into Ent_Formats_Imports ([Indice Import], [Chemin Base Donnee], [Nom Table], [Indice "
        "Message], "
        "[TypeImport], [Modele]) values (%d, %s, %s, %d, %d, %s)",
        indice, sgbd.FormaterTexteSQL(ModelesImport::Cle(chemin, ModelesImport::LongueurChemin)),
        sgbd.FormaterTexteSQL(ModelesImport::Cle(table, ModelesImport::LongueurTable)), indiceMessage,
        typeImport, sgbd.LiteralFaux());
}

} // namespace

QString ModelesImport::Cle(const QString& texte, int longueur)
{
    const bool long_ = texte.size() > longueur;
    // A text that fits and can be stored is its own key, so applying Cle to a finished key changes
    // nothing.
    if (!long_ && Gardable(texte))
        return texte;
    // Half a pair becomes U+FFFD in UTF-8: such a text is hashed as its UTF-16 units instead.
    const QByteArray unites = QStringView(texte).isValidUtf16()
                                  ? texte.toUtf8()
                                  : QByteArray(reinterpret_cast<const char*>(texte.utf16()),
                                               texte.size() * qsizetype(sizeof(char16_t)));
    const QString empreinte =
        QString::fromLatin1(QCryptographicHash::hash(unites, QCryptographicHash::Sha1).toHex());
    // The 40 hexadecimal digits and the mark are taken out of the limit: 255 leaves 214 characters
    // of the path, and 100 leaves 59 of the table name. A long text gets "~" even when it also
    // holds control characters; "^" means that the length was fine. The digest is taken from the
    // whole text, not from the beginning shown here.
    return DebutGardable(texte, longueur - empreinte.size() - 1) + (long_ ? u'~' : u'^') + empreinte;
}

bool ModelesImport::EstCleAbregee(const QString& cle, int longueur)
{
    static const QRegularExpression empreinte(QStringLiteral("~[0-9a-f]{40}$"));
    // A cut key fills its limit exactly, or is one short when Debut dropped half a pair: 254 or
    // 255 for a path, 99 or 100 for a table.
    return cle.size() >= longueur - 1 && cle.size() <= longueur && empreinte.match(cle).hasMatch();
}

bool ModelesImport::EstCleSubstituee(const QString& cle)
{
    // No length is tested, because a short text gets this form too: three characters with a tab
    // among them give a key of 44.
    static const QRegularExpression empreinte(QStringLiteral("\\^[0-9a-f]{40}$"));
    return empreinte.match(cle).hasMatch();
}

int ModelesImport::TrouverTravail(SGBD& sgbd, const QString& chemin, const QString& table, int indiceMessage,
                                  int typeImport)
{
    const QString cleChemin = Cle(chemin, LongueurChemin);
    const QString cleTable = Cle(table, LongueurTable);
    // The usual case ends here. If several descriptions share the key, the lowest number is used.
    if (const QList<int> trouvees = Descriptions(sgbd, cleChemin, cleTable, indiceMessage, typeImport);
        !trouvees.isEmpty())
        return trouvees.first();
    // Only a cut text was kept otherwise by an older version: one it stored with blanks for its
    // control characters cannot be told from a text with those blanks, whose description it is.
    if ((cleChemin == chemin && cleTable == table) || !Gardable(chemin) || !Gardable(table))
        return -1;
    // An older version stored the first characters (a split pair stored otherwise is lost).
    const QList<int> anciennes = Descriptions(sgbd, Debut(chemin, LongueurChemin),
                                              Debut(table, LongueurTable), indiceMessage, typeImport);
    if (anciennes.isEmpty())
        return -1;
    // The last visit's copy holds what the user mapped last; the others were never found again.
    const int garde = anciennes.last();
    Transaction transaction(sgbd);
    // With copies 12, 15 and 21, this removes 12 and 15, and 21 then takes the new key, so the
    // next search finds it at the first attempt. The transaction keeps a failure halfway from
    // losing copies without the renaming being done.
    for (const int indice : anciennes)
        if (indice != garde)
            SupprimerDescription(sgbd, indice);
    sgbd.ExecuterRequeteFormat("update Ent_Formats_Imports set [Chemin Base Donnee] = %s, [Nom Table] = %s "
                               "where [Indice Import] = %d",
                               sgbd.FormaterTexteSQL(cleChemin), sgbd.FormaterTexteSQL(cleTable), garde);
    transaction.Valider();
    return garde;
}

int ModelesImport::CreerTravail(SGBD& sgbd, CompteursIdentifiants& compteurs, const QString& chemin,
                                const QString& table, int indiceMessage, int typeImport)
{
    // No search is made for an existing description: the caller tries TrouverTravail first, or a
    // second one would be stored under the same key.
    const int indice = compteurs.ObtenirNouvelIndice(QStringLiteral("Indice Import"), sgbd.Connexion(), 1);
    InsererTravail(sgbd, indice, chemin, table, indiceMessage, typeImport);
    return indice;
}

int ModelesImport::Chercher(SGBD& sgbd, const QString& nom)
{
    // Stays -1 when no template has the name.
    int indice = -1;
    sgbd.LireEntierFormat(indice,
                          "select [Indice Import] from Ent_Formats_Imports where [Nom Modele] = %s and "
                          "[Modele] = %s order by [Indice Import]",
                          sgbd.FormaterTexteSQL(nom), sgbd.LiteralVrai());
    return indice;
}

int ModelesImport::Sauver(SGBD& sgbd, CompteursIdentifiants& compteurs, int indiceTravail, const QString& nom,
                          int remplace, const QDateTime& maintenant)
{
    // Checked first because an insert-select from a missing row adds nothing and raises no error:
    // the caller would get the number of a template that does not exist.
    if (sgbd.CompterLignesRequeteFormat(
            "select [Indice Import] from Ent_Formats_Imports where [Indice Import] "
            "= %d",
            indiceTravail) == 0)
        throw ErreurBaseDeDonnees(QStringLiteral("The import to save no longer exists."));
    {
        // The stored keys are examined because the original texts cannot be rebuilt from their
        // digests. This happens before anything is written, so a refusal leaves a template that
        // was to be replaced untouched.
        RequeteLiberee r(sgbd.OuvrirRequeteFormat(
            "select [Chemin Base Donnee], [Nom Table] from Ent_Formats_Imports where [Indice Import] = %d",
            indiceTravail));
        if (!r->Eof() && EstCleAbregee(r->Texte(QStringLiteral("Chemin Base Donnee")), LongueurChemin))
            throw ErreurBaseDeDonnees(
                QStringLiteral("The source path is longer than %1 characters: an import "
                               "template cannot keep it.")
                    .arg(LongueurChemin));
        if (!r->Eof() && EstCleAbregee(r->Texte(QStringLiteral("Nom Table")), LongueurTable))
            throw ErreurBaseDeDonnees(QStringLiteral("The table name is longer than %1 characters: an import "
                                                     "template cannot keep it.")
                                          .arg(LongueurTable));
        if (!r->Eof() && EstCleSubstituee(r->Texte(QStringLiteral("Chemin Base Donnee"))))
            throw ErreurBaseDeDonnees(QStringLiteral("The source path") + MessageCaracteres);
        if (!r->Eof() && EstCleSubstituee(r->Texte(QStringLiteral("Nom Table"))))
            throw ErreurBaseDeDonnees(QStringLiteral("The table name") + MessageCaracteres);
    }
    // Drawn outside the transaction, so the rollback of a failed save does not cover it.
    const int indice = compteurs.ObtenirNouvelIndice(QStringLiteral("Indice Import"), sgbd.Connexion(), 1);
    Transaction transaction(sgbd);
    // The old template goes in the same transaction as the new one arrives, so a failure keeps the
    // old. `remplace` must not be `indiceTravail`, whose rows are read after this deletion.
    if (remplace >= 0) {
        SupprimerDetail(sgbd, remplace);
        sgbd.ExecuterRequeteFormat("delete from Ent_Formats_Imports where [Indice Import] = %d", remplace);
    }
    // The settings are copied inside the database, the password in its stored form. The number,
    // the template flag, the name and the date are the values supplied here, and their arguments
    // must follow the order of the markers in the text.
    sgbd.ExecuterRequeteFormat(
        "insert into Ent_Formats_Imports ([Indice Message], [Indice Import], [Chemin Base Donnee], [Nom "
        "Table], [Modele], [TypeImport], [Type De Base], [Version], [Serveur], [Nom Utilisateur], [Mot De "
        "Passe], [Securite], [Schema], [Nom Modele], [DateModif]) select [Indice Message], %d, [Chemin Base "
        "Donnee], [Nom Table], %s, [TypeImport], [Type De Base], [Version], [Serveur], [Nom Utilisateur], "
        "[Mot De Passe], [Securite], [Schema], %s, %s from Ent_Formats_Imports where [Indice Import] = %d",
        indice, sgbd.LiteralVrai(), sgbd.FormaterTexteSQL(Debut(nom, 100)),
        sgbd.FormaterDateHeureSQL(maintenant), indiceTravail);
    CopierDetail(sgbd, indiceTravail, indice, true);
    transaction.Valider();
    return indice;
}

void ModelesImport::Supprimer(SGBD& sgbd, int indice)
{
    // Groups the deletions in three tables, so a failure cannot leave a description stripped of
    // its mapping.
    Transaction transaction(sgbd);
    SupprimerDescription(sgbd, indice);
    transaction.Valider();
}

int ModelesImport::Charger(SGBD& sgbd, CompteursIdentifiants& compteurs, int indiceModele, int indiceMessage,
                           int typeImport, SourceModeleImport& source)
{
    {
        // Everything needed is read into `source` before any row changes, and the block ends the
        // query before the transaction begins. `source` therefore stays filled even if a later
        // statement throws.
        RequeteLiberee r(sgbd.OuvrirRequeteFormat(
            "select * from Ent_Formats_Imports where [Indice Import] = %d", indiceModele));
        if (r->Eof())
            throw ErreurBaseDeDonnees(QStringLiteral("The template no longer exists."));
        auto texte = [&r](const char* nom) { return r->Texte(QLatin1String(nom)); };
        source.typeBase = texte("Type De Base");
        source.version = texte("Version");
        source.serveur = texte("Serveur");
        // The path is searched for and filed under what NomBase returns, so the same form must be
        // used to find this working description again.
        source.chemin = ConnexionsImport::NomBase(texte("Chemin Base Donnee"));
        source.utilisateur = texte("Nom Utilisateur");
        source.motDePasseStocke = texte("Mot De Passe");
        source.securite = texte("Securite");
        source.schema = texte("Schema");
        source.table = texte("Nom Table");
    }
    // Must stay ahead of the transaction below: TrouverTravail may open one of its own to convert
    // old copies, and transactions on one connection do not nest.
    int travail = TrouverTravail(sgbd, source.chemin, source.table, indiceMessage, typeImport);
    const bool nouveau = travail < 0;
    if (nouveau)
        travail = compteurs.ObtenirNouvelIndice(QStringLiteral("Indice Import"), sgbd.Connexion(), 1);
    Transaction transaction(sgbd);
    // Both branches leave a row under `travail` without mapping or rules, ready for the update and
    // the copy that follow.
    if (nouveau)
        InsererTravail(sgbd, travail, source.chemin, source.table, indiceMessage, typeImport);
    else
        SupprimerDetail(sgbd, travail);
    // The path and table are not touched, since they are the key by which the row was found or
    // inserted.
    sgbd.ExecuterRequeteFormat(
        "update Ent_Formats_Imports set [Type De Base] = %s, [Version] = %s, [Serveur] = %s, [Nom "
        "Utilisateur] = %s, [Mot De Passe] = %s, [Securite] = %s, [Schema] = %s where [Indice Import] = %d",
        sgbd.FormaterTexteSQL(source.typeBase), sgbd.FormaterTexteSQL(source.version),
        sgbd.FormaterTexteSQL(source.serveur), sgbd.FormaterTexteSQL(source.utilisateur),
        sgbd.FormaterTexteSQL(source.motDePasseStocke), sgbd.FormaterTexteSQL(source.securite),
        sgbd.FormaterTexteSQL(source.schema), travail);
    // Passing false turns the template's rules into rules of a working description.
    CopierDetail(sgbd, indiceModele, travail, false);
    transaction.Valider();
    return travail;
}

QString ModelesImport::MotDePasseStocke(const QString& clair)
{
    // An empty result means that no password is kept. The limit follows from the column: 64 bytes
    // make 88 characters of base64, and the ten of the mark bring them to 98 out of 100.
    if (clair.isEmpty() || clair.size() > LongueurMaxMotDePasse)
        return {};
    const QByteArray brouille = BrouillerMotDePasse(clair);
    // Scrambling is undone at once and compared: a character it cannot represent would come back
    // different, and storing nothing is better than storing a wrong password.
    if (DebrouillerMotDePasse(brouille) != clair)
        return {};
    return MarqueBrouille + QString::fromLatin1(brouille.toBase64());
}

QString ModelesImport::MotDePasseLu(const QString& stocke)
{
    // Without the mark the value is already clear text and is returned unchanged, which also
    // covers an empty one.
    if (!stocke.startsWith(MarqueBrouille))
        return stocke;
    // Undoes MotDePasseStocke in reverse order: the mark is removed, then the base64, then the
    // scrambling.
    return DebrouillerMotDePasse(QByteArray::fromBase64(stocke.mid(MarqueBrouille.size()).toLatin1()));
}
