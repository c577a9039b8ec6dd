#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// The program's own typed values (integers and texts), one small JSON file per user in the
// configuration folder: "<XDG config>/Dorvique/Corvanel/registre.json". The variable
// EMAIL_REGISTRY_FILE, or definirCheminParDefaut(), names another file (tests, portable runs).
// Every call reads the file again, so that other processes of the user see each write; a write
// replaces the file atomically. Names compare without regard to case.
class StockRegistre
{
public:
    explicit StockRegistre(const QString& chemin = cheminParDefaut());

    static QString cheminParDefaut();
    // An empty path restores the default.
    static void definirCheminParDefaut(const QString& chemin);

    const QString& chemin() const { return m_chemin; }

    // Nothing when the value is missing, of another type, or the file cannot be read.
    std::optional<qint32> lireEntier(const QString& nom) const;
    std::optional<QString> lireTexte(const QString& nom) const;

    // False with erreur() set when the file cannot be read back or written; a file that is not
    // ours (unreadable JSON) is never overwritten.
    bool ecrireEntier(const QString& nom, qint32 valeur);
    bool ecrireTexte(const QString& nom, const QString& valeur);
    bool supprimer(const QString& nom);

    const QString& erreur() const { return m_erreur; }

private:
    std::optional<QJsonObject> charger(QString* erreur) const;
    bool modifier(const QString& nom, const QJsonValue& valeur);

    QString m_chemin;
    QString m_erreur;
};
