#pragma once

#include "campaigns/ConstructeurMime.h"
#include "messages/BalisesDesabonnement.h"
#include "messages/Message.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

class EnregistrementFusion;
class SGBD;
struct ParametresPosteClient;

// One campaign's message, read once, from which each recipient's mail is merged and built: the
// subject, both bodies with the view-online and unsubscribe tags replaced and the fields merged,
// the embedded objects of the HTML (as cid: parts, unless the message keeps them online) and the
// attachments, whose paths may take the recipient's values.
class ModeleMail
{
public:
    ModeleMail();
    ~ModeleMail();
    ModeleMail(const ModeleMail&) = delete;
    ModeleMail& operator=(const ModeleMail&) = delete;

    // False with *erreur (plain English) when the message is gone or cannot be sent (no sender
    // address, no body). Database errors throw ErreurBaseDeDonnees.
    bool Charger(SGBD& sgbd, int indiceMessage, int indiceSuivi, const ParametresPosteClient& poste,
                 QString* erreur);

    // The mail for one recipient. False with *erreur when it cannot be built for this recipient
    // (an attachment path its values would change into another file, an unreadable file).
    bool Construire(const EnregistrementFusion& destinataire, const QString& email, QByteArray& mail,
                    QString* erreur) const;

    const QString& EmailExpediteur() const { return m_emailExpediteur; }
    // Problems found while loading that do not stop the campaign (objects missing on disk).
    const QStringList& Avertissements() const { return m_avertissements; }

private:
    // The reserved tags a body holds: looked for once, not in every mail.
    struct BalisesReservees
    {
        bool enLigne = false;
        bool desabonnement = false;
        Message::BalisesCorps champs; // what the view-online link carries
    };

    static BalisesReservees ChercherBalisesReservees(const QString& corps);
    void ChargerObjets(SGBD& sgbd);
    void ChargerPiecesJointes(SGBD& sgbd);

    std::unique_ptr<Message> m_message;
    int m_indiceSuivi = 0;
    QString m_charset;
    QString m_titre;
    QString m_nomExpediteur;
    QString m_emailExpediteur;
    QString m_emailRepondreA;
    bool m_avecHtml = false;
    bool m_avecTexte = false;
    QString m_html;
    QString m_texte;
    BalisesReservees m_balisesHtml;
    BalisesReservees m_balisesTexte;
    QString m_lienDesabonnementHtml;
    QString m_phraseDesabonnementTexte;
    ParametresDesabonnement m_desabonnement;
    QList<ConstructeurMime::Piece> m_objets;
    QList<ConstructeurMime::Piece> m_piecesCommunes;
    QStringList m_cheminsFusionnes; // attachment paths holding merge tags
    QStringList m_avertissements;
};
