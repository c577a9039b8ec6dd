#pragma once

#include <QString>

// The tracking mailbox of a workstation, reached once to test its settings (libcurl). POP3 logs
// in and sends NOOP; IMAP4 logs in and opens INBOX read-only (EXAMINE), so that the test never
// changes the mailbox. Over TLS the server's certificate is verified against the system's
// authorities (or the bundle given).
class CompteEmail
{
public:
    // The values of the settings column TypeCompteTracking.
    enum Genre
    {
        Pop3 = 0,
        Pop3Ssl = 1,
        Imap4 = 2,
        Imap4Ssl = 3
    };

    // A port of 0 takes the kind's default port.
    CompteEmail(int genre, const QString& hote, int port, const QString& utilisateur,
                const QString& motDePasse);
    ~CompteEmail();
    CompteEmail(const CompteEmail&) = delete;
    CompteEmail& operator=(const CompteEmail&) = delete;

    // 110, 995, 143, 993; any other kind is POP3's 110.
    static int PortParDefaut(int genre);
    int Port() const { return m_port; }
    bool EstImap() const { return m_genre == Imap4 || m_genre == Imap4Ssl; }
    bool EstTls() const { return m_genre == Pop3Ssl || m_genre == Imap4Ssl; }
    // The CA bundle that certificates are verified against; empty: the system's.
    void DefinirFichierAutorites(const QString& fichier) { m_autorites = fichier; }

    // Connects and logs in within delaiMs (and, for IMAP4, opens INBOX); false with the reason
    // in Erreur() otherwise.
    bool Connecter(int delaiMs);
    // Logs out; nothing when not connected.
    void Deconnecter();
    bool EstConnecte() const { return m_curl != nullptr; }
    const QString& Erreur() const { return m_erreur; }

private:
    QString DecrireErreur(int code, const QString& detail) const;

    int m_genre;
    QString m_hote;
    int m_port;
    QString m_utilisateur;
    QString m_motDePasse;
    QString m_autorites;
    QString m_erreur;
    void* m_curl = nullptr;
};
