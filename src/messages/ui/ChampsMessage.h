#pragma once

#include "core/BoiteMessage.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class ColonnesMessage;
class CompteurGestes;
class QLineEdit;
class QWidget;
class RepriseChampsMessage;

// The message page's fields (the subject, the parameters and web tabs' texts and addresses): each
// is written to the open message's row when it loses the focus, and again by the page's commit.
//
// The rule for what is typed in them: a write the database refuses keeps the text on screen and is
// told once for one action of the user (the page then refuses leaving); a few seconds after the
// typing pauses the fields are kept as a recovery copy (RepriseChampsMessage), offered at the
// message's next opening. A field whose save is refused because the message entered the sending
// list or another user edits it keeps its text in a copy of its own that later typing never
// overwrites; the stored value comes back on screen and the user is told where the text is and
// when it is offered.
//
// The failed-save report (SignalerEchec) serves the whole page, the bodies included.
class ChampsMessage : public QObject
{
    Q_OBJECT

public:
    // What the fields ask of the page that shows them.
    struct Hote
    {
        std::function<bool()> messageOuvert;
        // A column of the open message's row, as text, as a wide (UTF-7 stored) text, as a number.
        std::function<QString(const QString&)> colonne;
        std::function<QString(const QString&)> texteLarge;
        std::function<qint64(const QString&)> entier;
        // The subject was written: what shows it follows.
        std::function<void()> sujetEnregistre;
    };
    struct Controles
    {
        QLineEdit* titre;
        QLineEdit* nom;
        QLineEdit* expediteur;
        QLineEdit* reponse;
        QLineEdit* baliseDesabonnement;
        QLineEdit* texteDesabonnement;
        QLineEdit* encodage;
        QLineEdit* pageDesabonnement;
        QLineEdit* ftp;
        QLineEdit* portFtp;
        QLineEdit* utilisateurFtp;
        QLineEdit* motDePasseFtp;
        QLineEdit* web;
        QLineEdit* texteWeb;
    };

    ChampsMessage(Hote hote, Controles controles, QObject* parent);
    ~ChampsMessage() override;

    // The message's table opened (the writes go through it); Arreter ends the copies and writes.
    void Demarrer();
    void Arreter();

    // --- Leaving a field. ---
    // The field's save as its focus-out runs it (`controle`: the control that asks the edit lock,
    // null for the commit); false when `objet` is none of the fields.
    bool Quitter(QObject* objet, QWidget* controle);
    // The field's focus-in.
    void Entrer(QObject* objet);
    // Every field's save (the commit); failures go to SignalerEchec.
    void Valider();
    bool SaisiesEnAttente() const;
    // Every field shows the stored value again; what was typed is set aside first (told with
    // `raison`, the reason the message cannot be changed). False, the fields left as typed, when
    // that copy could not be written.
    bool MettreDeCote(const QString& raison);
    // The copies a previous run or a refused save left offered back, once the message can be
    // changed.
    void Proposer();
    // The fields' recovery copy written now (the session ends without saving them).
    void EcrireReprise();
    RepriseChampsMessage& Reprise() { return *m_reprise; }

    void edTitreMessageExit(QWidget* controle);
    void editMessageExit(QWidget* controle);
    void editNomExpediteurExit(QWidget* controle);
    void editAdresseEmailReponseExit(QWidget* controle);
    void editLibelleBaliseDesabonnementHTMLExit(QWidget* controle);
    void editTexteDesabonnementTXTExit(QWidget* controle);
    void edURLDesabonnementExit(QWidget* controle);
    void edURLFTPExit(QWidget* controle);
    void edUserFTPExit(QWidget* controle);
    void edPasswordFTPExit(QWidget* controle);
    void edURLWebFTPExit(QWidget* controle);
    void edTxtVisuMailWebExit(QWidget* controle);
    void edPortFTPExit(QWidget* controle);
    // The charset follows the HTML body (no edit lock asked).
    void EnregistrerEncodage();

