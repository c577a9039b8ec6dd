#include "script/ScriptProxy.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QJSEngine>
#include <QJSValue>
#include <QNetworkInterface>
#include <QObject>
#include <QUrl>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// A script that has not answered by then is stopped: it cannot hold a download thread.
constexpr std::chrono::milliseconds DureeMaxScript{5000};

// Native parts of the helper functions a proxy auto-config script may call.
class AidePac : public QObject
{
    Q_OBJECT
public:
    Q_INVOKABLE QString dnsResolve(const QString& hote) const
    {
        QHostAddress adresse;
        if (adresse.setAddress(hote))
            return adresse.protocol() == QAbstractSocket::IPv4Protocol ? adresse.toString() : QString();
        const QHostInfo info = QHostInfo::fromName(hote);
        for (const QHostAddress& trouvee : info.addresses()) {
            if (trouvee.protocol() == QAbstractSocket::IPv4Protocol)
                return trouvee.toString();
        }
        return {};
    }

    Q_INVOKABLE QString myIpAddress() const
    {
        for (const QHostAddress& adresse : QNetworkInterface::allAddresses()) {
            if (adresse.protocol() == QAbstractSocket::IPv4Protocol && !adresse.isLoopback())
                return adresse.toString();
        }
        return QStringLiteral("127.0.0.1");
    }
};

const char* const FonctionsPac = R"JS(
function dnsDomainIs(host, domain) {
    return host.length >= domain.length && host.substring(host.length - domain.length) == domain;
}
function isPlainHostName(host) { return host.indexOf('.') < 0; }
function localHostOrDomainIs(host, hostdom) { return host == hostdom || hostdom.lastIndexOf(host + '.', 0) == 0; }
function dnsResolve(host) { var ip = __aidePac.dnsResolve(host); return ip == '' ? null : ip; }
function isResolvable(host) { return dnsResolve(host) !== null; }
function myIpAddress() { return __aidePac.myIpAddress(); }
function dnsDomainLevels(host) { return host.split('.').length - 1; }
function shExpMatch(str, shexp) {
    var re = '^' + shexp.replace(/[.+^${}()|[\]\\]/g, '\\$&').replace(/\*/g, '.*').replace(/\?/g, '.') + '$';
    return new RegExp(re).test(str);
}
function __ipNombre(ip) {
    var p = String(ip).split('.');
    if (p.length != 4) return null;
    var n = 0;
    for (var i = 0; i < 4; i++) {
        if (!/^\d+$/.test(p[i])) return null;
        var v = parseInt(p[i], 10);
        if (v > 255) return null;
        n = n * 256 + v;
    }
    return n;
}
function isInNet(host, pattern, mask) {
    var ip = __ipNombre(host) !== null ? host : dnsResolve(host);
    if (ip === null) return false;
    var a = __ipNombre(ip), p = __ipNombre(pattern), m = __ipNombre(mask);
    if (a === null || p === null || m === null) return false;
    return ((a & m) >>> 0) == ((p & m) >>> 0);
}
function __jour(nom) { return ['SUN', 'MON', 'TUE', 'WED', 'THU', 'FRI', 'SAT'].indexOf(nom); }
function weekdayRange(d1, d2, gmt) {
    if (d2 == 'GMT') { gmt = d2; d2 = undefined; }
    var maintenant = new Date();
    var j = gmt == 'GMT' ? maintenant.getUTCDay() : maintenant.getDay();
    var a = __jour(d1), b = d2 === undefined ? a : __jour(d2);
    if (a < 0 || b < 0) return false;
    return a <= b ? (j >= a && j <= b) : (j >= a || j <= b);
}
function timeRange(h1, h2, gmt) {
    if (h2 == 'GMT') { gmt = h2; h2 = undefined; }
    var maintenant = new Date();
    var h = gmt == 'GMT' ? maintenant.getUTCHours() : maintenant.getHours();
    if (h2 === undefined) return h == h1;
    return h1 <= h2 ? (h >= h1 && h < h2) : (h >= h1 || h < h2);
}
function dateRange() { return false; }
)JS";

// Stops the script engine when the script runs longer than allowed.
class Minuterie
{
public:
    explicit Minuterie(QJSEngine& moteur)
        : m_fil([this, &moteur] {
              std::unique_lock verrou(m_mutex);
              if (!m_condition.wait_for(verrou, DureeMaxScript, [this] { return m_fini; }))
                  moteur.setInterrupted(true);
          })
    {
    }
    ~Minuterie()
    {
        {
            std::lock_guard verrou(m_mutex);
            m_fini = true;
        }
        m_condition.notify_all();
        m_fil.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_condition;
    bool m_fini = false;
    std::thread m_fil;
};

} // namespace

QString EvaluerScriptProxyJs(const QString& script, const QString& adresse)
{
    QJSEngine moteur;
    AidePac aide;
    QJSEngine::setObjectOwnership(&aide, QJSEngine::CppOwnership);
    moteur.globalObject().setProperty(QStringLiteral("__aidePac"), moteur.newQObject(&aide));
    QJSValue reponse;
    {
        Minuterie minuterie(moteur);
        moteur.evaluate(QString::fromLatin1(FonctionsPac));
        const QJSValue chargement = moteur.evaluate(script);
        if (chargement.isError())
            return {};
        const QJSValue fonction = moteur.globalObject().property(QStringLiteral("FindProxyForURL"));
        if (!fonction.isCallable())
            return {};
        reponse = fonction.call({QJSValue(adresse), QJSValue(QUrl(adresse).host())});
    }
    if (reponse.isError() || !reponse.isString())
        return {};
    // "PROXY a:1; DIRECT": the first entry decides.
    const QString premiere = reponse.toString().section(QLatin1Char(';'), 0, 0).simplified();
    const QString genre = premiere.section(QLatin1Char(' '), 0, 0).toUpper();
    const QString proxy = premiere.section(QLatin1Char(' '), 1, 1);
    if ((genre == QLatin1String("PROXY") || genre == QLatin1String("HTTP")) && !proxy.isEmpty())
        return QStringLiteral("PROXY ") + proxy;
    return {};
}

#include "ScriptProxy.moc"
