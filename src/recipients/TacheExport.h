#pragma once

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

class ExportTable;
class SGBD;

// What the export tells its screen; called on the export's thread (the screen marshals).
class SuiviTacheExport
{
public:
    virtual ~SuiviTacheExport() = default;
    virtual void AfficherProgression(int nbExportees, int nbLignes) = 0;
    // An existing file or table: true to replace it.
    virtual bool DemanderRemplacement(const QString& nom) = 0;
    virtual void AfficherErreur(const QString& message) = 0;
    // The end: `texte` is the end text; `echec` is set when the first table was declined.
    virtual void AfficherFinExport(const QString& texte, bool echec) = 0;
};

// One export: what the dialogs chose and what the main thread knew when it started (the worker
// reads no screen state).
struct ParametresExport
{
    int typeExport = 0;
    // The destination folder ("/" ended); empty for the server formats.
    QString dossier;
    // The tracking selection (kind 0), empty for the other kinds.
    QString condition;
    int codeFormat = 0;
    // Kind 0: the history's current campaign and its message.
    int indiceSuivi = 0;
    int indiceMessageSuivi = 0;
    // Kinds 2 and 3: the current folder and message.
    int indiceDossier = 0;
    int indiceMessage = 0;
    // Prefix of the server tables.
    QString nomUtilisateur;
};

// Writes one of six lists (0 a campaign's tracking results with its header and links, 1 the
// global remove list, 2 the current folder's remove list, 3 the current message's recipients,
// 4 the excluded domains, 5 the hard bounces) through ExportTable, one target table after the
// other, on a connection of its own made on the calling thread (a worker). Once cancelled, the
// table in progress stops after its current row and no further table starts; the target being
// written is not made (a file's older version stays; a server table is dropped with its rows).
class TacheExport
{
public:
    enum Genre
    {
        ExportSuivi = 0,
        ExportListeRouge = 1,
        ExportListeRougeDossier = 2,
        ExportDestinataires = 3,
        ExportDomainesExclus = 4,
        ExportHardBounces = 5
    };

    TacheExport(SGBD& sgbdApplication, ParametresExport parametres);

    // The whole export, then the end report.
    void Executer(SuiviTacheExport& suivi);

    // Called from the screen's thread.
    void DefinirPause(bool pause) { m_enPause = pause; }
    void Annuler() { m_annule = true; }

    int NbLignes() const { return m_nbLignes; }
    int NbExportees() const { return m_nbExportees; }
    bool Echec() const { return m_echec; }
    bool Complete() const { return m_complete; }
    const QString& MessageErreur() const { return m_messageErreur; }
    bool Annulee() const { return m_annule; }
    // The target is a table of the program's own server database.
    bool VersServeur() const;
    // The end text, as AfficherFinExport gave it.
    const QString& TexteFin() const { return m_texteFin; }

    // --- What the dialogs show of a kind. ---
    // The progress dialog's caption ("Report", "Remove List"...).
    static QString Caption(int typeExport);
    // The base names of the kind's target tables, the main one first.
    static QStringList NomsBase(int typeExport);
    // The one target line the progress dialog shows (folder, "Export_", first base name, extension).
    static QString LigneCible(const QString& dossier, int typeExport, int codeFormat);
    // The count text "%6d / %6d" and the bar position out of PositionMax.
    static QString TexteProgression(int nbExportees, int nbLignes);
    static int PositionProgression(int nbExportees, int nbLignes);
    static constexpr int PositionMax = 100000;

    // The end texts.
    static const QString TexteTermine;
    // Added to the end text, with the files' names, when some were written in UTF-8.
    static const QString TexteUtf8;
    // The files (names without folder) written in UTF-8.
    const QStringList& FichiersUtf8() const { return m_fichiersUtf8; }
    static const QString TexteEchec;
    static const QString TexteInterrompu;
    // A cancelled file export: the file being written is not made (the files done before it stay).
    static const QString TexteAnnule;
    // A cancelled server export: the table being written is dropped, with the rows already in it.
    static const QString TexteAnnuleServeur;
    // Followed by each table and why it could not be dropped.
    static const QString TexteAnnuleTableLaissee;

    // The tracking selection of the export dialog: the first result's condition, joined with " AND "
    // or " OR " to the second's when an operator is chosen and the second gives one.
    static QString CombinerSelection(const QString& resultat1, const QString& operateur,
                                     const QString& resultat2);

    // The tracking export's header labels: the fixed ones, then each recipient column's name, or
    // "D_" and the name when the header built so far already holds it.
    static QStringList LibellesDetails(const QStringList& colonnesDestinataires);

private:
    bool ExporterDetails(SGBD& clone, const QString& cible);
    bool ExporterEntete(SGBD& clone, const QString& cible);
    bool ExporterLiens(SGBD& clone, const QString& cible);
    bool ExporterListeRouge(SGBD& clone, const QString& cible);
    bool ExporterDestinataires(SGBD& clone, const QString& cible);
    bool ExporterDomainesExclus(SGBD& clone, const QString& cible);
    bool ExporterHardBounces(SGBD& clone, const QString& cible);
    bool ExporterRequete(SGBD& clone, const QString& requete, const QString& entete, bool progression,
                         bool demander, const QString& cible,
                         const std::function<void(ExportTable&)>& preparer = {});
    static QStringList ListerColonnes(SGBD& clone, const QString& table);
    // The target ended without completing it; a server table that stays is noted for the end text.
    void Abandonner(ExportTable& table);
    void AttendrePause();

    SGBD& m_sgbd;
    ParametresExport m_parametres;
    SuiviTacheExport* m_suivi = nullptr;

    std::atomic<bool> m_enPause{false};
    std::atomic<bool> m_annule{false};
    std::atomic<int> m_nbLignes{0};
    std::atomic<int> m_nbExportees{0};
    bool m_echec = false;
    bool m_complete = true;
    QString m_messageErreur;
    QStringList m_fichiersUtf8;
    // The cancelled server tables that could not be dropped, with the reason.
    QStringList m_tablesLaissees;
    QString m_texteFin;
};
