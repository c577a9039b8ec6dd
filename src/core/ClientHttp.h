#pragma once

#include <QByteArray>
#include <QString>

// The proxy a transfer goes through: an empty host means a direct connection.
struct ProxyHttp
{
    QString hote;
    int port = 0;
    QString exceptions; // hosts that bypass it, in curl's no_proxy syntax
};

// Sets the proxy of a libcurl easy handle; the environment's proxy variables never apply on their
// own (an empty proxy is a direct connection, empty exceptions bypass nothing).
void AppliquerProxyHttp(void* curl, const ProxyHttp& proxy);

// One libcurl easy handle: the program's HTTP(S) client. Certificates are verified; only http and
// https are allowed, redirects included. An object serves one thread at a time and keeps its
// connections between requests.
class ClientHttp
{
public:
    struct Reponse
    {
        bool recue = false; // an HTTP answer came back (whatever its status)
        int statut = 0;
        QString erreur; // transport error when nothing came back
        QByteArray corps;
    };

    ClientHttp();
    ~ClientHttp();
    ClientHttp(const ClientHttp&) = delete;
    ClientHttp& operator=(const ClientHttp&) = delete;

    // An empty host means a direct connection (proxy variables of the environment are ignored).
    void definirProxy(const QString& hote, int port);
    const QString& proxyHote() const { return m_proxy.hote; }
    int proxyPort() const { return m_proxy.port; }
    // Hosts that bypass the proxy, in curl's no_proxy syntax.
    void definirExceptionsProxy(const QString& exceptions) { m_proxy.exceptions = exceptions; }
    const ProxyHttp& proxy() const { return m_proxy; }

    void definirAgentUtilisateur(const QString& agent) { m_agent = agent; }
    const QString& agentUtilisateur() const { return m_agent; }

    // Connect time-out, and the longest wait for the next byte once connected (whole seconds,
    // rounded up). 0 means none.
    void definirDelais(int connexionMs, int lectureMs);
    void definirSuivreRedirections(bool suivre) { m_suivreRedirections = suivre; }

    Reponse tete(const QString& adresse);
    // garderCorps false reads the body and drops it.
    Reponse obtenir(const QString& adresse, bool garderCorps = true);
    // Closes the connections kept open.
    void deconnecter();

private:
    Reponse executer(const QString& adresse, bool entetesSeuls, bool garderCorps);

    void* m_curl = nullptr;
    ProxyHttp m_proxy;
    QString m_agent;
    int m_connexionMs = 0;
    int m_lectureMs = 0;
    bool m_suivreRedirections = true;
};
