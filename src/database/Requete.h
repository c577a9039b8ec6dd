#pragma once

#include <QSqlDatabase>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariant>

// A read-only dataset over one SELECT on one connection: the result of the opening operations of
// SGBD, which hands it over in a RequeteLiberee. It is used by the thread of its connection only.
// Its SQL is run as given: SGBD translates it before.
class Requete
{
public:
    Requete(const QSqlDatabase& connexion, const QString& sql);
    ~Requete();
    Requete(const Requete&) = delete;
    Requete& operator=(const Requete&) = delete;

    // Runs the SQL and positions on the first row (Eof() when there is none). Throws
    // ErreurBaseDeDonnees when the statement fails; the dataset is then closed.
    void Ouvrir();
    void Fermer();
    bool EstOuvert() const { return m_ouvert; }
    // Runs the SQL again and positions on the first row; a closed dataset is left alone.
    void Rafraichir();

    const QString& Sql() const { return m_sql; }
    // Changes the SQL; an open dataset is closed first and opened again afterwards.
    void DefinirSql(const QString& sql);
    QSqlDatabase Connexion() const { return m_connexion; }

    // Cursor. Eof() is true past the last row (at once for an empty result or a closed dataset).
    bool Eof() const { return m_eof; }
    void Suivant();
    void Premier();
    // 0-based position of the current row, -1 when there is none.
    int Position() const;
    // Number of rows of the result (the cursor does not move); 0 when closed.
    int NombreEnregistrements();

    // Fields of the current row. An unknown name throws ErreurBaseDeDonnees; reading past the last
    // row gives null values.
    int NombreChamps() const;
    QString NomChamp(int indice) const;
    int IndiceChamp(const QString& nom) const; // -1 when absent (names compared without case)
    QVariant Valeur(int indice) const;
    QVariant Valeur(const QString& nom) const;
    QString Texte(int indice) const;
    QString Texte(const QString& nom) const;
    bool EstNul(const QString& nom) const;
    // The field with its declared type and its current value (for SGBD::LireBooleen and
    // SGBD::FormaterValeurChampSQL).
    QSqlField Champ(int indice) const;
    QSqlField Champ(const QString& nom) const;
    // The current row with its values.
    QSqlRecord Enregistrement() const;

    // The underlying query, for what the wrapper does not offer.
    QSqlQuery& RequeteSql() { return m_requete; }

private:
    int IndiceExistant(const QString& nom) const;

    QSqlDatabase m_connexion;
    QString m_sql;
    QSqlQuery m_requete;
    QSqlRecord m_structure;
    bool m_ouvert = false;
    bool m_eof = true;
};
