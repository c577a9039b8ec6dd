#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

class CompteursIdentifiants;
class Encodage;
class Encodages;
class EnregistrementFusion;
class QSqlRecord;
class SGBD;

// A row of Messages loaded into memory with its HTML body: what the view-online link and the link
// tracking need. All values are read once, when the object is built. Obtained through
// ChargerMessage; the caller owns it.
class Message
{
public:
    enum class FormeLien
    {
        Html,
        Texte
    };

    // Reads the row (a missing column throws ErreurBaseDeDonnees) and, when "Msg HTML" is set, the
    // HTML body file in the charset it declares (a missing file leaves the body empty). The charset
    // named by "Encodage" is looked up in the catalogue given, the program's by default.
    Message(SGBD& sgbd, const QSqlRecord& ligne, const Encodages* catalogue = nullptr);

    QString LireCorpsHtml() const { return m_corpsHtml; }
    bool EstHtml() const { return m_msgHtml; }
    bool EstSuiviLiens() const { return m_suiviLiens; }
    bool EstSuiviLecture() const { return m_suiviLecture; }
    bool EstObjetsEnLigne() const { return m_objetsEnLigne; }
    int IndiceMessage() const { return m_indiceMessage; }
    // Null when "Encodage" names no charset of the catalogue.
    const Encodage* DonnerEncodage() const { return m_encodage; }
    const QString& CheminHtml() const { return m_cheminHtml; }
    int DateFichierHtml() const { return m_dateFichierHtml; }
    const QString& TexteVisuEnLigne() const { return m_texteVisuEnLigne; }
    const QString& UrlWeb() const { return m_urlWeb; }
    const QString& UrlFtp() const { return m_urlFtp; }
    const QString& UtilisateurFtp() const { return m_utilisateurFtp; }
    const QString& MotDePasseFtp() const { return m_motDePasseFtp; }
    int PortFtp() const { return m_portFtp; }

    // URLWeb as stored, the message number and "/" and the file name of the HTML body file.
    QString ConstruireUrlEnLigne() const;
    // True when a "[" stands after the first "</head>" (anywhere when there is none).
    static bool ContientChampsFusion(const QString& corps);
    // Every [Email_Online_Tag] of the body replaced by the view-online link, which carries the
    // recipient's parameters when a recipient and a campaign (not -1) are given and the body may
    // hold field tags.
    void RemplacerBaliseEnLigne(const EnregistrementFusion* destinataire, QString& corps, int indiceSuivi,
                                FormeLien forme) const;
    // What the view-online link takes of a body: whether it may hold field tags, and the tags it
    // uses (case-folded). A body sent to many recipients is read once.
    struct BalisesCorps
    {
        bool avecChamps = false;
        QSet<QString> utilisees;
    };
    static BalisesCorps AnalyserBalises(const QString& corps);
    // The same, with `balises` found in the body before any replacement.
    void RemplacerBaliseEnLigne(const EnregistrementFusion* destinataire, QString& corps, int indiceSuivi,
                                FormeLien forme, const BalisesCorps& balises) const;
    // "Indice Auto,campaign" and, for each field of the record whose name without blanks is among
    // the body's tags (`utilisees`, from AnalyserBalises), "," and its value percent-encoded.
    static QString ConstruireParametresDestinataire(const EnregistrementFusion& destinataire, int indiceSuivi,
                                                    const QSet<QString>& utilisees);

    // The distinct web links ("http:" or "https://") of the href values of the HTML body's "a" and
    // "area" elements, in body order; links differing only in case count once.
    QStringList ExtraireLiens() const;
    // Brings the message's rows of EntLiensMessages in step with its HTML body (after the
    // view-online tag is replaced by its plain link): a link that stays keeps its IdLien, new links
    // get identifiers drawn as one block, rows of links that left are deleted. Marking, unmarking
    // and deleting run in one transaction and touch only this message's rows. Throws
    // ErreurBaseDeDonnees on a database error (nothing is then changed).
    void MettreAJourLiens(CompteursIdentifiants& compteurs);
    // Rewrites the campaign's rows of EntSuivisLiens from the message's EntLiensMessages rows, click
    // counts at 0, in one transaction.
    void InitialiserClicsCampagne(int indiceMessage, int indiceSuivi);

private:
    SGBD& m_sgbd;
    QString m_corpsHtml;
    const Encodage* m_encodage = nullptr;
    QString m_cheminHtml;
    int m_dateFichierHtml = 0;
    bool m_msgHtml = false;
    int m_indiceMessage = 0;
    QString m_texteVisuEnLigne;
    QString m_urlWeb;
    QString m_urlFtp;
    QString m_utilisateurFtp;
    QString m_motDePasseFtp;
    int m_portFtp = 0;
    bool m_suiviLiens = false;
    bool m_suiviLecture = false;
    bool m_objetsEnLigne = false;
};
