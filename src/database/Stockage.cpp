/*
 * Reads and writes the text columns of message rows, kept in UTF-7 so that an ASCII column can
 * carry any script. Reading keeps no state: the row's DataEncodage value decides whether the
 * column text is decoded. Writing checks the column and the encoded length against the table
 * catalogue before the update, then refreshes the dataset given at construction if it is open.
 * Messages are built by a loader that another layer installs, held in one program-wide variable
 * behind a mutex.
 */
#include "database/Stockage.h"

#include "core/Utf7.h"
#include "core/VarGlob.h"
#include "database/CatalogueTables.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/NomColonneSQL.h"
#include "database/Requete.h"
#include "database/SGBD.h"
#include "database/dataset/DataSet.h"

#include <QMutex>

Stockage* stockage = nullptr;

const QString Stockage::MarqueUtf7 = QStringLiteral("utf-7");

namespace {

QMutex verrouChargeur;

// A local static is built on first use, so a loader installed during start-up never meets an
// unbuilt variable. Callers hold verrouChargeur while they use the reference.
Stockage::ChargeurMessage& chargeurMessage()
{
    static Stockage::ChargeurMessage chargeur;
    return chargeur;
}

const QLatin1String colonneDataEncodage("DataEncodage");

// The declared size of a text column of Messages; 0 when the column is not one.
int TailleColonneTexteMessages(const QString& colonne)
{
    return catalogueTables().longueurTexte(QStringLiteral("Messages"), colonne);
}

} // namespace

void Stockage::DefinirChargeurMessage(ChargeurMessage chargeur)
{
    QMutexLocker garde(&verrouChargeur);
    chargeurMessage() = std::move(chargeur);
}

Stockage::Stockage(SGBD& sgbd, DataSet* messages) : m_sgbd(sgbd), m_messages(messages) {}

Message* Stockage::ChargerMessage(int indiceMessage) const
{
    // The loader is copied under the lock and called outside it: a slow load then blocks no one,
    // and a loader that itself reached this mutex, which is not recursive, would not deadlock.
    ChargeurMessage chargeur;
    {
        QMutexLocker garde(&verrouChargeur);
        chargeur = chargeurMessage();
    }
    if (!chargeur)
        return nullptr;
    return chargeur(m_sgbd, indiceMessage);
}

QString Stockage::DecoderTexte(const QString& dataEncodage, const QString& valeur)
{
    // The comparison is exact, case included: "UTF-7" or an empty mark returns the value as
    // stored.
    if (dataEncodage != MarqueUtf7)
        return valeur;
    bool valide = false;
    // A stored UTF-7 text is ASCII: anything else fails the decoding and is shown as it stands.
    const QString texte = DecoderUtf7(valeur.toUtf8(), &valide);
    return valide ? texte : valeur;
}

QString Stockage::LireTexte(const DataSet& dataset, const QString& colonne)
{
    return DecoderTexte(dataset.FieldByName(colonneDataEncodage).AsString(),
                        dataset.FieldByName(colonne).AsString());
}

QString Stockage::LireTexte(const Requete& requete, const QString& colonne)
{
    return DecoderTexte(requete.Texte(colonneDataEncodage), requete.Texte(colonne));
}

int Stockage::TailleColonne(const QString& colonne)
{
    return TailleColonneTexteMessages(colonne);
}

qsizetype Stockage::TailleStockee(const QString& texte)
{
    // UTF-7 is ASCII, so this byte count is also the character count compared with the column's
    // size. An accented letter takes several characters, so a text can fit by its own length and
    // not by this one.
    return EncoderUtf7(texte).size();
}

bool Stockage::EcrireTexte(const QString& colonne, const QString& texte, QString* raison)
{
    return EcrireTexteMessage(varGlob().IndiceMessage, colonne, texte, raison);
}

bool Stockage::EcrireTexteMessage(int indiceMessage, const QString& colonne, const QString& texte,
                                  QString* raison)
{
    if (indiceMessage <= 0)
        return false;
    const int taille = TailleColonneTexteMessages(colonne);
    if (taille <= 0 || !NomColonneSQLAcceptable(colonne))
        throw ErreurBaseDeDonnees(QStringLiteral("%1 is not a text column of the messages.").arg(colonne));
    const QString encode = QString::fromLatin1(EncoderUtf7(texte));
    // A text that fills the column exactly is accepted: with a size of 255, 255 encoded characters
    // pass and 256 are refused.
    if (encode.size() > taille) {
        if (raison)
            *raison = QStringLiteral("The text is too long for the field %1: once stored it takes %2 "
                                     "characters, and the field holds %3.\nShorten it; the stored text was "
                                     "not changed.")
                          .arg(colonne)
                          .arg(encode.size())
                          .arg(taille);
        return false;
    }
    m_sgbd.ExecuterRequeteFormat("update  Messages set [%s]=%s where [Indice Message]  = %d", colonne,
                                 m_sgbd.FormaterTexteSQL(encode), indiceMessage);
    if (m_messages && m_messages->Active())
        m_messages->Refresh();
    return true;
}

bool Stockage::SupprimerImport(const QString& table, DataSet* dataset, int indiceImport)
{
    // Import number 0 is accepted here, whereas EcrireTexteMessage refuses message number 0.
    if (indiceImport < 0)
        return false;
    m_sgbd.ExecuterRequete(SqlSupprimerImport(table, indiceImport));
    if (dataset && dataset->Active())
        dataset->Refresh();
    return true;
}

QString Stockage::SqlSupprimerImport(const QString& table, int indiceImport)
{
    if (table.trimmed().isEmpty() || !NomColonneSQLAcceptable(table))
        throw ErreurBaseDeDonnees(MessageNomColonneSQLRefuse(table));
    return QStringLiteral("DELETE FROM [%1] WHERE [Indice Import] = %2").arg(table).arg(indiceImport);
}
