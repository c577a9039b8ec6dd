#pragma once

#include <QString>

class EnregistrementFusion;
class VarGlob;

// Unsubscribe links of the tracking server.

// What the links need of the application state.
struct ParametresDesabonnement
{
    // The tracking server followed by "/ret2.php"; empty while the tracking server is the default
    // one, which the user never set and nothing answers: the links then lead straight to the
    // unsubscribe page.
    QString UrlRetourSuivi;
    QString UrlDesabonnement; // the unsubscribe page, see DonnerUrlDesabonnement
    int IdNumber = 0;         // this installation's number
};

// The unsubscribe page: empty without a current message (number not positive); else the message's
// own address, trimmed; when that is empty or just "http://", the workstation's; when that is too,
// the tracking server followed by "/rem".
QString DonnerUrlDesabonnement(int indiceMessage, const QString& urlWebRemoveMessage,
                               const QString& urlWebRemovePoste, const QString& urlServeurSuivi);

// The same for the application state's current message and tracking server.
QString DonnerUrlDesabonnement(const VarGlob& etat, const QString& urlWebRemoveMessage,
                               const QString& urlWebRemovePoste);

// The link parameters of the application state (tracking server unless it is the default one,
// installation number) with the unsubscribe page given.
ParametresDesabonnement ParametresDesabonnementCourants(const VarGlob& etat, const QString& urlDesabonnement);

// A value put into a link's query: percent-encoded as UTF-8, only the unreserved characters kept, so
// that "&", "#", "%", "+", blanks, quotes and non-ASCII cannot break the link ("@" gives "%40" and ","
// gives "%2C").
QString EncoderValeurUrl(const QString& valeur);

// The address of one unsubscribe link: the tracking server's "ret2.php" with the unsubscribe page
// in `link`, or without a tracking server the unsubscribe page itself; then `suivi` (the campaign),
// `idMail` (the recipient), `id` (the installation) and `cmd`.
QString AdresseLienDesabonnement(const ParametresDesabonnement& parametres, int indiceSuivi, int indiceAuto,
                                 int commande);

// [Remove_Tag] and [Remove_Folder_Tag] of an HTML body replaced by unsubscribe links (cmd 1: global
// remove list, cmd 2: the folder's list) for the record's "Indice Auto" and the campaign; the link
// text is the caller's HTML.
void RemplacerBalisesDesabonnement(const EnregistrementFusion& enregistrement, QString& corps,
                                   int indiceSuivi, const QString& texteLien,
                                   const ParametresDesabonnement& parametres);

// Every [Remove_Tag] of a text body replaced by the opt-out sentence; [Remove_Folder_Tag] stays.
void RemplacerBaliseDesabonnementTexte(QString& corps, const QString& phrase);
