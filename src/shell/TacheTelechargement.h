#pragma once

#include <QByteArray>
#include <QString>
#include <QThread>

#include <atomic>
#include <optional>

// The transfer of one file for the downloader (libcurl): HEAD for the announced length, then up
// to two GETs into a private temporary file, then, when the file arrived whole (as many bytes
// written as both answers announced) and, when asked, matches the SHA-256 that the server
// publishes beside it ("<file>.sha256"), the target is replaced atomically. Otherwise the target
// is untouched. Progress and the end are reported through queued signals.
class TacheTelechargement : public QThread
{
    Q_OBJECT

public:
    enum class Issue
    {
        EnCours,
        Remplace,   // the target was replaced
        Incomplet,  // no answer, an error, a length missing or not matching, or cancelled
        Empreinte,  // the published checksum is missing or does not match
        NonSecurise // a checked file asked for over plain HTTP
    };

    // adresse: the file's whole address, blanks already written "%20".
    TacheTelechargement(const QString& adresse, const QString& cheminLocal, bool verifierEmpreinte);

    // The CA bundle that HTTPS peers are verified against; empty: the system's (tests).
    static void DefinirFichierAutorites(const QString& fichier);
    // A small GET (at most `limite` bytes) on the same terms; nothing on any error or a status
    // other than 2xx.
    static std::optional<QByteArray> Lire(const QString& adresse, qint64 limite);

    Issue Resultat() const { return m_issue; }
    qint64 LongueurAnnoncee() const { return m_longueurAnnoncee; }
    qint64 LongueurRecue() const { return m_longueurRecue; }

Q_SIGNALS:
    void debutTransfert(qint64 maximum);
    void progression(qint64 position, qint64 annoncee);
    void termine();

protected:
    void run() override;

private:
    Issue Transferer();
    bool LireEmpreinte(void* curl, QByteArray& empreinte);
    static std::optional<QByteArray> LireAvec(void* curl, const QByteArray& adresse, qint64 limite);

    QString m_adresse;
    QString m_cheminLocal;
    bool m_verifierEmpreinte;
    std::atomic<Issue> m_issue{Issue::EnCours};
    qint64 m_longueurAnnoncee = 0;
    qint64 m_longueurRecue = 0;

public:
    // Used by the transfer callbacks.
    qint64 m_maximum = 0;
    qint64 m_position = 0;
};
