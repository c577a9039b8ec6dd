/*
 * Builds and runs the update statements for a single Messages row. Each MettreAJour method has the
 * matching Requete method build the SQL and hands it to Executer, which checks the numbers, runs
 * the statement and refreshes the dataset. Column names are placed between brackets after a check,
 * while texts and booleans are formatted by the database object. MigrerTextesUtf7 stands apart: it
 * writes five columns at once, without Executer's number check or its refresh.
 */
#include "messages/ColonnesMessage.h"

#include "core/Utf7.h"
#include "database/CatalogueTables.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/FormatChaine.h"
#include "database/NomColonneSQL.h"
#include "database/SGBD.h"
#include "database/dataset/DataSet.h"

namespace {

// Hands back the reference it was given, so that the check can sit inside an argument list. A
// blank name is refused too, and the exception leaves before any statement is built.
const QString& VerifierColonne(const QString& colonne)
{
    if (colonne.trimmed().isEmpty() || !NomColonneSQLAcceptable(colonne))
        throw ErreurBaseDeDonnees(MessageNomColonneSQLRefuse(colonne));
    return colonne;
}

// The declared size of a text column of Messages; 0 when unknown.
int TailleColonne(const QString& colonne)
{
    const TableCatalogue* messages = catalogueTables().table(QStringLiteral("Messages"));
    if (!messages)
        return 0;
    // Names are compared without case, as a column may be spelled differently in the catalogue. A
    // result of 0 makes MigrerTextesUtf7 skip its length test for that column.
    for (const ChampTable& champ : messages->champs)
        if (champ.nom.compare(colonne, Qt::CaseInsensitive) == 0)
            return champ.taille;
    return 0;
}

} // namespace

// The order matters: MigrerTextesUtf7 pairs the texts with these names by position, and its
// statement lists the same columns in the same order. A change here has to be made there as well.
const QStringList ColonnesMessage::ColonnesUtf7 = {
    QStringLiteral("Titre"), QStringLiteral("Txt Desabonnement Msg Texte"),
    QStringLiteral("Txt Balise Desabonnement HTML"), QStringLiteral("TxtVisuMailWeb"),
    QStringLiteral("Sender")};

ColonnesMessage::ColonnesMessage(SGBD& sgbd, DataSet* messages) : m_sgbd(sgbd), m_messages(messages) {}

QString ColonnesMessage::RequeteTexte(int indiceMessage, const QString& colonne, const QString& texte) const
{
    return FormaterChaine(QStringLiteral("update  Messages set [%s]=%s where [Indice Message]  = %d"),
                          {VerifierColonne(colonne), m_sgbd.FormaterTexteSQL(texte), indiceMessage});
}

QString ColonnesMessage::RequeteEntier(int indiceMessage, const QString& colonne, int valeur) const
{
    return FormaterChaine(QStringLiteral("update  Messages set [%s]=%d where [Indice Message]  = %d"),
                          {VerifierColonne(colonne), valeur, indiceMessage});
}

QString ColonnesMessage::RequeteBooleen(int indiceMessage, const QString& colonne, bool valeur) const
{
    return FormaterChaine(QStringLiteral("update  Messages set [%s] = %s where [Indice Message]  = %d "),
                          {VerifierColonne(colonne), m_sgbd.FormaterBooleenSQL(valeur), indiceMessage});
}

bool ColonnesMessage::MettreAJourColonneTexte(int indiceDossier, int indiceMessage, const QString& colonne,
                                              const QString& texte)
{
    // The statement is built before Executer looks at the numbers, so a refused column name throws
    // even when no message is open.
    return Executer(indiceDossier, indiceMessage, RequeteTexte(indiceMessage, colonne, texte));
}

bool ColonnesMessage::MettreAJourColonneEntier(int indiceDossier, int indiceMessage, const QString& colonne,
                                               int valeur)
{
    return Executer(indiceDossier, indiceMessage, RequeteEntier(indiceMessage, colonne, valeur));
}

bool ColonnesMessage::MettreAJourColonneBooleen(int indiceDossier, int indiceMessage, const QString& colonne,
                                                bool valeur)
{
    return Executer(indiceDossier, indiceMessage, RequeteBooleen(indiceMessage, colonne, valeur));
}

bool ColonnesMessage::Executer(int indiceDossier, int indiceMessage, const QString& sql)
{
    // The folder number serves only as this guard; the statements select the row by the message
    // number alone.
    if (indiceDossier <= 0 || indiceMessage <= 0)
        return false;
    m_sgbd.ExecuterRequete(sql);
    if (m_messages && m_messages->Active())
        m_messages->Refresh();
    // True means that the statement ran without throwing, not that a row had this number.
    return true;
}

bool ColonnesMessage::MigrerTextesUtf7(int indiceMessage, const QStringList& textes, QString* raison)
{
    QStringList literaux;
    // All five texts are encoded and measured before the single update, so one that is too long,
    // even the last, leaves the row unchanged.
    for (qsizetype i = 0; i < ColonnesUtf7.size(); ++i) {
        // A list shorter than five yields empty texts for the missing positions, and those columns
        // are then stored empty.
        const QString encode = QString::fromLatin1(EncoderUtf7(textes.value(i)));
        const int taille = TailleColonne(ColonnesUtf7.at(i));
        // Encoding lengthens non-ASCII text: "é" becomes "+AOk-", five characters. A text of 47
        // characters with one "é" thus takes 51 and does not fit a column of 50.
        if (taille > 0 && encode.size() > taille) {
            if (raison)
                *raison = QStringLiteral(
                              "The field %1 of this message is too long once stored in UTF-7 (%2 characters, "
                              "the field holds %3): the message's texts were left as they are.")
                              .arg(ColonnesUtf7.at(i))
                              .arg(encode.size())
                              .arg(taille);
            return false;
        }
        literaux << m_sgbd.FormaterTexteSQL(encode);
    }
    // The texts and the "utf-7" marker change in the same statement, because LireTexteMessage
    // relies on the marker to decide whether to decode the row.
    m_sgbd.ExecuterRequeteFormat(
        QStringLiteral(
            "update  Messages set Titre=%s,[Txt Desabonnement Msg Texte]=%s,[Txt Balise Desabonnement "
            "HTML]=%s,TxtVisuMailWeb=%s,Sender=%s,DataEncodage='utf-7' where [Indice Message]  = %d"),
        literaux.at(0), literaux.at(1), literaux.at(2), literaux.at(3), literaux.at(4), indiceMessage);
    return true;
}
