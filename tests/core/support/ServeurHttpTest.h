#pragma once

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QThread>

class QTcpServer;

// A small HTTP server on 127.0.0.1 running in its own thread, for tests that make blocking
// requests. Paths:
//   /ok         200 to HEAD and GET
//   /absent     404
//   /erreur     500
//   /sanshead   HEAD: the connection is closed without an answer; GET: 200
//   /refuse405  HEAD: 405; GET: 200
//   /muet       accepts and never answers
//   /redirige   302 to /ok
//   /pac.js     200 with the body given to definirScriptPac()
// A request in absolute form ("GET http://host/path") is a proxy request: it is served by path and
// recorded as such.
class ServeurHttpTest
{
public:
    ServeurHttpTest();
    ~ServeurHttpTest();
    ServeurHttpTest(const ServeurHttpTest&) = delete;
    ServeurHttpTest& operator=(const ServeurHttpTest&) = delete;

    // The port listened on, 0 when listening failed.
    quint16 port() const { return m_port; }
    QString adresse(const QString& chemin) const;
    void definirScriptPac(const QByteArray& script);

    // "METHOD target" of every request received, in order.
    QStringList requetes() const;
    void effacer();

private:
    void servir(QTcpServer* serveur);

    QThread m_fil;
    QObject* m_contexte = nullptr;
    quint16 m_port = 0;
    mutable QMutex m_mutex;
    QStringList m_requetes;
    QByteArray m_scriptPac;
};
