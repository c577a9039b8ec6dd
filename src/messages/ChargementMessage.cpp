/*
 * Loads one Messages row and reads its columns. ChargerMessage queries the row by number and
 * builds the Message from its record, while the two readers work on a row the caller already
 * holds.
 */
#include "messages/ChargementMessage.h"

#include "core/Utf7.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/Requete.h"
#include "database/RequeteLiberee.h"
#include "database/SGBD.h"

#include <QVariant>

std::unique_ptr<Message> ChargerMessage(SGBD& sgbd, int indiceMessage)
{
    RequeteLiberee requete(sgbd.OuvrirRequeteFormat(
        QStringLiteral("select * from Messages where [Indice Message] = %d"), indiceMessage));
    if (requete->Eof())
        return nullptr;
    return std::make_unique<Message>(sgbd, requete->Enregistrement());
}

QVariant LireValeurMessage(const QSqlRecord& ligne, const QString& colonne)
{
    const int indice = ligne.indexOf(colonne);
    if (indice < 0)
        throw ErreurBaseDeDonnees(
            QStringLiteral("The column \"%1\" is missing from the message row.").arg(colonne));
    return ligne.value(indice);
}

QString LireTexteMessage(const QSqlRecord& ligne, const QString& colonne)
{
    // A column the row lacks reads as an empty text here, whereas LireValeurMessage throws for it.
    const QString texte = ligne.value(colonne).toString();
    if (ligne.value(QStringLiteral("DataEncodage")).toString() != QLatin1String("utf-7"))
        return texte;
    // UTF-7 is plain ASCII: anything else was never encoded.
    for (const QChar c : texte) {
        if (c.unicode() > 0x7F)
            return texte;
    }
    bool valide = false;
    // The loop above let only ASCII through, so the Latin-1 conversion keeps each character. A
    // failed decoding falls back to the stored text.
    const QString decode = DecoderUtf7(texte.toLatin1(), &valide);
    return valide ? decode : texte;
}
