#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

template <typename T> class QFutureWatcher;

// Root of every path on the update server.
inline const QString RacineMiseAJour = QStringLiteral("/updateVelmora/");

// The version check of the settings dialog, off the window's thread: the update server's version
// list, then the version text of its newest release, both within one overall time limit, so that
// a server that never answers, or drips its answer, cannot hold anything. The answer comes through
// `terminee` on the thread that started the check.
class VerificationVersion : public QObject
{
    Q_OBJECT

public:
    struct Resultat
    {
        bool listeLue = false; // the version list answered
        QString dossier;       // its last folder once sorted without case; empty for an empty list
        std::optional<QString> texteVersion; // that folder's "version.txt"
    };

    explicit VerificationVersion(QObject* parent = nullptr);
    // A check still running is told to stop; nothing waits for it.
    ~VerificationVersion() override;

    // Starts a check of the server (a previous one is dropped first).
    void Lancer(const QString& serveur, std::chrono::milliseconds delai);
    // Drops the running check: it stops at its next step and reports nothing.
    void Arreter();
    bool EnCours() const { return m_surveillance != nullptr; }

    // The check itself, on the calling thread.
    static Resultat Verifier(const QString& serveur, std::chrono::steady_clock::time_point echeance,
                             const std::atomic_bool* arret);
    // The body of a GET of the path on the server, cut at its first NUL; nothing on any error, by
    // the deadline or once *arret is set.
    static std::optional<QString>
    LireTexte(const QString& serveur, const QString& chemin,
              std::chrono::steady_clock::time_point echeance = std::chrono::steady_clock::time_point::max(),
              const std::atomic_bool* arret = nullptr);

Q_SIGNALS:
    void terminee(const VerificationVersion::Resultat& resultat);

private:
    std::shared_ptr<std::atomic_bool> m_arret;
    QFutureWatcher<Resultat>* m_surveillance = nullptr;
};
