#pragma once

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>
#include <QStringEncoder>
#include <QStringList>

#include <mysql.h>

struct BibliothequeMariaDb;

// Rows into one table of a MySQL/MariaDB server through LOAD DATA LOCAL, fed from this object's
// buffer by the client library on the connection Qt's driver opened (no file is read or named
// by the user): the server's own loading path, several times faster than multi-row inserts.
// Values are written UTF-8, tab-separated and backslash-escaped, so no value can end a field or a
// row, or be read as NULL; control characters become blanks, as in the program's literals.
class ChargementMariaDb
{
public:
    enum class Issue
    {
        Chargees,       // every row is in the table, without a warning
        Refus,          // the server or the client does not take LOAD DATA LOCAL: nothing loaded
        Avertissements, // loaded, but the server changed or skipped some (rolled back by the caller)
        Echec           // the statement failed (`Erreur`)
    };

    // `colonnes`: the columns each row gives, in order; `fixes`: other columns and their SQL
    // literals, the same for every row. A connection of another driver gives Disponible() false.
    ChargementMariaDb(const QSqlDatabase& connexion, const QString& table, const QStringList& colonnes,
                      const QList<std::pair<QString, QString>>& fixes);

    bool Disponible() const { return m_mysql && m_api; }

    // Writes rows as the buffer carries them; one per thread (the import encodes ahead of the loads).
    class Encodeur
    {
    public:
        // One row: as many values as columns; `premier` (when not null) is an integer before them.
        void Ligne(const qint64* premier, const QStringList& valeurs, QByteArray& sortie);

    private:
        QStringEncoder m_encodeur{QStringEncoder::Utf8};
        QByteArray m_utf8;
    };

    void AjouterLigne(const qint64* premier, const QStringList& valeurs);
    // A row Encodeur::Ligne gave.
    void AjouterLigneEncodee(QByteArrayView ligne);
    int NbLignes() const { return m_nbLignes; }
    void Vider();

    // Loads the rows buffered, then empties the buffer.
    Issue Charger();
    // Runs a statement without result on the connection; false with the reason in Erreur.
    bool Executer(const QByteArray& sql);
    const QString& Erreur() const { return m_erreur; }

    // The statement, for a table and its columns (names quoted here).
    static QByteArray Instruction(const QString& table, const QStringList& colonnes,
                                  const QList<std::pair<QString, QString>>& fixes);
    // A value as the rows carry it (appended to `sortie`).
    static void Echapper(QByteArrayView utf8, QByteArray& sortie);

private:
    static int Ouvrir(void** etat, const char* nom, void* donnees);
    static int Lire(void* etat, char* tampon, unsigned int taille);
    static void Fermer(void* etat);
    static int ErreurLecture(void* etat, char* message, unsigned int taille);

    MYSQL* m_mysql = nullptr;
    const BibliothequeMariaDb* m_api = nullptr;
    QByteArray m_instruction;
    QByteArray m_lignes;
    qsizetype m_lus = 0;
    int m_nbLignes = 0;
    QString m_erreur;
    Encodeur m_encodeur;
};
