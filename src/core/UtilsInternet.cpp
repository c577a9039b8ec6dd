#include "core/UtilsInternet.h"

#include "core/ClientHttp.h"
#include "core/ConversionCharset.h"
#include "core/StockRegistre.h"
#include "core/SuperString.h"
#include "core/Utils.h"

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
#include <optional>
#include <thread>

const char* const AgentUtilisateurHttp =
    "Mozilla/5.0 (Windows; U; Windows NT 5.1; fr; rv:1.8.1.4) Gecko/20070515 Firefox/2.0.0.4";

namespace {

constexpr int DelaiConnexionMs = 3000;
constexpr int DelaiLectureMs = 2000;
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

struct HoteEtPort
{
    QString hote;
    int port = 0;
    bool portLu = false;
};

// "host:port": the host is set even when the port is not a whole number (then 0).
HoteEtPort decouperHotePort(const QString& texte)
{
    QStringList morceaux;
    DecouperTexte(texte, QStringLiteral(":"), morceaux);
    HoteEtPort resultat;
    if (!morceaux.isEmpty())
        resultat.hote = morceaux.at(0);
    if (morceaux.size() > 1)
        resultat.port = morceaux.at(1).toInt(&resultat.portLu);
    if (!resultat.portLu)
        resultat.port = 0;
    return resultat;
}

// The desktop's "ProxyServer" forms: "host:port" or "http=host:port;https=host:port;...".
HoteEtPort analyserServeurProxy(QString texte)
{
    texte.replace(QLatin1Char('='), QLatin1Char(';'));
    texte.replace(QLatin1Char(':'), QLatin1Char(';'));
    QStringList morceaux;
    DecouperTexte(texte, QStringLiteral(";"), morceaux);
    qsizetype debut = 0;
    for (qsizetype i = 0; i < morceaux.size(); ++i) {
        if (morceaux.at(i).compare(QLatin1String("http"), Qt::CaseInsensitive) == 0) {
            debut = i + 1;
            break;
        }
    }
    HoteEtPort resultat;
    if (debut < morceaux.size())
        resultat.hote = morceaux.at(debut);
    if (debut + 1 < morceaux.size())
        resultat.port = morceaux.at(debut + 1).toInt(&resultat.portLu);
    if (!resultat.portLu)
        resultat.port = 0;
    return resultat;
}

void proxyDeLEnvironnement(ClientHttp& client, const QString& adresse)
{
    const bool securise = adresse.startsWith(QLatin1String("https:"), Qt::CaseInsensitive);
    QString variable;
    if (securise)
        variable = qEnvironmentVariable("https_proxy", qEnvironmentVariable("HTTPS_PROXY"));
    if (variable.isEmpty())
        variable = qEnvironmentVariable("http_proxy", qEnvironmentVariable("HTTP_PROXY"));
    if (variable.trimmed().isEmpty())
        return;
    const QString texte = variable.trimmed();
    const QUrl url(texte.contains(QLatin1String("://")) ? texte : QStringLiteral("http://") + texte);
    if (url.host().isEmpty())
        return;
    client.definirProxy(url.host(), url.port(80));
    client.definirExceptionsProxy(qEnvironmentVariable("no_proxy", qEnvironmentVariable("NO_PROXY")));
}

bool repondDansLaPlage(int statut)
{
    return statut >= 100 && statut <= 400;
}

// One HEAD, then a GET when the HEAD fails; nothing when both fail (the next attempt follows).
std::optional<bool> tenter(ClientHttp& client, const QString& adresse)
{
    const ClientHttp::Reponse tete = client.tete(adresse);
    // A server that refuses the method answers 405 or 501: that is a failed HEAD, not a verdict.
    if (tete.recue && tete.statut != 405 && tete.statut != 501)
        return repondDansLaPlage(tete.statut);
    const ClientHttp::Reponse get = client.obtenir(adresse, false);
    if (get.recue)
        return repondDansLaPlage(get.statut);
    return std::nullopt;
}

bool verifierAvecClient(ClientHttp& client, const QString& adresse, bool plusDeTentatives)
{
    const int tentatives = plusDeTentatives ? 4 : 2;
    for (int i = 0; i < tentatives; ++i) {
        if (const std::optional<bool> reponse = tenter(client, adresse))
            return *reponse;
    }
    return false;
}

void preparerClientVerification(ClientHttp& client, const QString& adresse)
{
    client.definirSuivreRedirections(true);
    client.definirDelais(DelaiConnexionMs, DelaiLectureMs);
    ConfigurerClientHttp(client, adresse);
}

bool estAdresseHttp(const QString& adresse)
{
    return adresse.startsWith(QLatin1String("http"), Qt::CaseInsensitive);
}

int valeurHexa(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// "%" and two hexadecimal digits become that byte; "%00" and bad escapes are dropped whole.
QByteArray decoderEchappements(const QByteArray& texte)
{
    QByteArray resultat;
    for (qsizetype i = 0; i < texte.size(); ++i) {
        if (texte.at(i) != '%') {
            resultat.append(texte.at(i));
            continue;
        }
        const int haut = i + 1 < texte.size() ? valeurHexa(texte.at(i + 1)) : -1;
        const int bas = i + 2 < texte.size() ? valeurHexa(texte.at(i + 2)) : -1;
        if (haut >= 0 && bas >= 0 && (haut || bas))
            resultat.append(char(haut * 16 + bas));
        i += 2;
    }
    return resultat;
}

QString sansFinsDeLigne(QString texte)
{
    texte.remove(QLatin1Char('\r'));
    texte.remove(QLatin1Char('\n'));
    return texte;
}

} // namespace

QString EvaluerScriptProxy(const QString& script, const QString& adresse)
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

QString DonnerProxyPourUrl(const QString& adresseScript, const QString& adresse)
{
    if (!estAdresseHttp(adresseScript))
        return {};
    ClientHttp client;
    client.definirDelais(DelaiConnexionMs, DelaiLectureMs);
    client.definirSuivreRedirections(true);
    const ClientHttp::Reponse reponse = client.obtenir(adresseScript);
    if (!reponse.recue || reponse.statut < 200 || reponse.statut >= 300)
        return {};
    return EvaluerScriptProxy(QString::fromUtf8(reponse.corps), adresse);
}

void ConfigurerClientHttp(ClientHttp& client, const QString& adresse)
{
    client.definirProxy({}, 0);
    client.definirExceptionsProxy({});
    client.definirAgentUtilisateur(QString::fromLatin1(AgentUtilisateurHttp));

    const StockRegistre reglages;
    const std::optional<QString> scriptAuto = reglages.lireTexte(QStringLiteral("AutoConfigURL"));
    const std::optional<qint32> proxyActif = reglages.lireEntier(QStringLiteral("ProxyEnable"));
    const std::optional<QString> serveurProxy = reglages.lireTexte(QStringLiteral("ProxyServer"));
    if (!scriptAuto && !proxyActif && !serveurProxy) {
        proxyDeLEnvironnement(client, adresse);
        return;
    }
    if (scriptAuto) {
        if (!scriptAuto->toLower().startsWith(QLatin1String("http:")))
            return;
        const QString proxy = DonnerProxyPourUrl(*scriptAuto, adresse);
        if (proxy.contains(QLatin1String("PROXY"))) {
            const HoteEtPort hp = decouperHotePort(proxy.mid(5).trimmed());
            client.definirProxy(hp.hote, hp.port);
        }
        return;
    }
    if (proxyActif.value_or(0) == 1 && serveurProxy) {
        const HoteEtPort hp = analyserServeurProxy(*serveurProxy);
        client.definirProxy(hp.hote, hp.port);
    }
}

bool VerifierUrlAccessible(const QString& adresse, bool plusDeTentatives)
{
    if (!estAdresseHttp(adresse))
        return false;
    ClientHttp client;
    preparerClientVerification(client, adresse);
    return verifierAvecClient(client, adresse, plusDeTentatives);
}

QStringList VerifierListeUrls(const QStringList& adresses, bool plusDeTentatives)
{
    QStringList sansReponse;
    ClientHttp client;
    bool prepare = false;
    for (const QString& adresse : adresses) {
        if (!estAdresseHttp(adresse))
            continue;
        // The proxy is chosen once, for the first address checked.
        if (!prepare) {
            preparerClientVerification(client, adresse);
            prepare = true;
        }
        if (!verifierAvecClient(client, adresse, plusDeTentatives))
            sansReponse.append(adresse);
    }
    return sansReponse;
}

QString NormaliserUrlFtp(const QString& texte)
{
    QString resultat = texte.trimmed();
    if (!resultat.startsWith(QLatin1String("ftp://"), Qt::CaseInsensitive) &&
        !resultat.startsWith(QLatin1String("ftps://"), Qt::CaseInsensitive))
        resultat.prepend(QLatin1String("ftp://"));
    resultat = resultat.trimmed();
    if (!resultat.endsWith(QLatin1Char('/')))
        resultat.append(QLatin1Char('/'));
    return resultat;
}

QString NormaliserUrlHttp(const QString& texte, bool barreFinale)
{
    QString resultat = texte.trimmed();
    if (!resultat.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) &&
        !resultat.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        resultat.prepend(QLatin1String("http://"));
    resultat = resultat.trimmed();
    if (barreFinale && !resultat.endsWith(QLatin1Char('/')))
        resultat.append(QLatin1Char('/'));
    return resultat;
}

QString DonnerCheminLocalObjet(const QString& fichierHtml, const QString& reference)
{
    constexpr int PageWindows1252 = 1252;
    QString texte =
        DecoderPageCode(decoderEchappements(EncoderPageCode(reference, PageWindows1252)), PageWindows1252);
    texte = sansFinsDeLigne(texte);
    texte.remove(QLatin1String("file:///"), Qt::CaseInsensitive);
    if (texte.contains(QLatin1String("file://\\")))
        texte.remove(QLatin1String("file://"), Qt::CaseInsensitive);
    else
        texte.replace(QLatin1String("file://"), QLatin1String("//"), Qt::CaseInsensitive);
    texte.replace(QLatin1Char('/'), QLatin1Char('\\'));
    if (texte.isEmpty())
        return {};
    if (texte.size() >= 2 && texte.at(1) == QLatin1Char('|'))
        texte[1] = QLatin1Char(':');
    const bool lecteur = texte.size() >= 2 && texte.at(1) == QLatin1Char(':');
    if (!lecteur && !texte.startsWith(QLatin1Char('\\')) && !texte.contains(QLatin1String("http:")) &&
        !texte.contains(QLatin1String("https:"))) {
        QString dossier = DonnerDossierDuChemin(fichierHtml);
        dossier.replace(QLatin1Char('/'), QLatin1Char('\\'));
        texte.prepend(dossier);
    }
    return texte;
}

QString DonnerCheminLocalObjetPosix(const QString& fichierHtml, const QString& reference)
{
    const QString net = sansFinsDeLigne(reference).trimmed();
    if (net.isEmpty())
        return {};
    if (net.startsWith(QLatin1String("http:"), Qt::CaseInsensitive) ||
        net.startsWith(QLatin1String("https:"), Qt::CaseInsensitive))
        return net;
    QString texte;
    if (net.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        texte = QUrl(net).toLocalFile();
    else
        texte = QString::fromUtf8(decoderEchappements(net.toUtf8()));
    texte.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (texte.isEmpty())
        return {};
    if (texte.startsWith(QLatin1Char('/')))
        return texte;
    return DonnerDossierDuChemin(fichierHtml) + texte;
}

#include "UtilsInternet.moc"
