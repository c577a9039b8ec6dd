#include "shell/ApplicationEmail.h"

#include "core/BoiteMessage.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/dataset/Abandon.h"

#include <QEvent>
#include <QLoggingCategory>
#include <QMessageBox>

#include <exception>

#include <unistd.h>

namespace {

Q_LOGGING_CATEGORY(journalEvenements, "email.events")

// The database's refusal in plain words where there are some ("the disk of the database is full"
// and what to do), else the driver's text; naming the table the statement wrote or read.
QString TexteErreurBase(const ErreurBaseDeDonnees& erreur)
{
    QString raison = erreur.Raison();
    const QString table = erreur.TableDeLInstruction();
    // A lost server's or a stopped statement's own words say what became of it.
    const bool sortDit =
        (erreur.ConnexionPerdue() || erreur.RequeteArretee()) && erreur.Message() != erreur.TexteDuPilote();
    if (table.isEmpty() && (sortDit || raison == erreur.Message()))
        return sortDit ? erreur.Message() : raison;
    if (raison.endsWith(QLatin1Char('.')))
        raison.chop(1);
    QString texte = table.isEmpty() ? QStringLiteral("The database refused: %1.").arg(raison)
                                    : QStringLiteral("The table \"%1\" could not be %2: %3.")
                                          .arg(table,
                                               erreur.TableEcrite().isEmpty() ? QStringLiteral("read")
                                                                              : QStringLiteral("written"),
                                               raison);
    if (sortDit && erreur.Message() != erreur.Raison())
        texte += QLatin1Char('\n') + erreur.Message();
    else if (const QString conseil = erreur.Conseil(); !conseil.isEmpty())
        texte += QLatin1Char('\n') + conseil;
    return texte;
}

// A lost database server is told once per action of the user, and never by a timer's pass: the
// statements that meet it after the first are logged only.
bool PerteATaire(const ErreurBaseDeDonnees& erreur, bool minuterie)
{
    if (!erreur.ConnexionPerdue())
        return false;
    if (minuterie || ErreurBaseDeDonnees::PerteDite()) {
        qCWarning(journalEvenements).noquote() << erreur.Message();
        return true;
    }
    ErreurBaseDeDonnees::MarquerPerteDite();
    return false;
}

bool DansUneBoite(const QObject* destinataire)
{
    const auto* widget = qobject_cast<const QWidget*>(destinataire);
    return widget && qobject_cast<const QMessageBox*>(widget->window());
}

// Whatever the action threw, told once: its text logged and shown; an Abandon shows its reason.
template <typename Action> bool Executer(Action&& action, bool minuterie = false)
{
    try {
        return action();
    } catch (const Abandon& abandon) {
        ApplicationEmail::SignalerAbandon(abandon);
    } catch (const ErreurBaseDeDonnees& erreur) {
        if (!PerteATaire(erreur, minuterie))
            ApplicationEmail::SignalerException(TexteErreurBase(erreur));
    } catch (const std::exception& erreur) {
        ApplicationEmail::SignalerException(QString::fromLocal8Bit(erreur.what()));
    } catch (...) {
        ApplicationEmail::SignalerException(QStringLiteral("Unknown error"));
    }
    return false;
}

} // namespace

ApplicationEmail::ApplicationEmail(int& argc, char** argv) : QApplication(argc, argv) {}

bool ApplicationEmail::PerteDejaDite(const ErreurBaseDeDonnees& erreur)
{
    return PerteATaire(erreur, false);
}

bool ApplicationEmail::notify(QObject* destinataire, QEvent* evenement)
{
    switch (evenement->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress:
    case QEvent::Shortcut:
        // Answering a box is no new action: a loss of the server it told stays told until the
        // action that met it is over.
        if (!DansUneBoite(destinataire))
            ErreurBaseDeDonnees::NouvelleAction();
        break;
    default:
        break;
    }
    return Executer([&] { return QApplication::notify(destinataire, evenement); });
}

bool ApplicationEmail::PreparerMoteurWeb(bool root)
{
    const QByteArray drapeauxChromium = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    const QList<QByteArray> drapeaux = drapeauxChromium.split(' ');
    const bool sansBac =
        qEnvironmentVariableIntValue("QTWEBENGINE_DISABLE_SANDBOX") != 0 || drapeaux.contains("--no-sandbox");
    const bool coupe = root && !sansBac;
    if (coupe) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        qCWarning(journalEvenements).noquote()
            << "Running as root: the web engine (HTML editor and previews) runs without its sandbox.";
    }
    // The zygote serves the sandbox alone; without it, it only makes the engine's start wait on the
    // window's thread for that process to boot (a fifth of a second). Renderers are then started
    // from the engine's launcher thread.
    if ((coupe || sansBac) && !drapeaux.contains("--no-zygote"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", drapeauxChromium.trimmed().isEmpty()
                                                  ? QByteArray("--no-zygote")
                                                  : drapeauxChromium.trimmed() + " --no-zygote");
    return coupe;
}

bool ApplicationEmail::PreparerMoteurWeb()
{
    return PreparerMoteurWeb(geteuid() == 0);
}

void ApplicationEmail::SignalerException(const QString& texte)
{
    qCCritical(journalEvenements).noquote() << texte;
    boiteMessage().erreur(texte);
}

void ApplicationEmail::SignalerAbandon(const Abandon& abandon)
{
    if (abandon.Raison())
        SignalerRaison(*abandon.Raison());
}

void ApplicationEmail::SignalerRaison(const RaisonAbandon& raison)
{
    switch (raison.genre) {
    case RaisonAbandon::Genre::Information:
        boiteMessage().information(raison.texte);
        return;
    case RaisonAbandon::Genre::Avertissement:
        boiteMessage().avertissement(raison.texte);
        return;
    case RaisonAbandon::Genre::Erreur:
        boiteMessage().erreur(raison.texte);
        return;
    }
}

void ApplicationEmail::Garder(const std::function<void()>& action)
{
    Executer([&] {
        action();
        return true;
    });
}

void ApplicationEmail::GarderMinuterie(const std::function<void()>& action)
{
    Executer(
        [&] {
            action();
            return true;
        },
        true);
}
