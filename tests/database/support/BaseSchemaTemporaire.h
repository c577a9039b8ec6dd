#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>

#include <memory>

class SGBD;

// A database holding every fixed table (made by the start-up upgrade), for tests that simulate
// workstations: an SQLite file in a private folder, or a uniquely named database on the MariaDB
// test server (EMAIL_TEST_MYSQL_HOST, _PORT, _USER, _PASSWORD), dropped at the end.
class BaseSchemaTemporaire
{
public:
    enum class Genre
    {
        SQLite,
        MySQL
    };

    explicit BaseSchemaTemporaire(Genre genre);
    // Destroy the objects NouveauPoste gave before this one.
    ~BaseSchemaTemporaire();
    BaseSchemaTemporaire(const BaseSchemaTemporaire&) = delete;
    BaseSchemaTemporaire& operator=(const BaseSchemaTemporaire&) = delete;

    // Empty when the database is ready; the reason otherwise.
    const QString& Erreur() const { return m_erreur; }
    // The first workstation's object, on its own connection.
    SGBD& sgbd();
    QSqlDatabase connexion() const;
    // Another workstation: an object of the same kind on a new connection of its own.
    std::unique_ptr<SGBD> NouveauPoste() const;

    // Program-flavour SQL on the first object's connection (throws on error).
    void Executer(const QString& sql);
    // The first field of the first row; an invalid value when there is no row.
    QVariant Lire(const QString& sql);

    // A Messages row with its locks and open counter (empty texts stay NULL).
    void AjouterMessage(int indiceMessage, int indiceDossier, const QString& verrouEditMsg = {},
                        const QString& verrouSendMsg = {}, const QString& verrouEditDest = {});
    // An Ent_Suivis row (a campaign).
    void AjouterCampagne(int indiceSuivi, int indiceDossier, int indiceMessage, int status,
                         const QString& poste, bool viaService = false, int indiceEmailEnvoye = 0);

private:
    void PreparerMySQL();
    void PreparerSQLite();

    QTemporaryDir m_dossier;
    std::unique_ptr<SGBD> m_sgbd;
    QString m_nomBaseMySQL;
    QString m_nomConnexionAdmin;
    QString m_erreur;
};
