#pragma once

#include "support/BaseDeTest.h"

#include <QMap>
#include <QString>

// The shared test database for the messages area, its private folder holding body files.
class BaseMessagesTest : public BaseDeTest
{
public:
    explicit BaseMessagesTest(Genre genre);

    // The registered links of a message: link text to IdLien.
    QMap<QString, int> LiensMessage(int indiceMessage);
    // The link identifier counter.
    int CompteurLiens();
    // Writes a UTF-8 file in the private folder and returns its path.
    QString EcrireFichier(const QString& nom, const QString& contenu);
    // A Messages row with the columns the messages area reads.
    void InsererMessage(int indiceMessage, const QString& cheminHtml, bool msgHtml,
                        const QString& urlWeb = QStringLiteral("http://www.ex.fr/web/"),
                        const QString& texteVisu = QStringLiteral("Click here"), bool msgTxt = false,
                        const QString& cheminTxt = QString());
};
