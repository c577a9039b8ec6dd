/*
 * Chooses the proxy of an HTTP client, checks that web addresses answer, and rewrites typed
 * addresses and object references into a normal form. A check first has ConfigurerClientHttp take
 * the proxy from the stored settings, an auto-config script or the environment; verifierAvecClient
 * then repeats tenter until a server gives a verdict. The proxy is kept in the client, so the
 * client must be prepared before its first check. The functions that rewrite addresses and paths
 * work on text alone and send nothing.
 */
#include "core/UtilsInternet.h"

#include "core/ChargeurBibliotheque.h"
#include "core/ClientHttp.h"
#include "core/ConversionCharset.h"
#include "core/ModuleScript.h"
#include "core/StockRegistre.h"
#include "core/SuperString.h"
#include "core/Utils.h"

#include <QLoggingCategory>
#include <QUrl>

#include <optional>

const char* const AgentUtilisateurHttp =
    "Mozilla/5.0 (Windows; U; Windows NT 5.1; fr; rv:1.8.1.4) Gecko/20070515 Firefox/2.0.0.4";

namespace {

constexpr int DelaiConnexionMs = 3000;
constexpr int DelaiLectureMs = 2000;

Q_LOGGING_CATEGORY(journalInternet, "email.internet")

struct ModuleScriptProxy : Bibliotheque<ModuleScriptProxy>, ModuleScript
{
    // Binds evaluer to the module's entry point; EvaluerScriptProxy calls through that pointer
    // once Charger has returned a module.
    static void Resoudre(ChargeurBibliotheque& chargeur, ModuleScriptProxy& f)
    {
        chargeur.Resoudre(f.evaluer, EMAIL_EVALUER_SCRIPT_PROXY);
    }
    EvaluationScriptProxy evaluer;
};

struct HoteEtPort
{
    QString hote;
    int port = 0;
    // Tells a port written as 0 (true) from a missing or unreadable one (false); port is 0 in both
    // cases.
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
    // With "=" and ":" turned into ";", one split serves both forms: "http=px:8080;https=py:443"
    // becomes http, px, 8080, https, py, 443. The piece after "http" is then the host and the next
    // one the port, here px and 8080. Plain "px:8080" has no "http" piece, so reading starts at
    // piece 0.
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
    // The upper-case name is read when the lower-case one is unset; a lower-case variable set to
    // nothing hides it. An https address without a proxy of its own falls back to the http
    // variables below.
    if (securise)
        variable = qEnvironmentVariable("https_proxy", qEnvironmentVariable("HTTPS_PROXY"));
    if (variable.isEmpty())
        variable = qEnvironmentVariable("http_proxy", qEnvironmentVariable("HTTP_PROXY"));
    if (variable.trimmed().isEmpty())
        return;
    const QString texte = variable.trimmed();
    // QUrl finds a host only behind a scheme: "px:3128" alone would be read with "px" as the
    // scheme. A value without a port gets 80.
    const QUrl url(texte.contains(QLatin1String("://")) ? texte : QStringLiteral("http://") + texte);
    if (url.host().isEmpty())
        return;
    client.definirProxy(url.host(), url.port(80));
    client.definirExceptionsProxy(qEnvironmentVariable("no_proxy", qEnvironmentVariable("NO_PROXY")));
}

bool repondDansLaPlage(int statut)
{
    // Both ends count: 400 passes, 401 and 404 do not.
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
        // The condition tests whether there is a verdict, not its value: an optional holding false
        // also ends the loop. Only silence to both requests leads to another round, so a dead
        // address costs up to 4 requests, or 8 with plusDeTentatives.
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
        // The bounds tests come first because a "%" may stand at the very end of the text; a
        // missing digit counts as a bad one. "%41" gives 4 * 16 + 1 = 65, the letter A.
        const int haut = i + 1 < texte.size() ? valeurHexa(texte.at(i + 1)) : -1;
        const int bas = i + 2 < texte.size() ? valeurHexa(texte.at(i + 2)) : -1;
        if (haut >= 0 && bas >= 0 && (haut || bas))
            resultat.append(char(haut * 16 + bas));
        // Skips the two characters after "%", and the loop's own step passes the "%" itself, so a
        // bad escape such as "%zz" loses all three.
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
    QString raison;
    if (const ModuleScriptProxy* module = ModuleScriptProxy::Charger(&raison))
        return module->evaluer(script, adresse);
    qCWarning(journalInternet).noquote() << "The proxy auto-config script was not run:" << raison;
    return {};
}

QString DonnerProxyPourUrl(const QString& adresseScript, const QString& adresse)
{
    if (!estAdresseHttp(adresseScript))
        return {};
    // This client gets no proxy from ConfigurerClientHttp, which itself calls this function to
    // find one: preparing it there would recurse without end.
    ClientHttp client;
    client.definirDelais(DelaiConnexionMs, DelaiLectureMs);
    client.definirSuivreRedirections(true);
    const ClientHttp::Reponse reponse = client.obtenir(adresseScript);
    // Any status outside 200 to 299 is refused, so that the body of an error page is not run as a
    // script.
    if (!reponse.recue || reponse.statut < 200 || reponse.statut >= 300)
        return {};
    return EvaluerScriptProxy(QString::fromUtf8(reponse.corps), adresse);
}

void ConfigurerClientHttp(ClientHttp& client, const QString& adresse)
{
    // Clearing first keeps a reused client from holding on to the proxy or the exceptions of an
    // earlier call, since several paths below return without setting any.
    client.definirProxy({}, 0);
    client.definirExceptionsProxy({});
    client.definirAgentUtilisateur(QString::fromLatin1(AgentUtilisateurHttp));

    const StockRegistre reglages;
    const std::optional<QString> scriptAuto = reglages.lireTexte(QStringLiteral("AutoConfigURL"));
    const std::optional<qint32> proxyActif = reglages.lireEntier(QStringLiteral("ProxyEnable"));
    const std::optional<QString> serveurProxy = reglages.lireTexte(QStringLiteral("ProxyServer"));
    // One stored value is enough to shut out the environment: ProxyEnable at 0 alone means a
    // direct connection, even when http_proxy is set.
    if (!scriptAuto && !proxyActif && !serveurProxy) {
        proxyDeLEnvironnement(client, adresse);
        return;
    }
    // A stored script address takes precedence over ProxyServer: this branch returns in every
    // case, with or without a proxy found. An address that does not begin with "http:", https
    // included, leaves the client direct.
    if (scriptAuto) {
        if (!scriptAuto->toLower().startsWith(QLatin1String("http:")))
            return;
        const QString proxy = DonnerProxyPourUrl(*scriptAuto, adresse);
        if (proxy.contains(QLatin1String("PROXY"))) {
            // "PROXY px:8080" loses its first 5 characters and the blank, which leaves "px:8080"
            // to split.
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
    // Preparation waits for the first http(s) address, so a list without one reads no settings and
    // fetches no script.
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
    // Runs after the decoding so that line ends written as "%0D%0A" go as well.
    texte = sansFinsDeLigne(texte);
    texte.remove(QLatin1String("file:///"), Qt::CaseInsensitive);
    if (texte.contains(QLatin1String("file://\\")))
        texte.remove(QLatin1String("file://"), Qt::CaseInsensitive);
    else
        texte.replace(QLatin1String("file://"), QLatin1String("//"), Qt::CaseInsensitive);
    texte.replace(QLatin1Char('/'), QLatin1Char('\\'));
    if (texte.isEmpty())
        return {};
    // "C|" is an older way to write a drive in a file address. It must become "C:" before the
    // drive test below, which would otherwise take the path for a relative one.
    if (texte.size() >= 2 && texte.at(1) == QLatin1Char('|'))
        texte[1] = QLatin1Char(':');
    const bool lecteur = texte.size() >= 2 && texte.at(1) == QLatin1Char(':');
    if (!lecteur && !texte.startsWith(QLatin1Char('\\')) && !texte.contains(QLatin1String("http:")) &&
        !texte.contains(QLatin1String("https:"))) {
        QString dossier = DonnerDossierDuChemin(fichierHtml);
        dossier.replace(QLatin1Char('/'), QLatin1Char('\\'));
        // No separator is put between the two parts; the folder has to bring its own.
        texte.prepend(dossier);
    }
    return texte;
}