    // --- Writes of the message's row: false (told) when refused. ---
    bool MettreAJourColonneTexte(const QString& colonne, const QString& texte);
    bool MettreAJourColonneEntier(const QString& colonne, int valeur);
    bool MettreAJourColonneBooleen(const QString& colonne, bool valeur);
    // A write of the message's row: a refusal of the database is told once, with the field and the
    // reason; nothing then (the control keeps what was typed).
    std::optional<bool> EcrireLigne(const QString& colonne, const std::function<bool()>& ecriture);

    // --- The edit lock for a change made from a control; true when the change may go on. ---
    bool PrendreVerrou(QWidget* controle, bool& pris);
    void RendreVerrou(bool pris);
    // Why the message cannot be changed now (sending list, another user's edit lock); empty when
    // it can.
    QString RaisonRefus();

    // --- Failed saves. ---
    // A read or write of the database that fails under a handler: told once, the action given up.
    void Garder(const std::function<void()>& action);
    // A save that failed: the box, once for one action of the user, none at the session's end.
    void SignalerEchec(const QString& texte, BoiteMessage::Genre genre = BoiteMessage::Genre::Erreur);
    // A notice that refuses nothing (none at the session's end).
    void Informer(const QString& texte);
    // The notices of one commit gathered into one box (a reason told once).
    void ReunirNotices();
    void MontrerNotices();
    // A save failed since EffacerEchec.
    bool Echec() const { return m_echec; }
    void EffacerEchec() { m_echec = false; }
    // The session ends: nobody answers a box.
    void Silencieux() { m_silencieux = true; }

    QString AdresseFtpAvantSaisie = QStringLiteral("NULL");
    QString PageDesabonnementAvantSaisie;

private:
    void ConstruireReprise();
    bool EcrireColonne(const QString& colonne,
                       const std::function<bool(ColonnesMessage&, int, int)>& ecriture);
    std::optional<bool> EcrireTexteLargeLigne(const QString& colonne, const QString& texte);
    // The box's words for a text too long for its UTF-7 column; empty when it fits.
    static QString RefusTexteLarge(const QString& colonne, const QString& texte);
    void EnregistrerChampTexte(QWidget* controle, QLineEdit* edit, const QString& colonne);
    void EnregistrerChampTexteLarge(QWidget* controle, QLineEdit* edit, const QString& colonne);
    void EnregistrerChampEntier(QWidget* controle, QLineEdit* edit, const QString& colonne);
    // The compared fields: written only when their modified mark is set.
    void EnregistrerChampCompare(QWidget* controle, QLineEdit* edit, const QString& colonne,
                                 const std::function<std::optional<bool>(const QString&)>& ecrire);
    // The address completed by its exit (scheme, final "/") put into the field; false, with a
    // warning and the typed text left, when the field could not hold it.
    bool PoserAdresseComplete(QLineEdit* edit, const QString& adresse, const QString& colonne);
    // The edit lock for a change typed in `edit`; refused, the typing is set aside and `stocke`
    // shown again (the typing stays when it could not be kept).
    bool PrendreVerrouChamp(QWidget* controle, QLineEdit* edit, const QString& stocke, bool& pris);
    // The typing of these fields set aside (told with the reason); false when it could not be.
    bool MettreDeCoteChamps(const QString& raison, const QList<QLineEdit*>& edits);
    void AfficherValeursStockees();

    Hote m_hote;
    Controles m_c;
    std::unique_ptr<ColonnesMessage> m_colonnes;
    RepriseChampsMessage* m_reprise = nullptr;
    QHash<QObject*, std::function<void(QWidget*)>> m_sorties;
    bool m_echec = false;
    int m_nombreEchecs = 0;
    bool m_silencieux = false;
    // The notices gathered while a commit runs (none: each shows at once).
    std::optional<QStringList> m_notices;
    QString m_dernierEchec;
    quint64 m_gesteDernierEchec = 0;
    CompteurGestes* m_gestes = nullptr;
};
