#pragma once

#include <QString>

// The FTP side of the user's web site, where the online copy of messages lies (libcurl, passive
// mode). The configured address "ftp://host/folder/" gives the host and the folder, relative to
// the login folder; "ftps://host/folder/" the same over TLS from the first byte, certificate
// checked, as the sending client uploads. One connection serves every call until the object dies.
class MailWebFTP
{
public:
    MailWebFTP(const QString& adresseFtp, int port, const QString& utilisateur, const QString& motDePasse);
    ~MailWebFTP();
    MailWebFTP(const MailWebFTP&) = delete;
    MailWebFTP& operator=(const MailWebFTP&) = delete;

    const QString& Hote() const { return m_hote; }
    const QString& Dossier() const { return m_dossier; }
    bool Securise() const { return m_securise; }
    // The CA bundle a TLS server is checked against; empty: the system's.
    void DefinirFichierAutorites(const QString& fichier) { m_fichierAutorites = fichier; }
    // Connects and logs in (3000 ms to connect); false with the reason in Erreur().
    bool Connecter();
    // The folder of the address; the login folder when it names none.
    bool ChangerDossierConfigure() { return ChangerDossier(m_dossier); }
    // Changes to the folder (relative to the login folder), creating it when missing.
    bool ChangerDossier(const QString& dossier);
    // Uploads the local file into the current folder (binary), replacing a file of that name.
    bool EnvoyerFichier(const QString& cheminLocal, const QString& nomDistant);
    bool SupprimerFichier(const QString& nomDistant);
    // Ends the connection; the object can connect again.
    void Deconnecter();
    const QString& Erreur() const { return m_erreur; }

private:
    // ftp://host:port/ followed by the encoded segments of the folder and the file name.
    QByteArray Adresse(const QString& dossier, const QString& fichier = {}) const;
    void* Preparer(const QByteArray& adresse);
    bool Executer(void* curl);

    QString m_hote;
    QString m_dossier;
    QString m_dossierCourant;
    int m_port;
    bool m_securise = false;
    QString m_fichierAutorites;
    QString m_utilisateur;
    QString m_motDePasse;
    QString m_erreur;
    char m_tampon[256] = {};
    void* m_curl = nullptr;
};

// The web-site test of the settings: connects, changes to (or creates) the folder, uploads
// "testCVL.txt", checks that the web address shows it, and removes it again before any message
// shows. Each failure shows its message, a failed removal too; the success message when asked.
// True when the whole exchange succeeded. The connection is always closed and the test files
// always removed, whatever failed.
bool TesterFtp(const QString& adresseFtp, int port, const QString& utilisateur, const QString& motDePasse,
               const QString& adresseWeb, bool afficherSucces, const QString& fichierAutorites = {});
