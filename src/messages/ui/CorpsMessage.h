#pragma once

#include "messages/CorpsHtml.h"
#include "messages/EcritureCorps.h"
#include "messages/ui/AvisCopieReprise.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class CopieReprise;
class EditeurHtml;
class QLabel;
class QPlainTextEdit;
class QTimer;

// The open message's bodies on the message page: the HTML editor, its source view and the text
// memo. Their files are loaded (the HTML one with a rotating backup), written back in their
// charset, and reloaded when another program changed them on disk while nothing typed waits.
//
// The rule for what is typed in them: a save that fails keeps the text on screen and is told once
// (leaving is then refused by the page, which asks Enregistrer); a few seconds after the typing
// pauses the text is also kept as a recovery copy, which the next opening of the message offers
// back. A body whose save is refused because the message entered the sending list or another user
// edits it keeps its text in a copy of its own that later typing never overwrites; the stored file
// comes back on screen and the user is told where the text is and when it is offered.
class CorpsMessage : public QObject
{
    Q_OBJECT

public:
    // What the bodies ask of the page that shows them.
    struct Hote
    {
        std::function<bool()> messageOuvert;
        // A column of the open message's row.
        std::function<QString(const QString&)> colonne;
        std::function<bool(const QString&)> booleen;
        // Why the message cannot be changed now (the sending list, another user's edit); empty
        // when it can.
        std::function<QString()> refus;
        // A save that failed: told once for one action of the user.
        std::function<void(const QString&)> signalerEchec;
        // A notice (none when nobody reads boxes).
        std::function<void(const QString&)> informer;
        // The source tab shows.
        std::function<bool()> sourceAffichee;
        // The HTML body was loaded or written: its charset and objects follow it.
        std::function<void(const QString&)> htmlLu;
        // The editor finished a load while a save waited for it: the page commits again.
        std::function<void()> validerDeNouveau;
    };
    struct Controles
    {
        EditeurHtml* editeur;
        QPlainTextEdit* source;
        QPlainTextEdit* texte;
        QLabel* fichierHtml;
        QLabel* fichierTexte;
    };

    static constexpr int IntervalleRechargementMs = 3000;

    CorpsMessage(Hote hote, Controles controles, QObject* parent);

    // --- Loading. ---
    // The bodies of the message just opened (those shown), then the copies a previous run or a
    // failed save left for them offered back.
    void ChargerCorpsOuverts(bool html, bool texte);
    void ChargerHtmlDansEditeur();
    void ChargerTexteDansMemo(const QString& chemin);
    // The HTML body (just switched on, or another file chosen) follows the stored path.
    void SuivreFichierHtml();
    void SuivreFichierTexte();
    void SynchroniserSourceDepuisEditeur();

    // --- Saving. ---
    // Every body that holds typing saved (failures go to the host's signalerEchec); a body the
    // sending list or another user refuses keeps its text in a copy of its own and shows the file.
    void Enregistrer();
    void EnregistrerHtmlEditeur();
    bool EnregistrerSourceHtml();
    bool EnregistrerTexte();
    // What the editor had not reported when `lue` was read is saved once it answered.
    void EnregistrerApresReponse(const std::optional<QString>& lue);
    bool SaisiesEnAttente() const;
    // The editor or the source view holds an edit of the HTML body not saved yet.
    bool SaisiesCorpsHtml() const;
    EcritureCorps& Ecriture() { return m_ecriture; }

    // --- Reloading a file changed on disk. ---
    void Demarrer();
    void Suspendre();
    bool Actif() const;
    void timerReloadSrcHtmlEtTxtTimer();

    // --- Recovery copies. ---
    // The pause after the last change of a body before its recovery copy is written.
    int DelaiRepriseMs = 2000;
    // Where the copies live; the user's own data folder when empty.
    QString DossierReprise;
    // The bodies that hold unsaved edits copied now (the HTML editor's as last reported).
    // `dire`: the copy of a pause in typing, which tells the user when it cannot be written.
    void EcrireCopiesReprise(bool dire = false);
    // The session ends: no copy is written later.
    void Arreter();

    // --- State. ---
    QString CheminHtml;
    QString CheminTexte;
    qint64 DateHtml = 0;
    qint64 DateTexte = 0;
    QString SourceHtmlChargee;
    bool ChargementEnCours = false;
    bool SauvegardeEnAttente = false;
    bool DelaiEditeurDepasse = false;
    QString DerniereSourceSynchronisee;
    // The copy counters, shared by every message of the run.
    RotationSauvegarde CompteurSauvegardeChargement;

    // The age of a file as the reload compares it (modification time in ms, -1 when missing).
    static qint64 AgeFichier(const QString& chemin);

private:
    void afficheurWebLoadFromFile();
    // The editor's source written to the body file (the checks of EnregistrerHtmlEditeur done).
    bool EcrireCorpsEditeur();
    bool EcrireSourceHtml(const QString& source);
    // The source view given the editor's source as last reported.
    void AfficherSourceEditeur();
    // A body whose save the sending list or another user refuses: its text set aside, the file
    // shown again, the user told.
    void MettreDeCoteHtml(const QString& raison);
    void MettreDeCoteTexte(const QString& raison);
    // False when the copy could not be written: the text then stays on screen.
    bool MettreDeCote(const QString& cheminCorps, const QString& texte, bool html, const QString& raison);
    void VerifierFichierHtml();
    void VerifierFichierTexte();
    void RechargerFichierHtml(const QString& chemin, qint64 age);
    void DiffererCopiesReprise();
    void EcrireCopieReprise(const QString& cheminCorps, const QString& texte, bool dire);
    void SupprimerCopieReprise(const QString& cheminCorps);
    void ProposerCopiesReprise(bool html, bool texte);
    // Each copy of the body offered in turn (the one of the typing, then those set aside).
    void ProposerCopieReprise(const QString& chemin, bool html);
    // False when the text could not be put back (the copy stays for the next opening).
    bool ProposerCopie(const CopieReprise& copie, const QString& chemin, bool html);
    QString TexteOffre(const CopieReprise& copie, const QString& contenu, const QString& chemin,
                       bool html) const;
    void RetablirCorps(const QString& chemin, bool html);

    Hote m_hote;
    Controles m_c;
    QTimer* m_minuterieRechargement = nullptr;
    QTimer* m_minuterieReprise = nullptr;
    // The reload timer waits for the editor's answer before replacing a document.
    bool m_verificationHtmlEnCours = false;
    EcritureCorps m_ecriture;
    // The copies this page wrote: offered again, they were not left by a program that ended.
    QSet<QString> m_copiesDeLaSession;
    AvisCopieReprise m_avisReprise{QStringLiteral("the bodies of this message")};
};
