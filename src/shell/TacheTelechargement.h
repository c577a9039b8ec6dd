#pragma once

#include "core/ClientHttp.h"

#include <QByteArray>
#include <QString>
#include <QThread>

#include <atomic>
#include <chrono>
#include <optional>

// The transfer of one file for the downloader (libcurl): HEAD for the announced length, then up
// to two GETs into a private temporary file, then, when the file arrived whole (as many bytes
// written as both answers announced) and, when asked, matches the SHA-256 that the server
// publishes beside it ("<file>.sha256"), the target is replaced atomically. Otherwise the target
// is untouched. Every request goes through the proxy of the user's settings (ConfigurerClientHttp,
// looked up on the transfer's thread). Progress and the end are reported through queued signals.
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
    using Echeance = std::chrono::steady_clock::time_point;
    // A small GET (at most `limite` bytes) on the same terms; nothing on any error or a status
    // other than 2xx. It gives up at `echeance` and as soon as `*arret` is set; any thread.
    static std::optional<QByteArray> Lire(const QString& adresse, qint64 limite,
                                          Echeance echeance = Echeance::max(),
                                          const std::atomic_bool* arret = nullptr);

    Issue Resultat() const { return m_issue; }
    // Why the target was not replaced, naming the address; empty when it was. Read after the end.
    const QString& Erreur() const { return m_erreur; }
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
    Issue Echec(Issue issue, const QString& raison);
    bool LireEmpreinte(void* curl, QByteArray& empreinte);

    struct Lecture;
    static std::optional<QByteArray> LireAvec(void* curl, const QByteArray& adresse, const Lecture& lecture,
                                              QString* erreur = nullptr);

    QString m_adresse;
    QString m_cheminLocal;
    bool m_verifierEmpreinte;
    std::atomic<Issue> m_issue{Issue::EnCours};
    QString m_erreur;
    ProxyHttp m_proxy;
    QString m_agent;
    qint64 m_longueurAnnoncee = 0;
    qint64 m_longueurRecue = 0;

public:
    // Used by the transfer callbacks.
    qint64 m_maximum = 0;
    qint64 m_position = 0;
};
