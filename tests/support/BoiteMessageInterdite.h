#pragma once

#include "core/BoiteMessage.h"

#include <QTest>

#include <memory>

// The box of a layer that must only return its reasons: any box fails the running test, naming
// its text, and is answered with no button.
class BoiteMessageInterdite : public BoiteMessage
{
public:
    static void installerNouvelle() { installer(std::make_unique<BoiteMessageInterdite>()); }

    Bouton afficher(Genre, const QString&, const QString& texte, int, Bouton) override
    {
        QTest::qFail(qPrintable(QStringLiteral("a box was shown: ") + texte), __FILE__, __LINE__);
        return Aucun;
    }
};
