/*
 * Answers a fixed set of HTTP paths on a local port, from a thread of its own, and records the
 * requests received. The constructor returns once the server has been set up on that thread, so
 * the port can then be read without a lock. The request list and the PAC script are shared between
 * the caller and the server thread under one mutex.
 */
#include "support/ServeurHttpTest.h"

#include <QMetaObject>
#include <QMutexLocker>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace {

// Content-Length counts the body even when it is left out, as a HEAD answer needs: "ok" gives 2
// with no bytes after the headers. Extra headers must bring their own line end, since the blank
// line follows directly.
QByteArray reponse(int statut, const QByteArray& texte, const QByteArray& corps, bool avecCorps,
                   const QByteArray& entetes = {})
{
    QByteArray r = "HTTP/1.1 " + QByteArray::number(statut) + ' ' + texte + "\r\n";
    r += "Content-Length: " + QByteArray::number(corps.size()) + "\r\n";
    r += "Connection: close\r\n" + entetes + "\r\n";
    if (avecCorps)
        r += corps;
    return r;
}

} // namespace

ServeurHttpTest::ServeurHttpTest()
{
    m_contexte = new QObject;
    m_contexte->moveToThread(&m_fil);
    m_fil.start();
    QMetaObject::invokeMethod(
        m_contexte,
        [this] {
            auto* serveur = new QTcpServer(m_contexte);
            // Port 0 lets the system choose a free port, so several servers can run side by side.
            if (serveur->listen(QHostAddress::LocalHost, 0))
                m_port = serveur->serverPort();
            servir(serveur);
        },
        Qt::BlockingQueuedConnection);
}

ServeurHttpTest::~ServeurHttpTest()
{
    // The context is deleted on its own thread, taking the server and its sockets with it as
    // children. This must come before quit, because the blocking call needs the thread's event
    // loop still running.
    QMetaObject::invokeMethod(
        m_contexte, [this] { delete m_contexte; }, Qt::BlockingQueuedConnection);
    m_fil.quit();
    m_fil.wait();
}

QString ServeurHttpTest::adresse(const QString& chemin) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(chemin);
}

void ServeurHttpTest::definirScriptPac(const QByteArray& script)
{
    QMutexLocker garde(&m_mutex);
    m_scriptPac = script;
}

QStringList ServeurHttpTest::requetes() const
{
    QMutexLocker garde(&m_mutex);
    return m_requetes;
}

void ServeurHttpTest::effacer()
{
    QMutexLocker garde(&m_mutex);
    m_requetes.clear();
}

void ServeurHttpTest::servir(QTcpServer* serveur)
{
    QObject::connect(serveur, &QTcpServer::newConnection, serveur, [this, serveur] {
        while (QTcpSocket* socket = serveur->nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                // A request may arrive in pieces, so the bytes are kept on the socket itself until
                // the blank line ending the headers is seen.
                QByteArray recu = socket->property("recu").toByteArray() + socket->readAll();
                const qsizetype fin = recu.indexOf("\r\n\r\n");
                if (fin < 0) {
                    socket->setProperty("recu", recu);
                    return;
                }
                socket->setProperty("recu", QByteArray());
                const QList<QByteArray> ligne = recu.left(recu.indexOf("\r\n")).split(' ');
                if (ligne.size() < 2)
                    return socket->disconnectFromHost();
                const QByteArray methode = ligne.at(0);
                const QByteArray cible = ligne.at(1);
                QByteArray script;
                {
                    QMutexLocker garde(&m_mutex);
                    m_requetes.append(QString::fromLatin1(methode + ' ' + cible));
                    script = m_scriptPac;
                }
                const QString chemin = cible.startsWith("http://") ? QUrl(QString::fromLatin1(cible)).path()
                                                                   : QString::fromLatin1(cible);
                const bool tete = methode == "HEAD";
                QByteArray envoi;
                if (chemin == QLatin1String("/ok")) {
                    envoi = reponse(200, "OK", "ok", !tete);
                } else if (chemin == QLatin1String("/absent")) {
                    envoi = reponse(404, "Not Found", "absent", !tete);
                } else if (chemin == QLatin1String("/erreur")) {
                    envoi = reponse(500, "Internal Server Error", "erreur", !tete);
                } else if (chemin == QLatin1String("/sanshead")) {
                    // A HEAD gets a dropped connection while a GET succeeds; the HEAD is already
                    // in the list by then.
                    if (tete) {
                        socket->abort();
                        socket->deleteLater();
                        return;
                    }
                    envoi = reponse(200, "OK", "ok", true);
                } else if (chemin == QLatin1String("/refuse405")) {
                    envoi =
                        tete ? reponse(405, "Method Not Allowed", {}, false) : reponse(200, "OK", "ok", true);
                } else if (chemin == QLatin1String("/muet")) {
                    // No answer and no close: the client waits until it gives up or the server is
                    // destroyed.
                    return;
                } else if (chemin == QLatin1String("/redirige")) {
                    envoi = reponse(302, "Found", {}, !tete, "Location: /ok\r\n");
                } else if (chemin == QLatin1String("/pac.js")) {
                    envoi = reponse(200, "OK", script, !tete);
                } else {
                    envoi = reponse(404, "Not Found", {}, !tete);
                }
                socket->write(envoi);
                // The socket closes after the pending bytes are written, and its disconnected
                // signal then deletes it.
                socket->disconnectFromHost();
            });
        }
    });
}
