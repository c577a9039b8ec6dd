/*
 * Turns the unsubscribe tags of a body into links, or into a plain sentence for text bodies.
 * DonnerUrlDesabonnement picks the page, which ParametresDesabonnement then carries with the
 * tracking return address and the installation number. AdresseLienDesabonnement builds the address
 * from those parameters, and RemplacerBalisesDesabonnement wraps it in an anchor for one
 * recipient. The functions share no state.
 */
#include "messages/BalisesDesabonnement.h"

#include "core/VarGlob.h"
#include "messages/EnregistrementFusion.h"
#include "messages/FusionChamps.h"

#include <QUrl>

namespace {

// The comparison is exact, so the callers trim the address before asking.
bool estAdresseVide(const QString& adresse)
{
    return adresse.isEmpty() || adresse == QLatin1String("http://");
}

// The user's page as it may stand in an attribute (quotes and blanks percent-encoded), the
// parameters added to its query, before any fragment.
QString pageAvecParametres(const QString& page, const QString& parametres)
{
    QString adresse = QString::fromLatin1(QUrl(page.trimmed(), QUrl::TolerantMode).toEncoded());
    const qsizetype fragment = adresse.indexOf(QLatin1Char('#'));
    // The parameters go in at `fin`, the start of the fragment or else the end of the address:
    // "page?a=1#bas" with "suivi=0" becomes "page?a=1&suivi=0#bas".
    const qsizetype fin = fragment < 0 ? adresse.size() : fragment;
    const qsizetype requete = adresse.indexOf(QLatin1Char('?'));
    QString ajout = parametres;
    // A "?" behind the "#" belongs to the fragment, so the page still counts as having no query.
    // "page" gets a "?" and "page?a=1" an "&", while "page?" and "page?a=1&" can take the
    // parameters directly.
    if (requete < 0 || requete > fin)
        ajout.prepend(QLatin1Char('?'));
    else if (requete + 1 < fin && adresse.at(fin - 1) != QLatin1Char('&'))
        ajout.prepend(QLatin1Char('&'));
    return adresse.insert(fin, ajout);
}

QString lienDesabonnement(const ParametresDesabonnement& parametres, int indiceSuivi, int indiceAuto,
                          int commande, const QString& texteLien)
{
    return QStringLiteral("<a href=\"") +
           AdresseLienDesabonnement(parametres, indiceSuivi, indiceAuto, commande) + QStringLiteral("\">") +
           texteLien + QStringLiteral("</a>");
}

// QString::replace from the first occurrence, known to be at `premiere`.
void remplacerDepuis(QString& corps, qsizetype premiere, QStringView balise, const QString& par)
{
    QString sortie;
    sortie.reserve(corps.size() + par.size());
    qsizetype debut = 0;
    // The search runs on the untouched body while the result grows apart, so a tag contained in
    // `par` is not expanded again. For "a[T]b" with the tag "[T]" at 1, "a" and `par` are
    // appended, `debut` becomes 4, and the tail "b" follows after the loop.
    for (qsizetype i = premiere; i >= 0; i = corps.indexOf(balise, debut)) {
        sortie.append(QStringView(corps).sliced(debut, i - debut));
        sortie.append(par);
        debut = i + balise.size();
    }
    sortie.append(QStringView(corps).sliced(debut));
    corps = std::move(sortie);
}

} // namespace

QString DonnerUrlDesabonnement(int indiceMessage, const QString& urlWebRemoveMessage,
                               const QString& urlWebRemovePoste, const QString& urlServeurSuivi)
{
    if (indiceMessage <= 0)
        return QString();
    QString adresse = urlWebRemoveMessage.trimmed();
    if (estAdresseVide(adresse))
        adresse = urlWebRemovePoste.trimmed();
    if (estAdresseVide(adresse))
        adresse = urlServeurSuivi + QStringLiteral("/rem");
    return adresse;
}

QString DonnerUrlDesabonnement(const VarGlob& etat, const QString& urlWebRemoveMessage,
                               const QString& urlWebRemovePoste)
{
    return DonnerUrlDesabonnement(etat.IndiceMessage, urlWebRemoveMessage, urlWebRemovePoste,
                                  etat.UrlServeurSuivi);
}

ParametresDesabonnement ParametresDesabonnementCourants(const VarGlob& etat, const QString& urlDesabonnement)
{
    // The empty return address is the signal AdresseLienDesabonnement tests to choose the direct
    // link.
    return ParametresDesabonnement{etat.ServeurSuiviParDefaut ? QString() : etat.DonnerUrlRetourSuivi(),
                                   urlDesabonnement, etat.IdNumber};
}

QString AdresseLienDesabonnement(const ParametresDesabonnement& parametres, int indiceSuivi, int indiceAuto,
                                 int commande)
{
    // The values here are all integers, so they need no encoding, and both forms of the link can
    // share this text.
    const QString suite = QStringLiteral("suivi=") + QString::number(indiceSuivi) +
                          QStringLiteral("&idMail=") + QString::number(indiceAuto) + QStringLiteral("&id=") +
                          QString::number(parametres.IdNumber) + QStringLiteral("&cmd=") +
                          QString::number(commande);
    if (parametres.UrlRetourSuivi.isEmpty())
        return pageAvecParametres(parametres.UrlDesabonnement, suite);
    // The page travels as the value of `link`, so it must be encoded: its own "?" and "&" would
    // otherwise be read as part of the outer query.
    return parametres.UrlRetourSuivi + QStringLiteral("?link=") +
           EncoderValeurUrl(parametres.UrlDesabonnement) + QLatin1Char('&') + suite;
}

QString EncoderValeurUrl(const QString& valeur)
{
    // Percent-encoding yields ASCII only, so reading it back as Latin-1 loses nothing.
    return QString::fromLatin1(QUrl::toPercentEncoding(valeur));
}

void RemplacerBalisesDesabonnement(const EnregistrementFusion& enregistrement, QString& corps,
                                   int indiceSuivi, const QString& texteLien,
                                   const ParametresDesabonnement& parametres)
{
    // Bodies are merged once per recipient: the text before the first tag is read once.
    const qsizetype global = corps.indexOf(BaliseDesabonnement);
    const bool dossier = corps.contains(BaliseDesabonnementDossier);
    if (global < 0 && !dossier)
        return;
    // The record is read only once a tag is known to be present. A value that is not a number
    // gives 0, and the link then carries "idMail=0".
    const int indiceAuto = enregistrement.ValeurDe(QStringLiteral("Indice Auto")).trimmed().toInt();
    if (global >= 0)
        remplacerDepuis(corps, global, BaliseDesabonnement,
                        lienDesabonnement(parametres, indiceSuivi, indiceAuto, 1, texteLien));
    if (dossier)
        corps.replace(BaliseDesabonnementDossier.toString(),
                      lienDesabonnement(parametres, indiceSuivi, indiceAuto, 2, texteLien));
}

void RemplacerBaliseDesabonnementTexte(QString& corps, const QString& phrase)
{
    corps.replace(BaliseDesabonnement.toString(), phrase);
}
