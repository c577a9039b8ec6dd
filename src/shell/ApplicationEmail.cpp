#include "shell/ApplicationEmail.h"

#include "core/BoiteMessage.h"
#include "database/ErreurBaseDeDonnees.h"

#include <QLoggingCategory>

#include <exception>

namespace {

Q_LOGGING_CATEGORY(journalEvenements, "email.events")

} // namespace

ApplicationEmail::ApplicationEmail(int& argc, char** argv) : QApplication(argc, argv) {}

bool ApplicationEmail::notify(QObject* destinataire, QEvent* evenement)
{
    try {
        return QApplication::notify(destinataire, evenement);
    } catch (const ErreurBaseDeDonnees& erreur) {
        SignalerException(erreur.Message());
    } catch (const std::exception& erreur) {
        SignalerException(QString::fromLocal8Bit(erreur.what()));
    } catch (...) {
        SignalerException(QStringLiteral("Unknown error"));
    }
    return false;
}

void ApplicationEmail::SignalerException(const QString& texte)
{
    qCCritical(journalEvenements).noquote() << texte;
    boiteMessage().erreur(texte);
}
