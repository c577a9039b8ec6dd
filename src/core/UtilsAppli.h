#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// Application utilities shared by the data module, the main window and the dialogs. No state.
// (The ones that need the database layer are in database/UtilsAppliDonnees.h.)

// A new default body file of message n under the installation root: "<root>/messages/msg<n>.txt"
// (".html"), or "msg<n>-2.txt", "msg<n>-3.txt"... when that name is already on disk (a message of
// another database used by this installation); created (the text one empty, the HTML one with its
// seven-line template) so that the name stays taken. The path is returned also when the file cannot
// be created.
QString DonnerFichierMessageTexte(qint32 indiceMessage);
QString DonnerFichierMessageHtml(qint32 indiceMessage);

// Whether a body file holds nothing to send. An unreadable or missing file is empty.
bool EstMessageHtmlVide(const QString& cheminHtml);
bool EstMessageTexteVide(const QString& cheminTexte);

// Appends "</body>" and then "</html>" when the exact opening tag is there without its closing one.
void CompleterBalisesFermantes(QString& texte);
// Replaces the references to an embedded object that follow a delimiter character (quote, "=",
// "/"...): every "c" + nom becomes "c" + remplacement for each such c found before nom in the text.
QString RemplacerReferencesObjet(const QString& texte, const QString& nom, const QString& remplacement);

// The text of a delivery status code ("Ok", "Err", "Host unknown"...); empty for other codes.
QString TraduireCodeStatut(qint32 code);

// The reversible scrambler of the passwords kept in "email.ini" and "ConfigSGBD.xml": each byte of
// the Windows-1252 text is shifted by (key letter - 'A'), modulo 256. The key comes from the
// registry store value "CleBrouillage", else CleBrouillageParDefaut: the sending client and every
// file written so far use that value.
extern const char* const CleBrouillageParDefaut;
QByteArray DonnerCleBrouillage();
// Overrides the key for this process (tests, tools); an empty key goes back to the setting.
void DefinirCleBrouillage(const QByteArray& cle);
QByteArray BrouillerMotDePasse(const QString& clair);
QString DebrouillerMotDePasse(const QByteArray& brouille);
// False when the text has a character outside Windows-1252 or when its scrambled form holds a NUL,
// CR or LF byte, which the settings files cannot keep: such a password is refused where entered.
bool EstMotDePasseStockable(const QString& clair);

// Processes of the current user only (others are neither seen nor ended). A process's name is the
// base name of its executable (/proc/PID/exe), or of its argv[0] when that differs (scripts).
// Empty when the process is not ours or has ended.
QString DonnerNomProcessus(qint64 pid);
// True while the process exists and has not ended (a zombie waiting to be reaped has ended).
bool EstProcessusVivant(qint64 pid);
// True when one of our processes has exactly this name (case-sensitive).
bool EstProcessusLance(const QString& nom);
// Ends every process of ours with this name except this one: SIGTERM, then SIGKILL for those still
// running after a grace period. The result is whether the last one attempted has ended; false when
// none matched.
bool TuerProcessus(const QString& nom);
// Our processes that run this program file: /proc/PID/exe, or argv[0] for a script, names the same
// file (compared by canonical path). A program of the same name elsewhere is not among them.
QList<qint64> ProcessusDuProgramme(const QString& cheminProgramme);
// Ends these processes (never this one): SIGTERM, then SIGKILL for those still running after a
// grace period. True when none of them runs any more.
bool TerminerProcessus(const QList<qint64>& pids);
// Starts the program in its own session, from `dossier`, without waiting and without copying this
// process's memory map (a fork of a large process holds its other threads meanwhile). The child has
// run its exec when this returns, and it is reaped when it ends. False when it could not start.
bool LancerProcessusDetache(const QString& programme, const QStringList& arguments, const QString& dossier,
                            qint64* pid = nullptr);
// Starts the command line without waiting (no shell; quotes group words); false with "Error
// process" in *raison when it cannot start.
bool LancerCommande(const QString& ligneCommande, QString* raison);
// Starts "restart <pid> updateVelmora email email": the updater runs once this process has ended.
void RedemarrerParMiseAJour();

// Unpacks every entry of the zip archive into the archive's own folder, recreating folders and
// overwriting files. An archive with an entry that would land outside that folder (absolute path,
// "..", symbolic link) is refused whole, before anything is written. False with *erreur set
// (plain English) on any failure.
bool DecompresserZip(const QString& archive, QString* erreur = nullptr);

// "<root>/messages/": the default messages folder (root = parent of the program folder).
QString DonnerDossierMessages();
// "<application data>/Dorvique/CVLClient/": where "ConfigSGBD.xml" is written; empty when the
// application-data folder is not available.
QString DonnerDossierClient();
// The question put before an existing file is replaced.
QString TexteRemplacerFichier(const QString& cible);
// Asks `remplacer` (with TexteRemplacerFichier) before replacing an existing target; false when it
// answers no or the copy fails.
bool CopierFichierAvecConfirmation(const QString& source, const QString& cible,
                                   const std::function<bool(const QString& question)>& remplacer);
// The size in bytes (64-bit); false and 0 when the file cannot be opened.
bool LireTailleFichier(const QString& chemin, qint64& taille);
// There is no such engine here.
bool EstBdeInstalle();
// The proportional font of the HTML editor: the registry store value "PoliceHtmlParDefaut", else
// "Times New Roman".
QString LirePoliceHtmlParDefaut();
