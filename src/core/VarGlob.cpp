/*
 * Holds the application state and hands out its one shared instance. varGlob() reads an atomic
 * pointer without locking and takes the mutex only when no instance is there yet; Installer swaps
 * the owner and that pointer together under the same mutex. The setters store a value first and
 * then tell the observer, if there is one. A reference from varGlob() is valid only while that
 * instance lives.
 */
#include "core/VarGlob.h"

#include "core/InitialisationApplication.h"
#include "core/ObservateurVarGlob.h"

#include <QSysInfo>

#include <atomic>
#include <mutex>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace {

// Mirrors g_proprietaire.get() for reading without the lock; it is written only with g_mutex held.
std::atomic<VarGlob*> g_instance{nullptr};
std::mutex g_mutex;
std::unique_ptr<VarGlob> g_proprietaire;

// Blanks and control characters at both ends, as a trim of 8-bit text understands them.
QString sansBlancsAuxBords(const QString& texte)
{
    // The kept part is [debut, fin). A text of blanks alone makes the two meet and gives an empty
    // string.
    qsizetype debut = 0;
    qsizetype fin = texte.size();
    while (debut < fin && texte[debut].unicode() <= u' ')
        ++debut;
    while (fin > debut && texte[fin - 1].unicode() <= u' ')
        --fin;
    return texte.mid(debut, fin - debut);
}

} // namespace

VarGlob::VarGlob() : NomUtilisateur(LireNomUtilisateur()), NomOrdinateur(LireNomOrdinateur())
{
    LibellesStatutsSuivi.Ajouter(1, QStringLiteral("All"));
    LibellesStatutsSuivi.Ajouter(2, QStringLiteral("Delivered"));
    LibellesStatutsSuivi.Ajouter(3, QStringLiteral("Undelivered"));
    LibellesStatutsSuivi.Ajouter(4, QStringLiteral("Bounces"));
    LibellesStatutsSuivi.Ajouter(5, QStringLiteral("Reads"));
    LibellesStatutsSuivi.Ajouter(6, QStringLiteral("Unconfirmed read"));
    LibellesStatutsSuivi.Ajouter(7, QStringLiteral("Links visited"));
    LibellesStatutsSuivi.Ajouter(8, QStringLiteral("Unsubscribed"));
    LibellesOperateurs.Ajouter(1, QStringLiteral("AND"));
    LibellesOperateurs.Ajouter(2, QStringLiteral("OR"));
}

void VarGlob::DefinirDossierCourant(const QString& nom)
{
    // Stored before the call, so an observer that reads the field back finds the new name. Writing
    // the field directly tells the observer nothing.
    NomDossier = nom;
    if (Observateur)
        Observateur->AfficherDossier(NomDossier);
}

void VarGlob::DefinirMessageCourant(const QString& nom)
{
    NomMessage = nom;
    if (Observateur)
        Observateur->AfficherMessage(NomMessage);
}

void VarGlob::DefinirTitreMessage(const QString& titre)
{
    TitreMessage = titre;
    if (Observateur) {
        QString lancement = TitreMessage;
        // In Qt labels and menus a lone "&" marks a shortcut key and "&&" shows one "&". "Tom &
        // Co" is passed as "Tom && Co" beside the plain title.
        lancement.replace(u'&', QStringLiteral("&&"));
        Observateur->AfficherTitreMessage(TitreMessage, lancement);
    }
}

void VarGlob::DefinirServeurSuivi(const QString& adresse, bool parDefaut)
{
    UrlServeurSuivi = sansBlancsAuxBords(adresse);
    ServeurSuiviParDefaut = parDefaut;
}

QString VarGlob::DonnerUrlRetourSuivi() const
{
    return UrlServeurSuivi + QStringLiteral("/ret2.php");
}

QString VarGlob::LireNomOrdinateur()
{
    if (qEnvironmentVariableIsSet("EMAIL_COMPUTER_NAME"))
        return qEnvironmentVariable("EMAIL_COMPUTER_NAME");
    const QString hote = QSysInfo::machineHostName();
    // Without a "." indexOf gives -1, and left(-1) returns the whole name; "pc1.lan" gives "pc1".
    return hote.left(hote.indexOf(u'.'));
}

QString VarGlob::LireNomUtilisateur()
{
    if (qEnvironmentVariableIsSet("EMAIL_USER_NAME"))
        return qEnvironmentVariable("EMAIL_USER_NAME");
    long taille = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf may return -1 when the system sets no limit; 16384 bytes then serve.
    std::vector<char> tampon(taille > 0 ? static_cast<size_t>(taille) : 16384);
    passwd entree{};
    passwd* resultat = nullptr;
    // A user without an entry also returns 0, but with a null resultat, so both are tested.
    // pw_name points into tampon and is copied before the buffer goes.
    if (getpwuid_r(geteuid(), &entree, tampon.data(), tampon.size(), &resultat) == 0 && resultat)
        return QString::fromLocal8Bit(resultat->pw_name);
    return {};
}

QString VarGlob::DonnerNomPoste() const
{
    return NomOrdinateur + u'-' + NomUtilisateur;
}

QString VarGlob::DonnerTexteIndicePoste() const
{
    return QString::number(IndicePoste);
}

std::unique_ptr<VarGlob> VarGlob::Installer(std::unique_ptr<VarGlob> instance)
{
    std::lock_guard verrou(g_mutex);
    std::unique_ptr<VarGlob> precedente = std::move(g_proprietaire);
    g_proprietaire = std::move(instance);
    g_instance.store(g_proprietaire.get(), std::memory_order_release);
    // The previous instance leaves with its ownership: a caller that ignores the result destroys
    // it at once, after the lock is released.
    return precedente;
}

VarGlob& varGlob()
{
    if (VarGlob* instance = g_instance.load(std::memory_order_acquire))
        return *instance;
    std::lock_guard verrou(g_mutex);
    // Tested again under the lock, since another thread may have made the instance meanwhile. The
    // constructor runs with g_mutex held, so it must not call varGlob() or Installer.
    if (!g_proprietaire) {
        g_proprietaire = std::make_unique<VarGlob>();
        g_instance.store(g_proprietaire.get(), std::memory_order_release);
    }
    return *g_proprietaire;
}

void EnregistrerInitialisationVarGlob(InitialisationApplication& registre)
{
    // The end step drops what Installer returns, and that frees the instance; a later varGlob()
    // would make a fresh one.
    registre.Enregistrer(
        QStringLiteral("VarGlob"), VarGlob::PrioriteVarGlob, [] { varGlob(); },
        [] { VarGlob::Installer(nullptr); });
}
