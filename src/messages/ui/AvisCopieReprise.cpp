/*
 * Reports failed recovery copies to the user: each attempt ends in one method, which logs every
 * failure but shows the box only for the first of a run of failures.
 */
#include "messages/ui/AvisCopieReprise.h"

#include "core/BoiteMessage.h"
#include "messages/CopieReprise.h"
#include "shell/FinSession.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <utility>

AvisCopieReprise::AvisCopieReprise(QString quoi) : m_quoi(std::move(quoi)) {}

void AvisCopieReprise::Ecriture(const CopieReprise& copie, bool ecrite, const QString& raison, bool dire)
{
    // A written copy re-arms the box: two failures, a success and a third failure bring it up
    // twice, not three times.
    if (ecrite) {
        m_dit = false;
        return;
    }
    qWarning().noquote() << "The recovery copy of" << m_quoi << "could not be written to" << copie.Chemin()
                         << ":" << raison;
    // A session that ends has no one left to read it; its own end keeps what it can.
    if (!dire || m_dit || FinSession::Commencee())
        return;
    // Raised before the box is shown, so that a failure reported while it is up stays silent.
    m_dit = true;
    const QString chemin = QDir::toNativeSeparators(copie.Chemin());
    boiteMessage().avertissement(
        QStringLiteral(
            "What you type in %1 cannot be kept in a recovery copy: %2 could not be written (%3).\n"
            "Until it can, a crash or a kill of the program would lose what is not saved yet: "
            "save your work, or free room in %4.")
            .arg(m_quoi, chemin, raison, QDir::toNativeSeparators(QFileInfo(copie.Chemin()).path())));
}
