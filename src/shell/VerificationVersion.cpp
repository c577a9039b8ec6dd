/*
 * Asks the update server, on a pool thread, for its list of versions and then for the version text
 * of the last folder in it. Lancer hands Verifier to QtConcurrent with a deadline and a shared
 * stop flag, and a QFutureWatcher brings the result back to be emitted as terminee. Arreter raises
 * the flag and drops the watcher without waiting, so an abandoned check ends by itself and its
 * result goes nowhere.
 */
#include "shell/VerificationVersion.h"

#include "shell/TacheTelechargement.h"
#include "shell/TfTelechargement.h"

#include <QFutureWatcher>
#include <QStringList>
#include <QtConcurrent/QtConcurrentRun>

VerificationVersion::VerificationVersion(QObject* parent) : QObject(parent) {}

VerificationVersion::~VerificationVersion()
{
    Arreter();
}

void VerificationVersion::Lancer(const QString& serveur, std::chrono::milliseconds delai)
{
    Arreter();
    m_arret = std::make_shared<std::atomic_bool>(false);
    m_surveillance = new QFutureWatcher<Resultat>(this);
    QFutureWatcher<Resultat>* surveillance = m_surveillance;
    // Connected before setFuture so that a check ending at once is still noticed. A watcher that
    // is no longer the current one is ignored. The member is cleared before the signal, so a slot
    // sees EnCours() false and may call Lancer again.
    connect(surveillance, &QFutureWatcherBase::finished, this, [this, surveillance] {
        if (surveillance != m_surveillance)
            return;
        const Resultat resultat = surveillance->result();
        m_surveillance = nullptr;
        surveillance->deleteLater();
        Q_EMIT terminee(resultat);
    });
    // One fixed end time for both requests: what the list uses up is no longer there for the
    // version text.
    const auto echeance = std::chrono::steady_clock::now() + delai;
    // The flag is shared: the check may outlive this object.
    surveillance->setFuture(QtConcurrent::run(
        [serveur, echeance, arret = m_arret] { return Verifier(serveur, echeance, arret.get()); }));
}

void VerificationVersion::Arreter()
{
    // The running check holds its own reference to the flag, so it still sees the stop after the
    // reset. Lancer makes a new flag each time and cannot revive an old check.
    if (m_arret)
        m_arret->store(true);
    m_arret.reset();
    if (m_surveillance) {
        m_surveillance->disconnect(this);
        m_surveillance->deleteLater();
        m_surveillance = nullptr;
    }
}

std::optional<QString> VerificationVersion::LireTexte(const QString& serveur, const QString& chemin,
                                                      std::chrono::steady_clock::time_point echeance,
                                                      const std::atomic_bool* arret)
{
    const QString adresse = AdresseSurServeur(serveur, chemin);
    if (adresse.isEmpty())
        return std::nullopt;
    const std::optional<QByteArray> corps = TacheTelechargement::Lire(adresse, 1024 * 1024, echeance, arret);
    if (!corps)
        return std::nullopt;
    // With no NUL, indexOf gives -1 and the whole body is kept. An empty body gives an empty
    // string, not nullopt.
    const qsizetype nul = corps->indexOf('\0');
    return QString::fromUtf8(nul < 0 ? *corps : corps->left(nul));
}

VerificationVersion::Resultat VerificationVersion::Verifier(const QString& serveur,
                                                            std::chrono::steady_clock::time_point echeance,
                                                            const std::atomic_bool* arret)
{
    Resultat resultat;
    const std::optional<QString> liste = LireTexte(
        serveur, RacineMiseAJour + QStringLiteral("licencesEmailing/listeVersion.php?R=3"), echeance, arret);
    if (!liste)
        return resultat;
    // Set as soon as the list is read, so callers can tell an empty list from a server that gave
    // none.
    resultat.listeLue = true;
    QStringList dossiers;
    for (const QString& ligne : liste->split(u'\n'))
        if (!ligne.trimmed().isEmpty())
            dossiers << ligne.trimmed();
    if (dossiers.isEmpty())
        return resultat;
    // Names are compared as text, ignoring case: of "b1" and "C2" the last is "C2", where a
    // case-sensitive sort would end with "b1".
    dossiers.sort(Qt::CaseInsensitive);
    resultat.dossier = dossiers.last();
    resultat.texteVersion = LireTexte(
        serveur, RacineMiseAJour + resultat.dossier + QStringLiteral("/version.txt"), echeance, arret);
    return resultat;
}
