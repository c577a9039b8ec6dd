/*
 * Has a Python script parse a mail message and offers helpers to examine the JSON tree it returns.
 * AnalyserMime yields the root node; DecrireArbreMime and FeuillesMime walk its "children"
 * recursively, and DonneesFeuille decodes a leaf's content.
 */
#include "support/AnalyseMime.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

QJsonObject AnalyserMime(const QByteArray& message, QString* erreur)
{
    // Failures give an empty object and a sentence in erreur, which must not be null; success
    // leaves erreur untouched.
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(EMAIL_SOURCE_DIR "/tests/campaigns/analyser_mime.py")});
    if (!python.waitForStarted(10000)) {
        *erreur = QStringLiteral("/usr/bin/python3 did not start: ") + python.errorString();
        return {};
    }
    python.write(message);
    // Gives the script its end of input; a script reading to the end would otherwise wait until
    // the time limit.
    python.closeWriteChannel();
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        *erreur =
            QStringLiteral("The mail parser failed: ") + QString::fromUtf8(python.readAllStandardError());
        return {};
    }
    QJsonParseError erreurJson;
    const QJsonDocument document = QJsonDocument::fromJson(python.readAllStandardOutput(), &erreurJson);
    if (!document.isObject()) {
        *erreur = QStringLiteral("The mail parser's answer is not JSON: ") + erreurJson.errorString();
        return {};
    }
    return document.object();
}

// A node with two children reads as "multipart/mixed(text/plain,image/png)"; one without children
// is just its type.
QString DecrireArbreMime(const QJsonObject& noeud)
{
    QString description = noeud.value(QLatin1String("type")).toString();
    const QJsonArray enfants = noeud.value(QLatin1String("children")).toArray();
    if (enfants.isEmpty())
        return description;
    QStringList parties;
    for (const QJsonValue& enfant : enfants)
        parties << DecrireArbreMime(enfant.toObject());
    return description + QLatin1Char('(') + parties.join(QLatin1Char(',')) + QLatin1Char(')');
}

QList<QJsonObject> FeuillesMime(const QJsonObject& noeud)
{
    const QJsonArray enfants = noeud.value(QLatin1String("children")).toArray();
    // A leaf is a node lacking the "children" key. One with an empty array is a container and
    // contributes no leaves.
    if (!noeud.contains(QLatin1String("children")))
        return {noeud};
    QList<QJsonObject> feuilles;
    for (const QJsonValue& enfant : enfants)
        feuilles += FeuillesMime(enfant.toObject());
    return feuilles;
}

QByteArray DonneesFeuille(const QJsonObject& feuille)
{
    return QByteArray::fromBase64(feuille.value(QLatin1String("data")).toString().toLatin1());
}
