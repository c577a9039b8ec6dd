#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcess>
#include <QString>

// The port a test server bound on 127.0.0.1 port 0 and announced as its first line of standard
// output ("PORT <n>"); 0 with *erreur set when it ended or said nothing in time.
inline int LirePortAnnonce(QProcess& serveur, QString* erreur, int delaiMs = 15000)
{
    const QDeadlineTimer limite(delaiMs);
    while (!serveur.canReadLine() && serveur.state() == QProcess::Running && !limite.hasExpired())
        serveur.waitForReadyRead(200);
    const QByteArray ligne = serveur.readLine().trimmed();
    bool ok = false;
    const int port = ligne.startsWith("PORT ") ? ligne.mid(5).toInt(&ok) : 0;
    if (ok && port > 0)
        return port;
    if (erreur)
        *erreur = QStringLiteral("the server announced no port: ") +
                  QString::fromUtf8(serveur.readAllStandardError()).trimmed();
    return 0;
}
