#pragma once

#include <QString>

#include <functional>

class DataSet;
class Message;
class Requete;
class SGBD;

// The text columns of a message row kept readable in any script: wide texts are written to
// Messages in UTF-7 (the row's DataEncodage "utf-7" says so) and read back; the recipient rows of
// one import are deleted. The main window makes the program's instance `stockage` when it first
// shows and deletes it when it hides. Main thread only; database errors reach the caller as
// ErreurBaseDeDonnees.
class Stockage
{
public:
    // Building a Message belongs to the messages layer, which this layer cannot reach: it
    // installs the loader (ChargerMessage of messages/ChargementMessage.h) here. Returns a
    // message the caller owns, null when no row has the number. (A plain pointer: Message is not
    // a complete type at this level, so no owner of it can be destroyed here.)
    using ChargeurMessage = std::function<Message*(SGBD& sgbd, int indiceMessage)>;
    static void DefinirChargeurMessage(ChargeurMessage chargeur);

    // `messages`: the message dataset refreshed after each write (the data module's tMessages);
    // may be null.
    explicit Stockage(SGBD& sgbd, DataSet* messages = nullptr);

    SGBD& Sgbd() const { return m_sgbd; }

    // The message of that number through the installed loader, owned by the caller (who puts it
    // in a std::unique_ptr); null when no row has it or no loader is installed.
    Message* ChargerMessage(int indiceMessage) const;

    // The wide text of a column of the current row: decoded from UTF-7 when the row's DataEncodage
    // is exactly "utf-7" (the plain column text when that fails), the plain text otherwise.
    static QString LireTexte(const DataSet& dataset, const QString& colonne);
    static QString LireTexte(const Requete& requete, const QString& colonne);
    static QString DecoderTexte(const QString& dataEncodage, const QString& valeur);
    // The declared size of a text column of Messages (0 for none) and what a text takes in it once
    // encoded.
    static int TailleColonne(const QString& colonne);
    static qsizetype TailleStockee(const QString& texte);

    // EcrireTexteMessage for the current message of the application state.
    bool EcrireTexte(const QString& colonne, const QString& texte, QString* raison);
    // Writes the text in UTF-7 into that text column of the message row, then refreshes the
    // message dataset. False without writing when the number is not positive, and with the reason
    // (for a warning box) in *raison when the encoded text does not fit the column (the stored
    // value is kept: a cut UTF-7 text no longer decodes). A column that is not a text column of
    // Messages throws.
    bool EcrireTexteMessage(int indiceMessage, const QString& colonne, const QString& texte, QString* raison);

    // Deletes the rows of `table` that import `indiceImport` added and refreshes the dataset when
    // it is open. A negative number deletes nothing and gives false. A table name that could leave
    // its quoting throws.
    bool SupprimerImport(const QString& table, DataSet* dataset, int indiceImport);
    // Its statement, for a task that runs it.
    static QString SqlSupprimerImport(const QString& table, int indiceImport);

    static const QString MarqueUtf7;

private:
    SGBD& m_sgbd;
    DataSet* m_messages;
};

// The program's instance, made and deleted by the main window; null outside that time.
extern Stockage* stockage;
