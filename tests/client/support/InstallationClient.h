#pragma once

#include "database/TdmProg.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QList>
#include <QProcess>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <memory>

class SGBD;

// A shared database made by the program's start-up upgrade (an SQLite file in a private folder, or
// a uniquely named database on the MariaDB test server, dropped at the end) with what the program
// would have written before its sending client runs: workstation settings, messages with their
// files, recipients, campaign rows inserted as the launch inserts them.
class InstallationClient
{
public:
    enum class Genre
    {
        SQLite,
        MySQL
    };

    // A MySQL server other than the test server (a private one the test may restart).
    struct ServeurMySQL
    {
        QString hote;
        int port = 0;
        QString utilisateur;
        QString motDePasse;
    };

    explicit InstallationClient(Genre genre);
    explicit InstallationClient(const ServeurMySQL& serveur);
    ~InstallationClient();
    InstallationClient(const InstallationClient&) = delete;
    InstallationClient& operator=(const InstallationClient&) = delete;

    // Empty when ready; the reason otherwise.
    const QString& Erreur() const { return m_erreur; }
    SGBD& sgbd() { return *m_sgbd; }
    std::unique_ptr<SGBD> NouvelleConnexion() const;
    QString Dossier() const { return m_dossier.path(); }

    void Executer(const QString& sql);
    QVariant Lire(const QString& sql);

    void AjouterPoste(const QString& ordinateur, const QString& utilisateur, int idNumber, int portSmtp,
                      int mailsParSession = 0, int attenteSession = 0);

    struct MessageTest
    {
        int indiceMessage = 1;
        int indiceDossier = 1;
        QString titre;
        QString html;  // empty: no HTML body
        QString texte; // empty: no text body
        QString encodage = QStringLiteral("utf-8");
        QList<std::pair<QString, QByteArray>> objets; // embedded, beside the HTML file
        QStringList piecesJointes;                    // paths as stored (may hold merge tags)
        QString urlFtp;
        int portFtp = 0;
        QString utilisateurFtp;
        QString motDePasseFtp;
    };
    void AjouterMessage(const MessageTest& message);

    // Recipient rows (Indice Auto from 1) with the columns Email, Domaine and Prenom.
    void AjouterDestinataires(int indiceMessage, bool test, const QList<QStringList>& lignes,
                              int premier = 1);

    // The campaign row exactly as the launch inserts it, launched from the installation idNumber
    // (recorded as the launch records it).
    void LancerCampagne(int indiceSuivi, int indiceMessage, int indiceDossier, int nbDestinataires,
                        const QString& utilisateur, int idNumber, bool test = false, bool viaService = false,
                        const QDateTime& date = QDateTime::currentDateTime());

    // Writes "application/email.ini" naming this database and starts the program's data module over
    // the installation folder; null with the reason in *erreur.
    std::unique_ptr<TdmProg> DemarrerProgramme(QString* erreur) const;

    // "ConfigSGBD.xml" for this database, as the program writes it; returns its path.
    QString EcrireConfiguration();

    // The client program, started for a workstation. Its error output (its log lines among them)
    // goes to the test's own, unless `lireErreurs`: then the test reads it from the process.
    // `enveloppe`: a command that starts it (a namespace of its own). `dossiersPropres`: the data,
    // settings and cache folders under it, as another login's program has them.
    std::unique_ptr<QProcess> DemarrerClient(const QString& ordinateur, const QString& utilisateur,
                                             bool lireErreurs = false, const QStringList& enveloppe = {},
                                             const QString& dossiersPropres = {});

private:
    // "email.ini" of a program over this database.
    QByteArray IniProgramme() const;
    void Preparer();
    void PreparerMySQL(const ServeurMySQL& serveur);
    void PreparerSQLite();

    Genre m_genre;
    QTemporaryDir m_dossier;
    std::unique_ptr<SGBD> m_sgbd;
    QString m_hote;
    QString m_utilisateur;
    QString m_motDePasse;
    QString m_base;
    QString m_nomConnexionAdmin;
    QString m_erreur;
};

// A real SMTP server on loopback writing what it takes into a Maildir; recipients whose local part
// starts with "inconnu" are refused with 550 5.1.1.
class ServeurSmtpBoite
{
public:
    ServeurSmtpBoite();
    ~ServeurSmtpBoite();
    // Empty when the server listens; the reason otherwise. `options` go to boite_smtp.py (connections
    // closed after a number of mails, PIPELINING, SMTPUTF8).
    QString Demarrer(const QStringList& options = {});
    int Port() const { return m_port; }
    // Every mail of the box as lire_boite.py describes it.
    QJsonArray Mails() const;
    int NombreMails() const;
    // The connections made to the server so far, those that ended, and those of them that carried
    // no mail.
    struct Sessions
    {
        int ouvertes = 0;
        int fermees = 0;
        int sansMail = 0;
    };
    Sessions LireSessions() const;
    // The file that a stall (the options --stall-at and --stall-for) writes once it is reached.
    QString FichierArret() const { return m_dossier.filePath(QStringLiteral("arret")); }
    void Arreter();

private:
    QTemporaryDir m_dossier;
    QProcess m_processus;
    int m_port = 0;
};
