#pragma once

#include <QString>
#include <QStringList>

class ClientHttp;

// Small internet services: the proxy of an HTTP client, whether addresses answer, and the normal
// form of typed addresses and of object references found in message HTML. No state; any thread.

// The user agent that every client prepared by ConfigurerClientHttp sends.
extern const char* const AgentUtilisateurHttp;

// Fetches the proxy auto-config script at adresseScript (http or https) and runs its
// FindProxyForURL for adresse. "PROXY host:port" for a proxy answer (its first entry only),
// empty for DIRECT, for any other kind and on any failure. Never shows a message.
QString DonnerProxyPourUrl(const QString& adresseScript, const QString& adresse);
// The same on a script already at hand (the part that runs JavaScript, with the usual helper
// functions and a bounded run time, in the script module: without it, empty and a log line).
QString EvaluerScriptProxy(const QString& script, const QString& adresse);

// Clears the client's proxy, sets the user agent, then takes the proxy from the user's settings
// (registry store values "AutoConfigURL", "ProxyEnable", "ProxyServer", as the desktop keeps
// them) or, when none of them is set, from the environment (http_proxy / https_proxy, no_proxy).
// Never fails: a client left without a proxy connects directly.
void ConfigurerClientHttp(ClientHttp& client, const QString& adresse);

// True when the http(s) address answers with a status from 100 to 400: HEAD first, GET when the
// HEAD fails; 2 attempts, 4 when plusDeTentatives. 3000 ms to connect, 2000 ms per read.
// Any other scheme is false at once.
bool VerifierUrlAccessible(const QString& adresse, bool plusDeTentatives = false);
// The http(s) addresses of the list that do not answer, in input order; other schemes are
// skipped. One client serves the whole list.
QStringList VerifierListeUrls(const QStringList& adresses, bool plusDeTentatives = false);

// Trimmed, "ftp://" in front unless it starts with "ftp://" or "ftps://" (any case), final "/".
QString NormaliserUrlFtp(const QString& texte);
// Trimmed, "http://" in front unless it starts with "http://" or "https://" (any case); a final
// "/" when asked.
QString NormaliserUrlHttp(const QString& texte, bool barreFinale);

// The local path of an object referenced from an HTML file, in the stored (Windows) form of the
// message files: escapes decoded, "file://" removed, "\" separators, the HTML file's folder in
// front of a relative reference; a web address comes back with "\" and no folder. Empty for an
// empty reference.
QString DonnerCheminLocalObjet(const QString& fichierHtml, const QString& reference);
